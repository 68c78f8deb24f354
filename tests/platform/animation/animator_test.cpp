/*
 * Checks the Animator's parameters, transitions, playback and state behaviours against controllers
 * loaded from JSON test data. make() creates a body with an animator, a test sets parameters or
 * starts a state, and step() advances that newest animator by hand, so the times are exact and no
 * frame loop is involved. State times are normalized: 1 is one full play of the clip, and the
 * value keeps growing after that. Expected values rest on the defaults and clip lengths in the
 * JSON files, so a change there can move many of these numbers.
 */
#include <gtest/gtest.h>

#include "platform/animation/animator_override_controller.h"
#include "tests/platform/animation/animation_fixture.h"

using namespace engine;
using engine::testing::AnimatorFixture;
using engine::testing::testController;

using AnimatorParameters = AnimatorFixture;
using AnimatorTransitions = AnimatorFixture;
using AnimatorPlayback = AnimatorFixture;

TEST_F(AnimatorParameters, StartAtDefaultsAndRebindRestoresThem) {
  Animator& a = make();
  ASSERT_EQ(a.parameters().size(), 8u);
  EXPECT_EQ(a.parameters()[0].name, "walk");
  EXPECT_TRUE(a.hasParameter("step_right"));
  // Names are case-sensitive.
  EXPECT_FALSE(a.hasParameter("Step_right"));
  EXPECT_FLOAT_EQ(a.getFloat("value_WalkingSpeed"), 1.f);
  EXPECT_EQ(a.getInteger("action"), 3);
  EXPECT_TRUE(a.getBool("interact"));

  a.setFloat("velx", 0.3f);
  // A hash made from the name reaches the same parameter as the name itself.
  a.setFloat(Animator::stringToHash("vely"), 0.7f);
  a.setInteger("action", 1);
  a.setBool("walk", true);
  a.setTrigger("step_right");
  EXPECT_FLOAT_EQ(a.getFloat("velx"), 0.3f);
  EXPECT_FLOAT_EQ(a.getFloat("vely"), 0.7f);
  EXPECT_EQ(a.getInteger(Animator::stringToHash("action")), 1);
  EXPECT_TRUE(a.getBool("walk"));
  EXPECT_TRUE(a.getBool("step_right"));
  a.resetTrigger("step_right");
  EXPECT_FALSE(a.getBool("step_right"));

  // Moves the animator out of Idle first, so that rebind() has a state to restore as well as
  // values.
  a.setBool("walk", true);
  step(0.25f, 2);
  ASSERT_FALSE(currentIs("Idle"));
  a.rebind();
  EXPECT_TRUE(currentIs("Idle"));
  EXPECT_FALSE(a.isInTransition(0));
  EXPECT_FLOAT_EQ(a.getCurrentAnimatorStateInfo(0).normalizedTime, 0.f);
  EXPECT_FLOAT_EQ(a.getFloat("velx"), 0.f);
  EXPECT_EQ(a.getInteger("action"), 3);
  EXPECT_FALSE(a.getBool("walk"));
  // Rebinding restores the controller's defaults, which are not all zero or false: "interact"
  // comes back as true and "action" as 3.
  EXPECT_TRUE(a.getBool("interact"));
}

TEST_F(AnimatorParameters, UnknownNamesAndWrongTypesAreReportedOnceAndIgnored) {
  Animator& a = make();
  ScopedCapture log;
  for (int i = 0; i < 3; ++i) a.setFloat("nothingToDo", 1.f);
  a.setTrigger("nothingToDo");  // missing is missing, whatever the call
  a.setFloat("walk", 1.f);
  a.setInteger("velx", 4);
  a.setTrigger("walk");
  // One for the missing name however often it is used, then one for each wrong use: "walk" as a
  // float, "velx" as an integer and "walk" as a trigger. The same parameter is reported again when
  // it is asked for as another type.
  EXPECT_EQ(log->count(LogLevel::Warning), 4u);
  EXPECT_TRUE(log->contains("parameter \"nothingToDo\" does not exist"));
  EXPECT_TRUE(log->contains("parameter \"walk\" is a Bool, not a Float"));
  EXPECT_FALSE(a.getBool("walk"));
  EXPECT_FLOAT_EQ(a.getFloat("velx"), 0.f);
  EXPECT_FLOAT_EQ(a.getFloat("nothingToDo"), 0.f);
}

