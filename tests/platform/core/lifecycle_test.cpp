// Creation, enabling, deactivation and destruction calls; the per-call lists;
// handles of destroyed objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"

using namespace engine;

namespace {

// Shared by the tests below. They clear it first, because a World torn down at the end of an
// earlier test may have added calls.
std::vector<std::string> gLog;

// Logs each lifecycle call with its id in front, so the calls of several components can be told
// apart in one sequence.
struct Lifecycle : Component {
  explicit Lifecycle(std::string id = "c") : id(std::move(id)) {}
  void awake() override { gLog.push_back(id + ".awake"); }
  void onEnable() override { gLog.push_back(id + ".onEnable"); }
  void onDisable() override { gLog.push_back(id + ".onDisable"); }
  void start() override { gLog.push_back(id + ".start"); }
  void onDestroy() override { gLog.push_back(id + ".onDestroy"); }
  std::string id;
};

// Empties the log as it returns it, so each check sees only the calls made since the previous
// take().
std::vector<std::string> take() {
  std::vector<std::string> out;
  out.swap(gLog);
  return out;
}

using Log = std::vector<std::string>;

}  // namespace

TEST(Lifecycle, CreateDisableDeactivateDestroy) {
  gLog.clear();
  World w;
  GameObject* g = w.createObject("g");
  // awake and onEnable run inside addComponent on an active object; start waits for the next
  // frame.
  g->addComponent<Lifecycle>();
  EXPECT_EQ(take(), (Log{"c.awake", "c.onEnable"}));

  w.frame(0.02f);
  EXPECT_EQ(take(), (Log{"c.start"}));

  Lifecycle* c = g->getComponent<Lifecycle>();
  c->setEnabled(false);
  c->setEnabled(false);  // no second call for the same state
  EXPECT_EQ(take(), (Log{"c.onDisable"}));
  c->setEnabled(true);
  EXPECT_EQ(take(), (Log{"c.onEnable"}));

  // Switching the object off and on gives the same pair of calls as switching the component,
  // without a second awake or start.
  g->setActive(false);
  EXPECT_EQ(take(), (Log{"c.onDisable"}));
  g->setActive(true);
  EXPECT_EQ(take(), (Log{"c.onEnable"}));

  w.destroy(g);
  EXPECT_TRUE(take().empty()) << "destruction waits for the end of the frame";
  w.frame(0.02f);
  // An enabled component is disabled before it is destroyed, so cleanup in onDisable also runs on
  // destruction.
  EXPECT_EQ(take(), (Log{"c.onDisable", "c.onDestroy"}));
}

TEST(Lifecycle, InactiveObjectWakesOnFirstActivationAndStartsAfterEnabling) {
  gLog.clear();
  World w;
  GameObject* parent = w.createObject("parent");
  GameObject* child = w.createObject("child");
  child->transform().setParent(&parent->transform());
  // The parent goes inactive before the component is added, so awake is held back although the
  // child's own flag is on.
  parent->setActive(false);
  auto* c = child->addComponent<Lifecycle>();
  // Disabling a component that has not been woken gives no onDisable, as the empty log below
  // shows.
  c->setEnabled(false);
  w.frame(0.02f);
  EXPECT_TRUE(take().empty()) << "nothing is called on an object inactive in the hierarchy";

  parent->setActive(true);
  EXPECT_EQ(take(), (Log{"c.awake"})) << "awake comes with activation even while the component is disabled";
  w.frame(0.02f);
  EXPECT_TRUE(take().empty()) << "start waits until the component is enabled";
  c->setEnabled(true);
  w.frame(0.02f);
  // onEnable comes from setEnabled itself and start from the frame after it; the log is read once
  // for both.
  EXPECT_EQ(take(), (Log{"c.onEnable", "c.start"}));

  // A child whose own flag is off does not change state with its parent.
  child->setActive(false);
  // Drops the onDisable that came from the child's own switch, so that only the parent's changes
  // are checked.
  take();
  parent->setActive(false);
  parent->setActive(true);
  EXPECT_TRUE(take().empty());
}

