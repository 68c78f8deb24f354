#pragma once
// Loading percentages as the bars show them.
#include <cmath>
#include <string>

// Nearest integer, halves to the even neighbour (42.5 -> 42, 43.5 -> 44).
inline float roundHalfEven(float value) {
  const float floor = std::floor(value);
  const float diff = value - floor;
  if (diff > 0.5f) return floor + 1.f;
  if (diff < 0.5f) return floor;
  return std::fmod(floor, 2.f) == 0.f ? floor : floor + 1.f;
}

// The percentage of a 0..1 fraction, rounded as above.
inline float percentOf(float fraction) { return roundHalfEven(fraction * 100.f); }

// "Loading : 42 %"
inline std::string loadingLabel(float percent) {
  return "Loading : " + std::to_string(static_cast<long long>(percent)) + " %";
}