namespace {
// Made before any animator binds, as the per-frame code's are.
const AnimatorParam kWalkP{"walk"};
const AnimatorParam kVelxP{"velx"};
const AnimatorParam kGoP{"go"};
// Made from a hash alone, so a warning about it has no name to show and prints a number sign
// instead.
const AnimatorParam kActionByHash{Animator::stringToHash("action")};

std::vector<std::string> texts(const CaptureSink& log) {
  std::vector<std::string> out;
  for (const auto& e : log.entries) out.push_back(e.text);
  return out;
}
}  // namespace

TEST_F(AnimatorParameters, ResolvedParametersFollowTheBoundController) {
  Animator& a = make();
  a.setBool(kWalkP, true);
  a.setFloat(kVelxP, 0.5f);
  EXPECT_TRUE(a.getBool("walk"));
  EXPECT_FLOAT_EQ(a.getFloat(kVelxP), 0.5f);
  EXPECT_EQ(a.getInteger(kActionByHash), 3);
  EXPECT_TRUE(a.hasParameter(kWalkP));
  // "go" belongs to behaviours.json; a parameter object may exist without the bound controller
  // knowing it.
  EXPECT_FALSE(a.hasParameter(kGoP));
  const AnimatorParam late{"speedF"};  // made after the bind: looked up instead
  EXPECT_FLOAT_EQ(a.getFloat(late), 0.25f);
  EXPECT_TRUE(a.hasParameter(late));

  // Another controller has other parameters at other places.
  a.setRuntimeAnimatorController(testController("behaviours.json"));
  EXPECT_FALSE(a.hasParameter(kWalkP));
  // A parameter the new controller lacks reads as false, and the true set under the old controller
  // must not show through.
  EXPECT_FALSE(a.getBool(kWalkP));
  a.setTrigger(kGoP);
  EXPECT_TRUE(a.getBool("go"));
  EXPECT_TRUE(a.getBool(kGoP));
  a.resetTrigger(kGoP);
  EXPECT_FALSE(a.getBool("go"));

  // An override plays its base's parameters; swapping back finds them again.
  auto o = std::make_shared<AnimatorOverrideController>(testController("locomotion.json"));
  a.setRuntimeAnimatorController(o);
  // Binding a controller again starts from its defaults, so the true set earlier is not
  // remembered.
  EXPECT_FALSE(a.getBool(kWalkP));
  a.setBool(kWalkP, true);
  EXPECT_TRUE(a.getBool("walk"));
  EXPECT_FALSE(a.hasParameter(kGoP));

  a.setRuntimeAnimatorController(nullptr);
  ScopedCapture log;
  a.setBool(kWalkP, true);
  EXPECT_FALSE(a.getBool(kWalkP));
  EXPECT_FALSE(a.hasParameter(kWalkP));
  // With no controller at all, calls are ignored silently; the warnings are for a controller that
  // lacks the parameter.
  EXPECT_EQ(log->entries.size(), 0u);
}

TEST_F(AnimatorParameters, ResolvedParameterFaultsWarnAsTheLookupsDo) {
  // Each controller reports a fault once, so each path gets its own load.
  std::vector<std::string> byName, byParam;
  {
    Animator& a = make();
    a.setRuntimeAnimatorController(testController("behaviours.json"));
    ScopedCapture log;
    // The second round repeats the same calls and must add no text, which leaves three warnings
    // from two rounds.
    for (int i = 0; i < 2; ++i) {
      a.setBool("walk", true);
      a.setBool("go", true);
      a.getInteger(Animator::stringToHash("action"));
      // This call is valid, "go" being a trigger, and adds no warning; setBool on it does.
      a.setTrigger("go");
    }
    // Copied out because the capture ends with this block.
    byName = texts(*log);
  }
  {
    Animator& a = make();
    a.setRuntimeAnimatorController(testController("behaviours.json"));
    ScopedCapture log;
    for (int i = 0; i < 2; ++i) {
      a.setBool(kWalkP, true);
      a.setBool(kGoP, true);
      a.getInteger(kActionByHash);
      a.setTrigger(kGoP);
    }
    byParam = texts(*log);
    // The rejected setBool did not touch the trigger, and setTrigger on the next line of the loop
    // did set it.
    EXPECT_TRUE(a.getBool(kGoP));
  }
  ASSERT_EQ(byName.size(), 3u);
  EXPECT_EQ(byParam, byName);
  // The third text is the one for the parameter known by hash only.
  EXPECT_NE(byParam[2].find("parameter #"), std::string::npos) << byParam[2];
}

