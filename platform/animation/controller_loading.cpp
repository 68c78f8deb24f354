// Loading by resource path lives apart from the parser so that code which
// only parses text does not pull in the resource system.
#include <map>

#include "platform/animation/animation_clips.h"
#include "platform/animation/animator_controller.h"
#include "platform/resources/resources.h"

namespace engine {
namespace {
std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>>& cache() {
  static std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>> c;
  return c;
}
}  // namespace

std::shared_ptr<const AnimatorController> AnimatorController::load(std::string_view path) {
  auto& c = cache();
  if (auto it = c.find(path); it != c.end()) return it->second;
  std::shared_ptr<const AnimatorController> result;
  // Read through the resources, so what is parsed is the very file that was checked.
  if (const auto text = Resources::readFile(path, {".json"}))
    result = parse(*text, std::string(path) + ".json");
  c.emplace(std::string(path), result);
  if (result) {
    // Each state's own clip, under its slot name, joins the loaded clips.
    std::vector<AnimationClip> clips;
    for (const AnimatorLayerDef& layer : result->layers())
      for (const AnimatorStateDef& s : layer.states)
        if (!s.clip.empty()) clips.push_back({s.clip, s.length, s.loop});
    AnimationClips::addControllerClips(clips);
  }
  return result;
}

void AnimatorController::clearCache() {
  cache().clear();
  AnimationClips::forgetControllerClips();
}

}  // namespace engine
