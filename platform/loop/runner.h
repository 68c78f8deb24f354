#pragma once
// The headless runner: a fixed frame time, so that a seeded run reproduces
// bit for bit.
#include <cstdint>

#include "platform/core/world.h"

namespace engine {

class HeadlessRunner {
 public:
  explicit HeadlessRunner(World& world, float frameTime = 1.f / 60.f) : world_(world), frameTime_(frameTime) {}
  // Runs `frames` frames, or fewer when the application asks to quit.
  std::int64_t runFrames(std::int64_t frames);
  // Runs until `seconds` of unscaled time have passed, or quit.
  std::int64_t runSeconds(double seconds);
  float frameTime() const { return frameTime_; }

 private:
  World& world_;
  float frameTime_;
};

}  // namespace engine