// Each row changes the defaults just enough to make one condition hold or fail. The defaults
// matter: "action" is 3 and "speedF" is 0.25, so neither the Greet nor the Run transition holds
// until a row changes them.
TEST_F(AnimatorTransitions, ConditionsOnBoolsFloatsAndInts) {
  struct Case {
    const char* what;
    std::function<void(Animator&)> set;
    const char* expected;
  };
  const Case cases[] = {
      {"bool If", [](Animator& a) { a.setBool("walk", true); }, "Walk"},
      {"bool IfNot", [](Animator& a) { a.setBool("interact", false); }, "WalkBack"},
      {"int Equals", [](Animator& a) { a.setInteger("action", 2); }, "Greet"},
      {"float Greater and int NotEqual", [](Animator& a) { a.setFloat("speedF", 0.6f); }, "Run"},
      {"int NotEqual fails", [](Animator& a) { a.setFloat("speedF", 0.6f), a.setInteger("action", 0); },
       "Idle"},
      {"float Greater is strict", [](Animator& a) { a.setFloat("speedF", 0.5f); }, "Idle"},
      {"float Less", [](Animator& a) { a.setFloat("speedF", -0.1f); }, "Crouch"},
      {"first that holds wins", [](Animator& a) { a.setBool("walk", true), a.setInteger("action", 2); },
       "Walk"},
  };
  for (const Case& c : cases) {
    // A new animator for each row, so no parameter or state carries over; step() follows the
    // newest one.
    Animator& a = make();
    c.set(a);
    step(0.25f, 2);  // the transition starts, then completes
    EXPECT_TRUE(currentIs(c.expected)) << c.what;
  }
}

TEST_F(AnimatorTransitions, TriggerFiresItsTransitionOnce) {
  Animator& a = make();
  a.setTrigger("step_right");
  // This switch has no fade: a single short step is enough to make the turn the current state.
  step(1.f / 60);
  EXPECT_TRUE(currentIs("turning-right"));
  EXPECT_FALSE(a.getBool("step_right"));  // consumed
  // The one-shot turn ends by exit time and the state machine does not come back.
  step(1.f / 60, 60);
  EXPECT_TRUE(currentIs("Idle"));
  step(1.f / 60, 60);
  EXPECT_TRUE(currentIs("Idle"));

  // Set again, it fires again; set while already turning it waits (no self-transition).
  a.setTrigger("step_right");
  step(0.1f);
  ASSERT_TRUE(currentIs("turning-right"));
  // Remembered to show that the turn goes on: 0.1 s adds 0.2, so the clip lasts 0.5 s, and a
  // restart would give a smaller value.
  const float t = a.getCurrentAnimatorStateInfo(0).normalizedTime;
  a.setTrigger("step_right");
  step(0.1f);
  EXPECT_TRUE(currentIs("turning-right"));
  EXPECT_NEAR(a.getCurrentAnimatorStateInfo(0).normalizedTime, t + 0.2f, 1e-4f);
  // A trigger that no transition could use stays set; only a transition that fires consumes it.
  EXPECT_TRUE(a.getBool("step_right"));
}

TEST_F(AnimatorTransitions, ExitTimeOfOneShotAndLoopingStates) {
  Animator& a = make();
  a.play("Greet");
  // 0.8 of the clip, still short of the exit time; the next step reaches 0.95.
  step(0.1f, 8);
  EXPECT_TRUE(currentIs("Greet"));
  step(0.15f);  // crosses 0.9 of the 1 s clip
  EXPECT_TRUE(currentIs("Idle"));

  // Looping: the conditions are tested as each loop passes exitTime.
  a.play("Looper");
  step(0.3f, 2);  // 0.6: passed 0.5 with "walk" off
  // Setting the condition after the crossing at 0.5 does not fire it late. It is tested again at
  // 1.5, one loop further on.
  a.setBool("walk", true);
  step(0.3f);  // 0.9: no crossing
  EXPECT_TRUE(currentIs("Looper"));
  step(0.3f);  // 1.2
  EXPECT_TRUE(currentIs("Looper"));
  step(0.4f);  // 1.6: crossed 1.5
  EXPECT_TRUE(currentIs("Idle"));
}