// The hierarchy's state is kept, not walked: it must follow every change of
// an ancestor's flag, of the parent, and come right in clones.
TEST(Lifecycle, ActiveInHierarchyFollowsFlagsParentsAndClones) {
  gLog.clear();
  World w;
  GameObject* off = w.createObject("off");
  off->setActive(false);
  GameObject* a = w.createObject("a");
  GameObject* b = w.createObject("b");
  b->transform().setParent(&a->transform());
  b->addComponent<Lifecycle>("b");
  take();

  // Only a is moved, yet b below it must change state too, and its component is told within this
  // call.
  a->transform().setParent(&off->transform());
  EXPECT_FALSE(b->activeInHierarchy()) << "a grandchild of an inactive object";
  EXPECT_EQ(take(), (Log{"b.onDisable"}));
  off->setActive(true);
  EXPECT_TRUE(b->activeInHierarchy());
  off->setActive(false);
  // Moving out from under an inactive object activates the subtree just as switching that object
  // on would.
  a->transform().setParent(nullptr);
  EXPECT_TRUE(a->activeInHierarchy());
  EXPECT_TRUE(b->activeInHierarchy()) << "moved out from under the inactive object";
  // Drops the enable and disable calls of the last three steps, which were checked through
  // activeInHierarchy instead.
  take();

  // A clone of a tree whose middle object is off: that object and all below it are inactive.
  GameObject* root = w.createObject("root");
  // root is active, so this move changes no state and the onDisable below comes from switching a
  // off.
  a->transform().setParent(&root->transform());
  a->setActive(false);
  EXPECT_EQ(take(), (Log{"b.onDisable"}));
  GameObject* copy = w.instantiate(*root);
  Transform* copiedA = copy->transform().find("a");
  Transform* copiedB = copy->transform().find("a/b");
  ASSERT_TRUE(copiedA && copiedB);
  EXPECT_TRUE(copy->activeInHierarchy());
  EXPECT_FALSE(copiedA->gameObject().activeInHierarchy());
  // b's own flag is on in the copy; it is inactive only because of the a above it.
  EXPECT_FALSE(copiedB->gameObject().activeInHierarchy());
  EXPECT_TRUE(take().empty()) << "the clone's component under an inactive object is not woken";
  copiedA->gameObject().setActive(true);
  EXPECT_TRUE(copiedB->gameObject().activeInHierarchy());
  // The copied component has never been woken, so it gets awake first, where the original would
  // get only onEnable.
  EXPECT_EQ(take(), (Log{"b.awake", "b.onEnable"}));
}

TEST(Lifecycle, NeverActivatedComponentGetsNoDestroyCall) {
  gLog.clear();
  World w;
  GameObject* g = w.createObject("g");
  g->setActive(false);
  g->addComponent<Lifecycle>();
  // awake never ran for this component, so there is nothing for onDisable or onDestroy to undo,
  // and neither is called.
  w.destroy(g);
  w.frame(0.02f);
  EXPECT_TRUE(take().empty());
}

TEST(Lifecycle, DestroyingOneComponentLeavesTheObject) {
  gLog.clear();
  World w;
  GameObject* g = w.createObject("g");
  auto* a = g->addComponent<Lifecycle>("a");
  g->addComponent<Lifecycle>("b");
  take();
  w.destroy(a);
  EXPECT_EQ(g->getComponent<Lifecycle>()->id, "b") << "a component being destroyed is not found any more";
  w.frame(0.02f);
  // Starts run at the beginning of a frame and destruction at its end, so b comes first. a was
  // marked before its first frame and never gets start, but it was awake and so still gets its
  // closing calls.
  EXPECT_EQ(take(), (Log{"b.start", "a.onDisable", "a.onDestroy"}));
  ASSERT_EQ(g->components().size(), 1u);
}

TEST(Lifecycle, DestroyingAParentDestroysItsChildren) {
  gLog.clear();
  World w;
  GameObject* parent = w.createObject("parent");
  GameObject* child = w.createObject("child");
  child->transform().setParent(&parent->transform());
  child->addComponent<Lifecycle>("child");
  GameObject* moved = w.createObject("moved");
  moved->transform().setParent(&parent->transform());
  moved->addComponent<Lifecycle>("moved");
  take();
  Ref<GameObject> childRef(child), movedRef(moved);
  // The whole tree is marked at this call, not when the frame ends, which is why the later move
  // can't save a child.
  w.destroy(parent);
  // Moved out of the tree after the destroy was asked: it still goes.
  moved->transform().setParent(nullptr);
  w.frame(0.02f);
  EXPECT_FALSE(childRef.exists());
  EXPECT_FALSE(movedRef.exists());
  EXPECT_EQ(w.objectCount(), 0u);
}

