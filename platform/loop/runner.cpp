/*
 * Steps the world by a constant frame time, checking for a quit request before each frame.
 */
#include "platform/loop/runner.h"

#include <cmath>

#include "platform/app/application.h"

namespace engine {

std::int64_t HeadlessRunner::runFrames(std::int64_t frames) {
  std::int64_t n = 0;
  for (; n < frames && !Application::quitRequested(); ++n) world_.frame(frameTime_);
  return n;
}

std::int64_t HeadlessRunner::runSeconds(double seconds) {
  // 0.05 / (1.f / 60.f) falls just under 3, so truncating would lose a frame.
  return runFrames(static_cast<std::int64_t>(std::llround(seconds / frameTime_)));
}

}  // namespace engine