TEST_F(AnimatorTransitions, UpdateZeroEvaluatesWithoutAdvancing) {
  Animator& a = make();
  step(0.5f);
  a.setInteger("action", 2);
  // A step of zero still tests the conditions, and the state it enters starts at 0, although Idle
  // had been playing for half a second.
  a.update(0.f);
  EXPECT_TRUE(currentIs("Greet"));
  EXPECT_FLOAT_EQ(a.getCurrentAnimatorStateInfo(0).normalizedTime, 0.f);
  // Put back to its default, as Idle would otherwise leave for Greet again in the next update.
  a.setInteger("action", 3);
  a.play("Idle", 0, 0.25f);
  a.update(0.f);
  a.update(0.f);
  EXPECT_TRUE(currentIs("Idle"));
  EXPECT_FLOAT_EQ(a.getCurrentAnimatorStateInfo(0).normalizedTime, 0.25f);
}

TEST_F(AnimatorPlayback, NormalizedTimeGrowsPastOneOnASinglePlay) {
  Animator& a = make();
  a.play("Production");  // 0.5 s, not looping, no way out
  // One second over a clip of 0.5 s gives 2; the time is neither wrapped nor held at 1.
  step(0.1f, 10);
  const AnimatorStateInfo s = a.getCurrentAnimatorStateInfo(0);
  EXPECT_TRUE(s.isName("Production"));
  // A state answers to its short name and to its path with the layer in front, but not to a path
  // on another layer.
  EXPECT_TRUE(s.isName("Base Layer.Production"));
  EXPECT_FALSE(s.isName("Upper.Production"));
  EXPECT_EQ(s.fullPathHash, animatorHash("Base Layer.Production"));
  EXPECT_EQ(s.shortNameHash, animatorHash("Production"));
  EXPECT_FALSE(s.loop);
  EXPECT_FLOAT_EQ(s.length, 0.5f);
  EXPECT_NEAR(s.normalizedTime, 2.f, 1e-4f);
}

TEST_F(AnimatorPlayback, PlayKeepsARunningStateUnlessGivenATime) {
  Animator& a = make();
  a.play("WalkBack");
  step(0.25f);
  // Without a start time the state that is already playing goes on; with an explicit 0 it starts
  // again.
  a.play("WalkBack");
  EXPECT_NEAR(a.getCurrentAnimatorStateInfo(0).normalizedTime, 0.25f, 1e-5f);
  a.play(animatorHash("Base Layer.WalkBack"), 0, 0.f);
  EXPECT_FLOAT_EQ(a.getCurrentAnimatorStateInfo(0).normalizedTime, 0.f);
  a.play("Wave");  // found on the second layer
  EXPECT_TRUE(currentIs("Wave", 1));
  EXPECT_TRUE(currentIs("WalkBack", 0));

  ScopedCapture log;
  a.play("Nowhere");
  a.play("Nowhere");
  // "Wave" exists on layer 1 only. Naming a layer limits the search to it, so this fails where the
  // play() above succeeded.
  a.crossFade("Wave", 0.1f, 0);
  // The repeated "Nowhere" is reported once, and the failed fade adds the second warning.
  EXPECT_EQ(log->count(LogLevel::Warning), 2u);
  EXPECT_TRUE(log->contains("no state \"Nowhere\" on any layer"));
  EXPECT_TRUE(log->contains("no state \"Wave\" on layer 0"));
  EXPECT_TRUE(currentIs("WalkBack"));
}

