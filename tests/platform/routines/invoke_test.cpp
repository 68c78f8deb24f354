// Scheduled calls by name: once or repeating, cancelled, held by a time scale of 0.
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine.h"

using namespace engine;

namespace {
constexpr float kDt = 0.25f;  // exact in binary

// Keeps the game time of each call rather than a count, so a test can check when a call ran as
// well as how often.
struct Caller : Component {
  std::vector<double> calls;  // game time of each call
  void record() { calls.push_back(Time::time()); }
};

// The world is declared before the component pointer because the pointer's initialiser already
// needs the world. The component belongs to an object in that world, so nothing here deletes it.
struct InvokeTest : ::testing::Test {
  World w;
  Caller* c = w.createObject("caller")->addComponent<Caller>();
  void frames(int n) {
    for (int i = 0; i < n; ++i) w.frame(kDt);
  }
};
}  // namespace

TEST_F(InvokeTest, OnceAfterItsDelay) {
  c->invoke("Fire", 1.0, [this] { c->record(); });
  EXPECT_TRUE(c->isInvoking("Fire"));
  EXPECT_FALSE(c->isInvoking("Other"));
  // Three frames reach 0.75 s, short of the delay. The next frame reaches 1.0 and fires, and the
  // two after it show that the call does not come back.
  frames(3);
  EXPECT_TRUE(c->calls.empty());
  frames(3);
  EXPECT_EQ(c->calls, (std::vector<double>{1.0}));
  EXPECT_FALSE(c->isInvoking("Fire"));
}

TEST_F(InvokeTest, RepeatingUntilCancelled) {
  c->invokeRepeating("Tick", 0.5, 0.25, [this] { c->record(); });
  frames(8);  // t = 2.0
  EXPECT_EQ(c->calls, (std::vector<double>{0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0}));
  EXPECT_TRUE(c->isInvoking("Tick"));
  c->cancelInvoke("Tick");
  EXPECT_FALSE(c->isInvoking("Tick"));
  frames(4);
  EXPECT_EQ(c->calls.size(), 7u);
}

TEST_F(InvokeTest, CancelByNameLeavesOthersAndCancelAllStopsEverything) {
  int a = 0, b = 0, d = 0;
  c->invokeRepeating("A", 0.25, 0.25, [&] { ++a; });
  c->invokeRepeating("B", 0.25, 0.25, [&] { ++b; });
  c->invoke("D", 0.75, [&] { ++d; });
  frames(1);
  // Both counters stand at 1 here, at t = 0.25. Only B runs at 0.5, and D is cancelled there
  // before it falls due at 0.75.
  c->cancelInvoke("A");
  frames(1);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  c->cancelInvoke();
  frames(4);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(d, 0);
  EXPECT_FALSE(c->isInvoking("B"));
  EXPECT_FALSE(c->isInvoking("D"));
}

TEST_F(InvokeTest, HeldWhileTheTimeScaleIsZero) {
  c->invoke("Once", 0.5, [this] { c->record(); });
  c->invokeRepeating("Tick", 0.25, 0.5, [this] { c->record(); });
  frames(1);  // t = 0.25: Tick
  Time::setTimeScale(0.f);
  // Frames go on but game time stays at 0.25, so neither call comes nearer.
  frames(50);
  EXPECT_EQ(c->calls, (std::vector<double>{0.25}));
  EXPECT_TRUE(c->isInvoking("Once"));
  Time::setTimeScale(1.f);
  frames(2);  // t = 0.75: Once at 0.5, Tick at 0.75
  EXPECT_EQ(c->calls, (std::vector<double>{0.25, 0.5, 0.75}));
}

TEST_F(InvokeTest, RepeatingCallCancelsItselfAndHostDestructionCancels) {
  int n = 0;
  c->invokeRepeating("Three", 0.25, 0.25, [&] {
    // Cancels from inside its own callback, so six frames yield three calls.
    if (++n == 3) c->cancelInvoke("Three");
  });
  frames(6);
  EXPECT_EQ(n, 3);

  GameObject* doomed = w.createObject("doomed");
  auto* other = doomed->addComponent<Caller>();
  int fired = 0;
  other->invokeRepeating("Tick", 0.25, 0.25, [&] { ++fired; });
  frames(1);
  w.destroy(doomed);
  frames(4);
  EXPECT_EQ(fired, 1);

  // A delayed destroy is itself a scheduled call in game time.
  GameObject* later = w.createObject("later");
  Ref<GameObject> ref(later);
  // The delay counts from this moment, not from the world's start: two frames of 0.25 s.
  w.destroy(later, 0.5);
  frames(1);
  EXPECT_TRUE(ref.exists());
  frames(1);
  EXPECT_FALSE(ref.exists());
}
