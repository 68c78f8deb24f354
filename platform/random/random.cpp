#include "platform/random/random.h"

#include <chrono>

namespace engine {
namespace {

// xoshiro256**: small state, fast, and well studied; seeded through splitmix64.
struct State {
  std::uint64_t s[4]{};
  std::uint64_t seed = 0;
};

State& state() {
  static State st = [] {
    State s;
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::uint64_t x = static_cast<std::uint64_t>(now);
    s.seed = x;
    for (auto& w : s.s) {
      x += 0x9e3779b97f4a7c15ull;
      std::uint64_t z = x;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
      w = z ^ (z >> 31);
    }
    return s;
  }();
  return st;
}

inline std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

void Random::seed(std::uint64_t seedValue) {
  State& st = state();
  st.seed = seedValue;
  std::uint64_t x = seedValue;
  for (auto& w : st.s) {
    x += 0x9e3779b97f4a7c15ull;
    std::uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    w = z ^ (z >> 31);
  }
}

void Random::seedFromClock() {
  seed(static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

std::uint64_t Random::currentSeed() { return state().seed; }

std::uint64_t Random::nextBits() {
  auto& s = state().s;
  const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
  const std::uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = rotl(s[3], 45);
  return result;
}

int Random::range(int a, int b) {
  if (b <= a) return a;
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - a);
  // Lemire's multiply-shift; the bias at these spans is below 2^-32.
  const std::uint64_t r = nextBits() >> 32;
  return static_cast<int>(a + static_cast<std::int64_t>((r * span) >> 32));
}

namespace {
// Floats come from a grid of kSteps + 1 equally likely points over [0, 1].
// Both ends are on the grid, so each comes out once in about 65,000 draws:
// often enough to matter (and to test), where a 24-bit grid made them
// one-in-sixteen-million events. Steps of 1.5e-5 are far below anything the
// game or the crowd resolves.
constexpr std::uint32_t kSteps = 1u << 16;

std::uint32_t gridPoint() {
  // Lemire's multiply-shift onto kSteps + 1 values.
  return static_cast<std::uint32_t>(((Random::nextBits() >> 32) * (kSteps + 1ull)) >> 32);
}
}  // namespace

float Random::value() { return static_cast<float>(gridPoint()) / static_cast<float>(kSteps); }

float Random::range(float a, float b) {
  const std::uint32_t k = gridPoint();
  if (k == kSteps) return b;  // exactly b, whatever the rounding of b - a
  const float v = a + (b - a) * (static_cast<float>(k) / static_cast<float>(kSteps));
  // Rounding may step past the far end for wide ranges; keep inside [a, b].
  const float lo = a < b ? a : b;
  const float hi = a < b ? b : a;
  return v < lo ? lo : (v > hi ? hi : v);
}

Vec3 Random::insideUnitSphere() {
  for (;;) {
    const Vec3 p(range(-1.f, 1.f), range(-1.f, 1.f), range(-1.f, 1.f));
    if (glm::length2(p) <= 1.f) return p;
  }
}

Vec2 Random::insideUnitCircle() {
  for (;;) {
    const Vec2 p(range(-1.f, 1.f), range(-1.f, 1.f));
    if (glm::dot(p, p) <= 1.f) return p;
  }
}

Quat Random::rotation() {
  for (;;) {
    const Vec4 v(range(-1.f, 1.f), range(-1.f, 1.f), range(-1.f, 1.f), range(-1.f, 1.f));
    const float l2 = glm::dot(v, v);
    if (l2 > 1e-4f && l2 <= 1.f) {
      const Vec4 n = v / std::sqrt(l2);
      return Quat(n.w, n.x, n.y, n.z);
    }
  }
}

}  // namespace engine