namespace {
struct UpdateOnly : Component {
  void update() override {}
};
// Defines nothing itself; the inherited update must still put it on the list.
struct DerivedUpdate : UpdateOnly {};
// awake is not one of the calls kept in lists, so defining it alone gives an empty mask.
struct NoCalls : Component {
  void awake() override {}
};
struct Several : Component {
  void fixedUpdate() override {}
  void lateUpdate() override {}
  void onTriggerEnter(Collider&) override {}
};
}  // namespace

TEST(Hooks, ComponentIsOnlyOnTheListsOfTheCallsItDefines) {
  // The mask is worked out from the type alone, before any component exists.
  EXPECT_EQ(Component::hooksOf<UpdateOnly>(), hookBit(Hook::Update));
  EXPECT_EQ(Component::hooksOf<DerivedUpdate>(), hookBit(Hook::Update));
  EXPECT_EQ(Component::hooksOf<NoCalls>(), 0u);
  EXPECT_EQ(Component::hooksOf<Several>(),
            hookBit(Hook::FixedUpdate) | hookBit(Hook::LateUpdate) | hookBit(Hook::TriggerEnter));

  World w;
  GameObject* g = w.createObject();
  // All on one object, so the list must hold an entry for each component and not one for each
  // object.
  for (int i = 0; i < 100; ++i) g->addComponent<UpdateOnly>();
  g->addComponent<NoCalls>();
  EXPECT_EQ(g->getComponent<UpdateOnly>()->hooks(), hookBit(Hook::Update));
  // Goes through every list, so a component that landed on one for a call it doesn't define would
  // be caught.
  for (int h = 0; h < static_cast<int>(Hook::Count); ++h) {
    const Hook hook = static_cast<Hook>(h);
    EXPECT_EQ(w.hookListSize(hook), hook == Hook::Update ? 100u : 0u) << "hook " << h;
  }
  w.destroy(g);
  w.frame(0.02f);
  EXPECT_EQ(w.hookListSize(Hook::Update), 0u) << "destroyed components leave the lists";
}

namespace {
// Counts three kinds of call separately, so a test can see which of them still reach a destroyed
// object.
struct Counter : Component {
  void update() override { ++updates; }
  void lateUpdate() override { ++lateUpdates; }
  void start() override { startRoutine(tick()); }
  Routine tick() {
    for (;;) {
      co_await NextFrame{};
      ++routineSteps;
    }
  }
  int updates = 0, lateUpdates = 0, routineSteps = 0;
};
// armed is cleared after one update, so the raw target pointer is not followed again once its
// object is gone.
struct Destroyer : Component {
  void update() override {
    if (armed) world().destroy(&target->gameObject());
    armed = false;
  }
  Counter* target = nullptr;
  bool armed = false;
};
}  // namespace

TEST(Handles, DestroyedObjectGetsNoFurtherCallsAndItsRefsReadNone) {
  World w;
  // Created before the victim, so that its update runs first in the frame.
  auto* destroyer = w.createObject("destroyer")->addComponent<Destroyer>();
  GameObject* victim = w.createObject("victim");
  auto* counter = victim->addComponent<Counter>();
  destroyer->target = counter;
  w.frame(0.02f);
  w.frame(0.02f);
  ASSERT_EQ(counter->updates, 2);
  // One less than the updates: the routine begins in frame 1's start and first waits for the next
  // frame.
  ASSERT_EQ(counter->routineSteps, 1);

  Ref<GameObject> objectRef(victim);
  Ref<Counter> componentRef(counter);
  // Destroyed by an update that runs before its own: nothing more this frame.
  destroyer->armed = true;
  int updatesBefore = counter->updates, lateBefore = counter->lateUpdates,
      stepsBefore = counter->routineSteps;
  // The observer is told of the destroy phase before the memory goes, the last moment at which
  // counter may be read. After the frame only the refs may be used.
  w.phaseObserver = [&](const char* phase) {
    if (std::string(phase) == "destroy") {
      // Still in memory until the end of the frame, but no longer alive.
      EXPECT_TRUE(objectRef.exists());
      EXPECT_FALSE(objectRef.alive());
      EXPECT_EQ(counter->updates, updatesBefore);
      EXPECT_EQ(counter->lateUpdates, lateBefore);
      EXPECT_EQ(counter->routineSteps, stepsBefore);
    }
  };
  w.frame(0.02f);
  EXPECT_FALSE(objectRef.exists());
  EXPECT_EQ(objectRef.get(), nullptr);
  EXPECT_FALSE(componentRef);
  EXPECT_TRUE(componentRef == nullptr);
  EXPECT_EQ(w.find("victim"), nullptr);
}

