// The level file (content/levels/levels.xml) through the reader the gameplay
// scene calls when it is built. What is accepted is whole: the promised number
// of levels, numbered in order, each objective a bay or a tutorial, every
// pose a finite number; what is refused says where.
#include <cmath>

#include "content/levels/level_file.h"
#include "fuzz_support.h"

namespace {

bool finite(const engine::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const content::GroundPose& p) { return finite(p.position) && std::isfinite(p.heading); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (fuzz::quietLog(), true);
  (void)quiet;
  std::string error;
  const auto file = content::parseLevelFile(std::string(fuzz::asText(data, size)), "levels.xml", error);
  if (!file) {
    fuzz::check(error.rfind("levels.xml:", 0) == 0);
    return 0;
  }
  fuzz::check(static_cast<int>(file->levels.size()) == file->playableLevels);
  for (std::size_t i = 0; i < file->levels.size(); ++i) {
    const content::LevelSpec& level = file->levels[i];
    fuzz::check(level.number == static_cast<int>(i) + 1);
    fuzz::check(!level.objectives.empty());
    fuzz::check(finite(level.spawn) && finite(level.passenger));
    for (const engine::Vec3& v : level.getOff) fuzz::check(finite(v));
    for (const content::ItemSpec& item : level.items)
      fuzz::check(finite(item.pose) && (item.kind == "cone" || item.kind == "barrier"));
    for (const content::ObjectiveSpec& o : level.objectives) {
      fuzz::check(o.bay.has_value() != !o.tutorial.empty());
      if (o.bay)
        fuzz::check(finite(o.bay->pose) && std::isfinite(o.bay->width) && std::isfinite(o.bay->length));
      for (const content::TutorialStepSpec& step : o.tutorial)
        fuzz::check((step.at || !step.action.empty()) && (!step.at || finite(*step.at)) &&
                    std::isfinite(step.radius));
    }
  }
  return 0;
}
