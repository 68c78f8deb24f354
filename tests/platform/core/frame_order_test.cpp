// The order of calls inside one frame, which every later layer leans on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"

using namespace engine;

namespace {

std::vector<std::string> gLog;

struct Probe : Component {
  void start() override {
    gLog.push_back("start");
    startRoutine(everyFrame());
    startRoutine(everyEndOfFrame());
  }
  void fixedUpdate() override { gLog.push_back("fixedUpdate"); }
  void update() override {
    gLog.push_back("update");
    if (Time::frameCount() == 2) {
      world().destroy(victim.get());
      world().scenes().loadScene("Next");
    }
  }
  void animationStep(float) override { gLog.push_back("animationStep"); }
  void lateUpdate() override { gLog.push_back("lateUpdate"); }

  Routine everyFrame() {
    for (;;) {
      co_await NextFrame{};
      gLog.push_back("routine");
    }
  }
  Routine everyEndOfFrame() {
    for (;;) {
      co_await EndOfFrame{};
      gLog.push_back("endOfFrame");
    }
  }
  Ref<GameObject> victim;
};

struct Victim : Component {
  void onDestroy() override { gLog.push_back("victim.onDestroy"); }
};

std::vector<std::string> frameLog(World& w, float dt) {
  gLog.clear();
  w.frame(dt);
  return gLog;
}

}  // namespace

TEST(FrameOrder, CallsAndPhasesComeInTheDocumentedOrder) {
  World w;
  w.phaseObserver = [](const char* phase) { gLog.push_back(std::string("[") + phase + "]"); };
  w.scenes().setBuildList({{"First", nullptr}, {"Next", [](World&) { gLog.push_back("sceneBuilt"); }}});

  GameObject* host = w.createObject("host");
  w.dontDestroyOnLoad(host);
  Probe* probe = host->addComponent<Probe>();
  probe->victim = w.createObject("victim");
  probe->victim->addComponent<Victim>();

  // Frame 1: start comes before the first physics step and the first frame step;
  // a routine that asked for the next frame during start waits for frame 2.
  const std::vector<std::string> first = {"[start]",      "start",         "[fixedUpdate]", "fixedUpdate",
                                          "[physics]",    "[update]",      "update",        "[routines]",
                                          "[animation]",  "animationStep", "[lateUpdate]",  "lateUpdate",
                                          "[endOfFrame]", "endOfFrame",    "[destroy]",     "[sceneLoad]"};
  EXPECT_EQ(frameLog(w, 0.02f), first);

  // Frame 2: update asks for a destruction and a scene load; both wait for
  // their own phases at the end of the frame.
  const std::vector<std::string> second = {
      "[start]",      "[fixedUpdate]", "fixedUpdate", "[physics]",        "[update]",     "update",
      "[routines]",   "routine",       "[animation]", "animationStep",    "[lateUpdate]", "lateUpdate",
      "[endOfFrame]", "endOfFrame",    "[destroy]",   "victim.onDestroy", "[sceneLoad]",  "sceneBuilt"};
  EXPECT_EQ(frameLog(w, 0.02f), second);
  EXPECT_EQ(w.scenes().activeSceneName(), "Next");
}

TEST(FrameOrder, ObjectCreatedDuringUpdateStartsNextFrameBeforeItsFirstCalls) {
  struct Late : Component {
    void start() override { gLog.push_back("late.start"); }
    void fixedUpdate() override { gLog.push_back("late.fixedUpdate"); }
    void update() override { gLog.push_back("late.update"); }
    void lateUpdate() override { gLog.push_back("late.lateUpdate"); }
  };
  struct Spawner : Component {
    void update() override {
      if (!spawned) world().createObject("late")->addComponent<Late>();
      spawned = true;
    }
    bool spawned = false;
  };
  World w;
  w.createObject("spawner")->addComponent<Spawner>();
  // Spawned in frame 1's update: no calls in frame 1 beyond awake, not even lateUpdate.
  EXPECT_TRUE(frameLog(w, 0.02f).empty());
  const std::vector<std::string> expected = {"late.start", "late.fixedUpdate", "late.update",
                                             "late.lateUpdate"};
  EXPECT_EQ(frameLog(w, 0.02f), expected);
}
