#include "platform/graphics/frame_timer.h"

#include <algorithm>

namespace engine {

float FrameTimer::tick(double now) {
  ++frames_;
  if (last_ < 0.0) {
    last_ = now;
    lastDelta_ = 0.f;
    return lastDelta_;
  }
  const float raw = static_cast<float>(std::max(0.0, now - last_));
  last_ = now;
  const float ms = raw * 1000.f;
  averageMs_ = averageMs_ == 0.f ? ms : averageMs_ + (ms - averageMs_) / 30.f;
  lastDelta_ = std::min(raw, maxDelta_);
  return lastDelta_;
}

}  // namespace engine