TEST_F(AnimatorPlayback, CrossFadeLandsOnTheNamedStateAfterItsDuration) {
  Animator& a = make();
  const int layer = a.getLayerIndex("Base Layer");
  ASSERT_EQ(layer, 0);
  EXPECT_EQ(a.getLayerIndex("Upper"), 1);
  EXPECT_EQ(a.getLayerIndex("Lower"), -1);
  EXPECT_EQ(a.getLayerName(1), "Upper");
  EXPECT_FLOAT_EQ(a.getLayerWeight(1), 0.5f);

  // 0.1 of Idle's 2 s: 0.2 s.
  a.crossFade(animatorHash("Base Layer.WalkBack"), 0.1f, layer);
  step(0.1f);
  EXPECT_TRUE(a.isInTransition(layer));
  // Until the fade completes, the source stays the current state and the target is the next one.
  EXPECT_TRUE(currentIs("Idle"));
  EXPECT_TRUE(a.getNextAnimatorStateInfo(layer).isName("WalkBack"));
  EXPECT_NEAR(a.getNextAnimatorStateInfo(layer).normalizedTime, 0.1f, 1e-5f);
  // A restarted fade would need another 0.2 s and still be running after the next step.
  a.crossFade("WalkBack", 0.1f, layer);  // already heading there: no restart
  step(0.1f);
  EXPECT_FALSE(a.isInTransition(layer));
  EXPECT_TRUE(currentIs("Base Layer.WalkBack"));
  EXPECT_NEAR(a.getCurrentAnimatorStateInfo(layer).normalizedTime, 0.2f, 1e-5f);

  // Seconds, and a start offset.
  a.crossFadeInFixedTime("Crouch", 0.5f, layer, 0.5f);
  step(0.25f);
  EXPECT_TRUE(a.isInTransition(layer));
  step(0.25f);
  EXPECT_TRUE(currentIs("Crouch"));
  // The offset of 0.5 and the 0.5 s played during the fade add up to 1.
  EXPECT_NEAR(a.getCurrentAnimatorStateInfo(layer).normalizedTime, 1.f, 1e-5f);

  // A fade that interrupts another keeps the state that weighs more as its source.
  a.crossFadeInFixedTime("Run", 1.f, layer);
  step(0.75f);
  a.crossFadeInFixedTime("Idle", 0.5f, layer);
  // At 0.75 of the fade Run outweighs Crouch by 0.75 to 0.25, so Run becomes the source of the new
  // fade and Crouch is dropped.
  EXPECT_TRUE(currentIs("Run"));
  EXPECT_TRUE(a.getNextAnimatorStateInfo(layer).isName("Idle"));
  step(0.5f);
  EXPECT_TRUE(currentIs("Idle"));
}

TEST_F(AnimatorPlayback, SpeedAndSpeedParameterScaleTime) {
  Animator& a = make();
  a.setBool("walk", true);  // keeps Walk from fading back to Idle
  a.play("Walk");
  a.setFloat("value_WalkingSpeed", 0.5f);
  step(0.5f);
  // 0.5 s at a state speed of 0.5 advances the 1 s clip by 0.25.
  EXPECT_NEAR(a.getCurrentAnimatorStateInfo(0).normalizedTime, 0.25f, 1e-5f);
  EXPECT_FLOAT_EQ(a.getCurrentAnimatorStateInfo(0).speedMultiplier, 0.5f);
  a.setSpeed(2.f);
  step(0.5f);
  // The two speeds multiply: 0.5 s x 2 x 0.5 adds 0.5 to the 0.25 reached before.
  EXPECT_NEAR(a.getCurrentAnimatorStateInfo(0).normalizedTime, 0.75f, 1e-5f);
  a.setSpeed(0.f);
  step(0.5f);
  // A speed of 0 holds the state where it is.
  EXPECT_NEAR(a.getCurrentAnimatorStateInfo(0).normalizedTime, 0.75f, 1e-5f);
}

TEST_F(AnimatorPlayback, OverrideControllerChangesAStatesLength) {
  Animator& a = make();
  auto o = std::make_shared<AnimatorOverrideController>(a.runtimeAnimatorController());
  // The key names the clip that the base controller's Production state plays, not the state
  // itself.
  o->set("state1", AnimationClip{"Hammering", 2.f, false});
  a.setRuntimeAnimatorController(o);
  a.update(0.f);
  a.play("Production");
  step(0.5f);
  EXPECT_FLOAT_EQ(a.getCurrentAnimatorStateInfo(0).length, 2.f);
  // 0.5 s of the 2 s clip. With the base clip of 0.5 s the value would be 1.
  EXPECT_NEAR(a.getCurrentAnimatorStateInfo(0).normalizedTime, 0.25f, 1e-5f);
  // Other states and the graph are the base controller's.
  EXPECT_TRUE(a.hasParameter("walk"));
  a.play("WalkBack");
  EXPECT_FLOAT_EQ(a.getCurrentAnimatorStateInfo(0).length, 1.f);
}

namespace {
// One list for all Recorder instances in the process, and nothing empties it. A test that reads it
// expects it empty at its start, so another test that records into it would disturb the order.
std::vector<std::string>& events() {
  static std::vector<std::string> e;
  return e;
}

struct Recorder : StateMachineBehaviour {
  void onStateEnter(Animator&, const AnimatorStateInfo& s, int layer) override {
    events().push_back("enter " + name(s) + " " + std::to_string(layer));
  }
  void onStateExit(Animator&, const AnimatorStateInfo& s, int layer) override {
    events().push_back("exit " + name(s) + " " + std::to_string(layer));
  }
  // Tells Rest from anything else and calls the rest Interact, so it fits only a controller with
  // those two states.
  static std::string name(const AnimatorStateInfo& s) { return s.isName("Rest") ? "Rest" : "Interact"; }
};

struct RootMotionOff : StateMachineBehaviour {
  void onStateEnter(Animator& a, const AnimatorStateInfo&, int) override { a.setApplyRootMotion(false); }
  // Switches root motion on whatever it was before the state was entered; the earlier value is not
  // kept.
  void onStateExit(Animator& a, const AnimatorStateInfo&, int) override { a.setApplyRootMotion(true); }
};
}  // namespace

