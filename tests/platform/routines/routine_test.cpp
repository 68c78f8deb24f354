// Resumable routines: waits in game time, frames and other routines; ways of
// stopping them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"

using namespace engine;

namespace {

// Frame times that are exact in binary, so game-time sums carry no rounding.
constexpr float kDt = 0.25f;

struct Host : Component {
  std::vector<std::string> log;
  void note(const std::string& s) { log.push_back(s + "@" + std::to_string(Time::frameCount())); }

  Routine waitThenNote(double seconds, std::string label) {
    const double from = Time::time();
    co_await WaitSeconds{seconds};
    waitedFor = Time::time() - from;
    note(label);
  }
  Routine nextFrameThenNote(std::string label) {
    co_await NextFrame{};
    note(label);
  }
  Routine endOfFrameThenNote(std::string label) {
    co_await EndOfFrame{};
    note(label);
  }
  Routine framesForever(std::string label) {
    for (;;) {
      co_await NextFrame{};
      note(label);
    }
  }
  Routine finishAtOnce() {
    note("quick");
    co_return;
  }
  Routine awaitOther(RoutineHandle other, std::string label) {
    co_await other;
    note(label);
  }
  Routine stopsItself() {
    note("self.begin");
    stopRoutine(self);
    co_await NextFrame{};
    note("self.after");  // never reached
  }
  double waitedFor = -1.0;
  RoutineHandle self;
};

// Starts a routine from its update on one chosen frame.
struct StartsInUpdate : Host {
  std::int64_t onFrame = 1;
  double seconds = 1.0;
  void update() override {
    if (Time::frameCount() == onFrame) startRoutine(waitThenNote(seconds, "waited"));
    if (Time::frameCount() == onFrame) startRoutine(nextFrameThenNote("next"));
  }
  void lateUpdate() override {
    if (Time::frameCount() == onFrame) note("late");
  }
};

struct RoutineTest : ::testing::Test {
  World w;
  GameObject* g = w.createObject("host");
  void frames(int n) {
    for (int i = 0; i < n; ++i) w.frame(kDt);
  }
};

}  // namespace

TEST_F(RoutineTest, WaitSecondsResumesAfterThatMuchGameTime) {
  // Started from update, so "one second" must count from this frame's time,
  // not from the previous routine phase.
  auto* h = g->addComponent<StartsInUpdate>();
  frames(4);  // t = 1.0: only 0.75 s since the start at t = 0.25
  EXPECT_EQ(h->waitedFor, -1.0);
  frames(1);
  EXPECT_DOUBLE_EQ(h->waitedFor, 1.0);
  EXPECT_EQ(h->log, (std::vector<std::string>{"late@1", "next@2", "waited@5"}));
}

TEST_F(RoutineTest, WaitSecondsIsHeldWhileTheTimeScaleIsZero) {
  auto* h = g->addComponent<Host>();
  h->startRoutine(h->waitThenNote(1.0, "waited"));
  frames(2);  // 0.5 s of game time
  Time::setTimeScale(0.f);
  frames(100);
  EXPECT_TRUE(h->log.empty());
  Time::setTimeScale(1.f);
  frames(1);
  EXPECT_TRUE(h->log.empty());
  frames(1);
  EXPECT_EQ(h->log, (std::vector<std::string>{"waited@104"}));
  EXPECT_DOUBLE_EQ(h->waitedFor, 1.0);
}

TEST_F(RoutineTest, NextFrameAndEndOfFrame) {
  auto* h = g->addComponent<StartsInUpdate>();
  h->startRoutine(h->endOfFrameThenNote("end"));
  h->startRoutine(h->nextFrameThenNote("beforeFirstFrame"));
  frames(2);
  // Asked for before frame 1: resumes in frame 1. Asked for in frame 1's
  // update: resumes in frame 2, not in frame 1's routine phase.
  EXPECT_EQ(h->log, (std::vector<std::string>{"beforeFirstFrame@1", "late@1", "end@1", "next@2"}));

  // NextFrame keeps going under a time scale of 0; only game time stops.
  Time::setTimeScale(0.f);
  h->log.clear();
  h->startRoutine(h->framesForever("tick"));
  frames(2);
  EXPECT_EQ(h->log, (std::vector<std::string>{"tick@3", "tick@4"}));
}

