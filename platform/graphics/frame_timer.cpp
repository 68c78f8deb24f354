/*
 * Turns successive clock readings into a clamped step and smoothed milliseconds, and picks
 * percentiles out of lists of times.
 */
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
  lastMs_ = ms;
  averageMs_ = averageMs_ == 0.f ? ms : averageMs_ + (ms - averageMs_) / 30.f;
  lastDelta_ = std::min(raw, maxDelta_);
  return lastDelta_;
}

float percentileMs(std::vector<float> ms, float p) {
  if (ms.empty()) return 0.f;
  std::sort(ms.begin(), ms.end());
  // Four samples at p = 50 give rank 1.5, and adding 0.5 picks index 2, the third smallest.
  const float rank = std::clamp(p, 0.f, 100.f) / 100.f * static_cast<float>(ms.size() - 1);
  return ms[static_cast<std::size_t>(rank + 0.5f)];
}

}  // namespace engine
