// Scene loads by name and by index, in the background, and what survives them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine.h"

using namespace engine;

namespace {

// Runs a routine and a repeating call; the counts outlive the component, so a
// test can see that nothing runs after its destruction.
struct Busy : Component {
  // Kept apart from the component and shared by pointer, so a test holding the pointer can still
  // read the numbers once the component is gone.
  struct Counts {
    int routineSteps = 0;
    int invokes = 0;
  };
  std::shared_ptr<Counts> counts = std::make_shared<Counts>();
  void start() override {
    startRoutine(tick());
    // The lambda captures its own copy of the shared pointer instead of the component. The period
    // equals the fixture's frame step, so the count is expected to rise by one per frame.
    invokeRepeating("Count", 0.02, 0.02, [c = counts] { ++c->invokes; });
  }
  Routine tick() {
    // The loop has no exit of its own: the routine ends only by being stopped, for instance when
    // its host is destroyed. The wait comes before the increment, so starting the routine counts
    // nothing.
    for (;;) {
      co_await NextFrame{};
      ++counts->routineSteps;
    }
  }
};

// Global across the tests in this program, so SetUp has to reset it before the first scene is
// built.
int gScenesBuilt = 0;

// Names are derived from the scene, as in MenuRoot and MenuChild, which is how tests look the
// objects up. Only the root carries a Busy; the child is there to show that a whole tree goes with
// its scene.
void buildScene(World& w, const std::string& name) {
  ++gScenesBuilt;
  GameObject* root = w.createObject(name + "Root");
  GameObject* child = w.createObject(name + "Child");
  child->transform().setParent(&root->transform());
  root->addComponent<Busy>();
}

struct SceneLoad : ::testing::Test {
  World w;
  void SetUp() override {
    gScenesBuilt = 0;
    // Position in this list is the build index: Consent 0, Menu 1, Level 2. Tests that load by
    // number depend on the order.
    w.scenes().setBuildList({{"Consent", [](World& x) { buildScene(x, "Consent"); }},
                             {"Menu", [](World& x) { buildScene(x, "Menu"); }},
                             {"Level", [](World& x) { buildScene(x, "Level"); }}});
    // Every test in this fixture therefore begins in Consent, with the builder already run once.
    w.scenes().loadNow(0);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) w.frame(0.02f);
  }
};

}  // namespace

TEST_F(SceneLoad, ByNameAndIndexDestroysWhatDoesNotSurvive) {
  GameObject* keeper = w.createObject("Session");
  auto* keeperBusy = keeper->addComponent<Busy>();
  GameObject* keeperChild = w.createObject("SessionChild");
  keeperChild->transform().setParent(&keeper->transform());
  w.dontDestroyOnLoad(keeperChild);  // marks the whole tree from its root
  // Lets both Busy components start and count. The checks below need the old counts above zero, or
  // finding them unchanged later would prove nothing.
  frames(3);

  Busy* old = w.find("ConsentRoot")->getComponent<Busy>();
  const auto oldCounts = old->counts;
  ASSERT_GT(oldCounts->routineSteps, 0);
  ASSERT_GT(oldCounts->invokes, 0);
  // After the load the raw pointer must not be used again; the Ref can still be asked whether its
  // object exists.
  Ref<Busy> oldRef(old);
  Ref<GameObject> oldChild(w.find("ConsentChild"));

  ASSERT_TRUE(w.scenes().loadScene("Menu"));
  EXPECT_EQ(w.scenes().activeSceneName(), "Consent") << "the load happens at the end of the frame";
  frames(1);
  EXPECT_EQ(w.scenes().activeSceneName(), "Menu");
  EXPECT_EQ(w.scenes().activeSceneIndex(), 1);
  EXPECT_FALSE(oldRef.exists());
  EXPECT_FALSE(oldChild.exists());
  EXPECT_EQ(w.find("ConsentRoot"), nullptr);
  ASSERT_NE(w.find("MenuRoot"), nullptr);

  // The survivor keeps its routine and its scheduled call going; the
  // destroyed scene's stop with it.
  const Busy::Counts before = *keeperBusy->counts, oldBefore = *oldCounts;
  frames(2);
  EXPECT_EQ(keeperBusy->counts->routineSteps, before.routineSteps + 2);
  EXPECT_EQ(keeperBusy->counts->invokes, before.invokes + 2);
  EXPECT_EQ(oldCounts->routineSteps, oldBefore.routineSteps);
  EXPECT_EQ(oldCounts->invokes, oldBefore.invokes);
  EXPECT_NE(w.find("SessionChild"), nullptr);

  // Level is the third scene built, after Consent in SetUp and Menu above.
  ASSERT_TRUE(w.scenes().loadScene(2));
  frames(1);
  EXPECT_EQ(w.scenes().activeSceneName(), "Level");
  EXPECT_EQ(w.find("MenuRoot"), nullptr);
  // The level's root and child, plus the session and its child.
  EXPECT_EQ(gScenesBuilt, 3);
  EXPECT_EQ(w.objectCount(), 4u);
}