TEST_F(RoutineTest, WaitingOnAnotherRoutine) {
  auto* h = g->addComponent<Host>();
  RoutineHandle slow = h->startRoutine(h->waitThenNote(0.5, "slow"));
  h->startRoutine(h->awaitOther(slow, "afterSlow"));
  RoutineHandle quick = h->startRoutine(h->finishAtOnce());
  EXPECT_FALSE(h->isRoutineRunning(quick));
  h->startRoutine(h->awaitOther(quick, "afterQuick"));
  h->startRoutine(h->awaitOther(RoutineHandle{}, "afterNone"));
  EXPECT_EQ(h->log, (std::vector<std::string>{"quick@0", "afterQuick@0", "afterNone@0"}))
      << "waiting on a finished or empty handle goes straight on";
  frames(2);
  EXPECT_EQ(h->log.back(), "afterSlow@2");
  EXPECT_EQ(h->log[h->log.size() - 2], "slow@2");

  // A stopped routine releases its waiters too.
  h->log.clear();
  RoutineHandle forever = h->startRoutine(h->framesForever("tick"));
  h->startRoutine(h->awaitOther(forever, "afterStopped"));
  frames(1);
  h->stopRoutine(forever);
  EXPECT_EQ(h->log, (std::vector<std::string>{"tick@3", "afterStopped@3"}));
}

TEST_F(RoutineTest, StoppingByHandleAllAndItself) {
  auto* h = g->addComponent<Host>();
  RoutineHandle a = h->startRoutine(h->framesForever("a"));
  h->startRoutine(h->framesForever("b"));
  frames(1);
  h->stopRoutine(a);
  EXPECT_FALSE(h->isRoutineRunning(a));
  frames(1);
  EXPECT_EQ(h->log, (std::vector<std::string>{"a@1", "b@1", "b@2"}));
  h->stopAllRoutines();
  frames(2);
  EXPECT_EQ(h->log.size(), 3u);
  EXPECT_EQ(w.scheduler().runningCount(), 0u);

  h->log.clear();
  // The handle is only known once startRoutine returns, so this routine
  // starts by waiting a frame before it stops itself.
  struct SelfStopper : Host {
    Routine run() {
      co_await NextFrame{};
      note("begin");
      stopRoutine(self);
      note("rest of this step still runs");
      co_await NextFrame{};
      note("never");
    }
  };
  auto* s = g->addComponent<SelfStopper>();
  s->self = s->startRoutine(s->run());
  frames(3);
  EXPECT_EQ(s->log, (std::vector<std::string>{"begin@5", "rest of this step still runs@5"}));
  EXPECT_FALSE(s->isRoutineRunning(s->self));
}

TEST_F(RoutineTest, HostDestructionAndDeactivationStopRoutinesButDisablingDoesNot) {
  auto* disabled = g->addComponent<Host>();
  disabled->startRoutine(disabled->framesForever("disabled"));
  disabled->setEnabled(false);

  GameObject* other = w.createObject("other");
  auto* deactivated = other->addComponent<Host>();
  RoutineHandle d = deactivated->startRoutine(deactivated->framesForever("deactivated"));

  GameObject* doomed = w.createObject("doomed");
  auto* destroyed = doomed->addComponent<Host>();
  RoutineHandle x = destroyed->startRoutine(destroyed->framesForever("destroyed"));

  frames(1);
  other->setActive(false);
  EXPECT_FALSE(deactivated->isRoutineRunning(d));
  w.destroy(doomed);
  EXPECT_FALSE(w.scheduler().isRunning(x)) << "stops at once, not at the end of the frame";
  frames(2);
  other->setActive(true);
  frames(1);
  EXPECT_EQ(disabled->log,
            (std::vector<std::string>{"disabled@1", "disabled@2", "disabled@3", "disabled@4"}));
  EXPECT_EQ(deactivated->log, (std::vector<std::string>{"deactivated@1"})) << "not restarted by reactivation";
  EXPECT_EQ(deactivated->startRoutine(deactivated->framesForever("again")).valid(), true);

  // A routine cannot start on an inactive object.
  other->setActive(false);
  EXPECT_FALSE(deactivated->startRoutine(deactivated->framesForever("inactive")).valid());
}
