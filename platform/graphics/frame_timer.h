#pragma once
// Real frame times for the window: the delta handed to the world is clamped,
// so a stall (a breakpoint, a window drag) does not become one huge step.
#include <cstdint>
#include <vector>

namespace engine {

class FrameTimer {
 public:
  explicit FrameTimer(float maxDelta = 0.1f) : maxDelta_(maxDelta) {}

  // Call once per frame with a monotonic clock in seconds; returns the clamped delta.
  float tick(double nowSeconds);
  float lastDelta() const { return lastDelta_; }  // clamped, seconds
  float lastMs() const { return lastMs_; }        // unclamped
  float averageMs() const { return averageMs_; }  // unclamped, smoothed over about 30 frames
  float framesPerSecond() const { return averageMs_ > 0.f ? 1000.f / averageMs_ : 0.f; }
  std::int64_t frames() const { return frames_; }

 private:
  float maxDelta_;
  double last_ = -1.0;
  float lastDelta_ = 0.f;
  float lastMs_ = 0.f;
  float averageMs_ = 0.f;
  std::int64_t frames_ = 0;
};

// The p-th percentile (0..100) of frame times, nearest rank; 0 for none.
float percentileMs(std::vector<float> frameMs, float p);

}  // namespace engine