TEST_F(AnimatorPlayback, StateBehavioursGetEnterAndExit) {
  // The names are the ones written in behaviours.json; registering ties each to the C++ type that
  // is created for it.
  StateMachineBehaviours::registerType<Recorder>("Recorder");
  StateMachineBehaviours::registerType<RootMotionOff>("RootMotionOff");
  Animator& a = make("behaviours.json");
  // Starts as true, so that the change to false on entering Interact can be seen.
  a.setApplyRootMotion(true);
  EXPECT_TRUE(events().empty());  // the entry state is entered at the first step
  step(0.1f);
  EXPECT_EQ(events(), (std::vector<std::string>{"enter Rest 0"}));

  a.setTrigger("go");
  step(0.1f);  // enter on the transition's start, exit when it completes
  EXPECT_EQ(events().back(), "enter Interact 0");
  EXPECT_FALSE(a.applyRootMotion());
  // Long enough to complete the fade that began in the last step; Rest hears of its exit only now,
  // after Interact's entry.
  step(0.5f);
  EXPECT_EQ(events().back(), "exit Rest 0");

  a.setTrigger("back");
  step(0.1f);  // an instant switch exits before it enters
  EXPECT_TRUE(a.applyRootMotion());
  EXPECT_EQ(events(), (std::vector<std::string>{"enter Rest 0", "enter Interact 0", "exit Rest 0",
                                                "exit Interact 0", "enter Rest 0"}));
  a.rebind();
  // Rebinding also leaves the current state, so its behaviours get their exit call. The entry
  // state is not entered again until the next step.
  EXPECT_EQ(events().back(), "exit Rest 0");
  ASSERT_NE(a.getBehaviour<Recorder>(), nullptr);

  // Every animator has its own instances.
  Animator* other = world.createObject("other")->addComponent<Animator>();
  other->setRuntimeAnimatorController(a.runtimeAnimatorController());
  EXPECT_NE(other->getBehaviour<Recorder>(), a.getBehaviour<Recorder>());
}

// Needs both names to be unregistered when it runs, so registrations made by the other tests must
// not be in force here.
TEST_F(AnimatorPlayback, UnregisteredBehaviourIsReportedOnce) {
  ScopedCapture log;
  Animator& a = make("behaviours.json");
  Animator* other = world.createObject("other")->addComponent<Animator>();
  // Both animators share one controller, and the reports are counted per controller: two warnings
  // in all, not two for each animator.
  other->setRuntimeAnimatorController(a.runtimeAnimatorController());
  step(0.1f);
  EXPECT_EQ(log->count(LogLevel::Warning), 2u);  // Recorder and RootMotionOff, once each
  EXPECT_TRUE(log->contains(
      "state \"Base Layer.Rest\" has the behaviour \"Recorder\", which no code has registered"));
}

namespace {
// Replaces the controller from inside its own exit call.
struct Swapper : StateMachineBehaviour {
  // Clears the controller while the animator is still in the middle of its update, so the animator
  // must not rely on the old states or behaviours once this call returns.
  void onStateExit(Animator& a, const AnimatorStateInfo&, int) override {
    a.setRuntimeAnimatorController(nullptr);
  }
};
}  // namespace

TEST_F(AnimatorPlayback, ABehaviourMayReplaceTheControllerWhileItRuns) {
  // Registered under both names, so that whichever state exits first makes the swap.
  StateMachineBehaviours::registerType<Swapper>("Recorder");
  StateMachineBehaviours::registerType<Swapper>("RootMotionOff");
  Animator& a = make("behaviours.json");
  step(0.1f);
  a.setTrigger("go");
  step(0.1f);
  // The fade into Interact completes within this step, which is what calls the exit.
  step(0.5f);  // Rest exits and drops the controller
  EXPECT_FALSE(a.hasController());
  // Updating with no controller must simply do nothing; the test passes if the call returns.
  step(0.1f);
}
