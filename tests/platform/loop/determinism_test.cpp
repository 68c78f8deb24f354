// The headless runner reproduces a seeded run bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/engine.h"

using namespace engine;

namespace {

// Wanders with random steps, pauses for random game times and spawns and
// destroys clones: every kind of timed and structural change in one run.
struct Wanderer : Component {
  void start() override { startRoutine(wander()); }
  void fixedUpdate() override { transform().translate(velocity * Time::deltaTime()); }
  void update() override {
    if (Random::value() < 0.01f) velocity = Random::insideUnitSphere() * Random::range(0.5f, 2.f);
  }
  Routine wander() {
    for (;;) {
      co_await WaitSeconds{Random::range(0.1f, 0.7f)};
      if (Random::range(0, 4) == 0 && world().objectCount() < 40) {
        world().instantiate(gameObject(), transform().position() + Random::insideUnitSphere(),
                            Random::rotation());
      } else if (Random::range(0, 6) == 0 && world().objectCount() > 5) {
        world().destroy(&gameObject());
      }
    }
  }
  Vec3 velocity{1.f, 0.f, 0.f};
};

std::uint64_t runAndHash(std::uint64_t seed) {
  Random::seed(seed);
  World w;
  for (int i = 0; i < 10; ++i) {
    GameObject* g = w.createObject("walker");
    g->transform().setPosition(Random::insideUnitSphere() * 10.f);
    g->addComponent<Wanderer>();
  }
  HeadlessRunner(w).runFrames(600);
  // FNV-1a over the raw bits of every position, in creation order.
  std::uint64_t h = 1469598103934665603ull;
  for (Wanderer* wd : w.findObjectsOfType<Wanderer>()) {
    const Vec3 p = wd->transform().position();
    unsigned char bytes[sizeof p];
    std::memcpy(bytes, &p, sizeof p);
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
  }
  return h ^ w.objectCount();
}

}  // namespace

TEST(Determinism, SameSeedSameRun) {
  const std::uint64_t a = runAndHash(31337);
  EXPECT_EQ(runAndHash(31337), a);
  EXPECT_NE(runAndHash(31338), a);
}
