// Animator controller files (Hivara/Animators/*.json) through the loader.
#include "fuzz_support.h"
#include "platform/animation/animator_controller.h"

// Parses each input as controller text; a refusal passes, but a controller that is returned must
// also report itself valid.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (fuzz::quietLog(), true);
  (void)quiet;
  const auto controller = engine::AnimatorController::parse(fuzz::asText(data, size), "fuzz");
  if (controller) fuzz::check(controller->valid());
  return 0;
}
