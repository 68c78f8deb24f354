#pragma once
// The one process-wide generator. Seeded from the clock unless a seed is given
// (every executable passes --seed through), so a seeded run reproduces exactly.
// The mapping from raw bits to ranges is our own, not the standard library's
// distributions, so results do not depend on the library version.
#include <cstdint>

#include "platform/math/math.h"

namespace engine {

class Random {
 public:
  static void seed(std::uint64_t s);
  static void seedFromClock();
  static std::uint64_t currentSeed();

  // Uniform integer in [a, b-1]; returns a when b <= a.
  static int range(int a, int b);
  // Uniform float in [a, b], both ends included: one of 65,537 equally spaced
  // values, so each end comes out about once in 65,000 draws.
  static float range(float a, float b);
  // Uniform float in [0, 1], both ends included (same grid).
  static float value();
  static Vec3 insideUnitSphere();
  static Vec2 insideUnitCircle();
  static Quat rotation();

  static std::uint64_t nextBits();
};

}  // namespace engine