TEST_F(SceneLoad, UnknownScenesAreRefusedWithAnError) {
  // Has to exist before the refused calls so that it collects their messages.
  ScopedCapture log;
  EXPECT_FALSE(w.scenes().loadScene("Nowhere"));
  EXPECT_FALSE(w.scenes().loadScene(7));
  EXPECT_TRUE(log->contains("Scene 'Nowhere' couldn't be loaded because it is not in the build list"));
  EXPECT_TRUE(
      log->contains("Scene with build index 7 couldn't be loaded because it is not in the build list"));
  // Even a refused background load returns an operation, already done, so a caller can use the
  // result without a null check.
  EXPECT_TRUE(w.scenes().loadSceneAsync("Nowhere")->isDone());
  // Gives a load queued by mistake the chance to happen before the active scene is checked.
  frames(1);
  EXPECT_EQ(w.scenes().activeSceneName(), "Consent");
}

namespace {
// Notes what the routine sees on resuming so the test can read it afterwards. The frame number
// starts at -1, which no real frame has, to mean not resumed yet.
struct Loader : Component {
  std::shared_ptr<AsyncLoad> op;
  std::string sawScene;
  bool sawNewObjects = false;
  std::int64_t resumedOnFrame = -1;
  Routine loadLevel() {
    // Stored in a member so the test can follow the same operation. The routine runs up to its
    // first wait inside startRoutine, so the member is set as soon as that call returns.
    op = world().scenes().loadSceneAsync("Level");
    co_await *op;
    resumedOnFrame = Time::frameCount();
    sawScene = world().scenes().activeSceneName();
    sawNewObjects = world().find("LevelRoot") != nullptr;
  }
};
}  // namespace

TEST_F(SceneLoad, BackgroundLoadIsAwaitedByARoutineOnASurvivingObject) {
  GameObject* g = w.createObject("Loader");
  // Without this the host would go with the Consent scene and its routine would stop before it
  // could resume.
  w.dontDestroyOnLoad(g);
  auto* loader = g->addComponent<Loader>();
  loader->startRoutine(loader->loadLevel());
  ASSERT_NE(loader->op, nullptr);
  EXPECT_FALSE(loader->op->isDone());
  // The load is spread over three frames: progress reaches 0.9 in the first, the scene changes in
  // the second and the routine resumes in the third.
  frames(1);
  EXPECT_FLOAT_EQ(loader->op->progress(), 0.9f);
  EXPECT_EQ(w.scenes().activeSceneName(), "Consent");
  frames(1);
  EXPECT_TRUE(loader->op->isDone());
  EXPECT_FLOAT_EQ(loader->op->progress(), 1.f);
  EXPECT_EQ(w.scenes().activeSceneName(), "Level");
  EXPECT_EQ(loader->resumedOnFrame, -1) << "the waiting routine resumes in the next routine phase";
  frames(1);
  EXPECT_EQ(loader->resumedOnFrame, 3);
  EXPECT_EQ(loader->sawScene, "Level");
  EXPECT_TRUE(loader->sawNewObjects);
}

TEST_F(SceneLoad, BackgroundLoadWaitsForActivation) {
  auto op = w.scenes().loadSceneAsync(1);
  // Holds the load at 0.9. Five frames are well beyond the two that an unheld load takes in the
  // test above, and one frame is enough once the flag is set again.
  op->allowSceneActivation = false;
  frames(5);
  EXPECT_FALSE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_EQ(w.scenes().activeSceneName(), "Consent");
  op->allowSceneActivation = true;
  frames(1);
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(w.scenes().activeSceneName(), "Menu");
}
