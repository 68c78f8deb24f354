// Clip library files (Hivara/Animations/*.json), read as resources the way the game reads them.
#include "fuzz_support.h"
#include "platform/animation/animation_clips.h"
#include "platform/resources/resources.h"

// Each input overwrites the same library file under the scratch root, set once per process, and is
// loaded into an emptied clip registry.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool setUp = [] {
    fuzz::quietLog();
    engine::Resources::setRoot(fuzz::scratch());
    return true;
  }();
  (void)setUp;
  fuzz::writeFile(fuzz::scratch() / "Hivara" / "Library.json", fuzz::asText(data, size));
  engine::AnimationClips::clear();
  const bool added = engine::AnimationClips::loadLibrary("Hivara/Library");
  const auto clips = engine::AnimationClips::loaded();
  // Clips left from an earlier input would break this equality, hence the clear before loading.
  fuzz::check(added == !clips.empty());
  for (const auto& clip : clips) (void)engine::lastClipNamed(clips, clip.name);
  return 0;
}
