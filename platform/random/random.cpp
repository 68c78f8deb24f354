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

float Random::value() {
  // 24 random bits over 2^24 - 1 so that both 0 and 1 can come out.
  const std::uint32_t r = static_cast<std::uint32_t>(nextBits() >> 40);
  return static_cast<float>(r) / 16777215.0f;
}

float Random::range(float a, float b) { return a + (b - a) * value(); }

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