TEST(Handles, ReusedSlotDoesNotReviveAnOldRef) {
  World w;
  GameObject* first = w.createObject("first");
  Ref<GameObject> old(first);
  // The slot index alone can't tell the old object from the new one, so the handle has to carry
  // something more for the old ref to read as none.
  const auto oldId = old.handleId();
  w.destroy(first);
  w.frame(0.02f);
  GameObject* second = w.createObject("second");
  Ref<GameObject> fresh(second);
  // An ASSERT, because without reuse of the slot the checks below would pass without proving
  // anything.
  ASSERT_EQ(fresh.handleId().index, oldId.index) << "the test needs the slot to be reused";
  EXPECT_FALSE(old.exists());
  EXPECT_EQ(old.get(), nullptr);
  EXPECT_FALSE(old == fresh);
  EXPECT_EQ(fresh.get(), second);
}

TEST(Handles, RefCastChecksTheType) {
  World w;
  GameObject* g = w.createObject();
  Ref<Component> base(g->addComponent<Counter>());
  EXPECT_NE(refCast<Counter>(base).get(), nullptr);
  // The wrong type gives an empty ref, not a pointer to something else.
  EXPECT_EQ(refCast<Destroyer>(base).get(), nullptr);
}

namespace {
// Destroys the next object from inside its own onDestroy, so the destroy phase gains work while it
// is running.
struct Chain : Component {
  Ref<GameObject> next;
  void onDestroy() override {
    gLog.push_back(gameObject().name() + ".onDestroy");
    // Work done from onDestroy: more destruction, and a component added to
    // an object that is going (it goes too, uncalled).
    if (GameObject* n = next.get()) world().destroy(n);
    gameObject().addComponent<Lifecycle>("added");
  }
};
// Its routine waits for another component's routine and counts its own release.
struct Waiter : Component {
  RoutineHandle watched;
  int released = 0;
  Routine watch() {
    co_await watched;
    ++released;
    // Starting routines while the scheduler is stopping others is safe.
    for (int i = 0; i < 50; ++i) startRoutine(idle());
  }
  Routine idle() { co_await NextFrame{}; }
};
// The routine never ends by itself, so a wait on it is released only when it is stopped.
struct Worker : Component {
  Routine work() {
    for (;;) co_await NextFrame{};
  }
};
}  // namespace

TEST(Lifecycle, WorkDoneDuringDestructionIsSafe) {
  gLog.clear();
  World w;
  GameObject* a = w.createObject("a");
  GameObject* b = w.createObject("b");
  GameObject* c = w.createObject("c");
  // Only a is destroyed directly; b and c follow from the onDestroy of the one before, and all
  // three must go in the same frame.
  a->addComponent<Chain>()->next = b;
  b->addComponent<Chain>()->next = c;
  c->addComponent<Chain>();

  auto* worker = a->addComponent<Worker>();
  auto* waiter = w.createObject("waiter")->addComponent<Waiter>();
  // Twenty routines ahead of the watched one give the scheduler plenty to stop while the released
  // waiter starts fifty more.
  for (int i = 0; i < 20; ++i) worker->startRoutine(worker->work());
  waiter->watched = worker->startRoutine(worker->work());
  waiter->startRoutine(waiter->watch());

  w.destroy(a);
  // Checked before the frame runs: routines stop at the destroy call, not at the end of the frame.
  EXPECT_EQ(waiter->released, 1) << "released when the watched routine stops with its host";
  w.frame(0.02f);
  // The components added during destruction would have logged "added.awake" had they been woken.
  EXPECT_EQ(gLog, (Log{"a.onDestroy", "b.onDestroy", "c.onDestroy"}));
  // Only the waiter is left.
  EXPECT_EQ(w.objectCount(), 1u);
  w.frame(0.02f);
  // The waiter's idle routines each wait for one frame, so after this second frame none is
  // running.
  EXPECT_EQ(w.scheduler().runningCount(), 0u);
}
