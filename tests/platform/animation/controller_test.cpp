/*
 * Checks how the JSON text of an animator controller becomes parameters, layers, states and
 * transitions, and what a caller gets when it cannot. The good cases read the shared
 * locomotion.json fixture, while the bad ones are mostly written inline; a rejected text gives a
 * null controller and one logged error, which ScopedCapture counts. Lookups go by name hash and
 * give an index, or -1 when nothing matches. An override controller is laid over a shared base and
 * swaps clips by slot, leaving the base as it was. Controllers that cannot be played are also
 * handed to an Animator, which must stay without one.
 */
#include <gtest/gtest.h>

#include "platform/animation/animator_override_controller.h"
#include "platform/resources/resources.h"
#include "tests/platform/animation/animation_fixture.h"

using namespace engine;
using engine::testing::animationData;
using engine::testing::testController;

TEST(AnimatorHash, IsFnv1aOfTheUtf8Bytes) {
  // Reference values of 32-bit FNV-1a; saved hashes must never change.
  EXPECT_EQ(animatorHash(""), static_cast<int>(2166136261u));
  // The hash is a signed int, so a value with its top bit set comes out negative: 0xe40c292c is
  // -468965076. The casts keep the bits and change only the type.
  EXPECT_EQ(animatorHash("a"), static_cast<int>(0xe40c292cu));
  EXPECT_EQ(animatorHash("foobar"), static_cast<int>(0xbf9cf968u));
  EXPECT_EQ(Animator::stringToHash("Base Layer.WalkBack"), animatorHash("Base Layer.WalkBack"));
  // Being a static_assert, this also requires animatorHash to work at compile time, besides
  // telling upper from lower case.
  static_assert(animatorHash("walk") != animatorHash("Walk"));
}

TEST(AnimatorControllerFile, ReadsParametersLayersStatesAndTransitions) {
  auto c = testController("locomotion.json");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name(), "TestLocomotion");
  ASSERT_EQ(c->parameters().size(), 8u);
  // parameterIndex gives -1 for an unknown name, which the cast would turn into a huge index. It
  // is usable here because the fixture declares this parameter.
  const auto& speed =
      c->parameters()[static_cast<std::size_t>(c->parameterIndex(animatorHash("value_WalkingSpeed")))];
  EXPECT_EQ(speed.type, AnimatorControllerParameterType::Float);
  EXPECT_FLOAT_EQ(speed.defaultFloat, 1.f);
  EXPECT_EQ(c->parameterIndex(animatorHash("nope")), -1);

  ASSERT_EQ(c->layers().size(), 2u);
  EXPECT_EQ(c->layers()[0].name, "Base Layer");
  EXPECT_FLOAT_EQ(c->layers()[1].defaultWeight, 0.5f);
  const int walkBack = c->stateIndex(0, animatorHash("Base Layer.WalkBack"));
  // Guards the cast and the indexing of the layer's states below, which a -1 would send out of
  // bounds.
  ASSERT_GE(walkBack, 0);
  // A state is found by its bare name as well as by its path with the layer in front, and both
  // give the same index. The search stays inside the given layer, so layer 1 answers -1 for the
  // same name.
  EXPECT_EQ(c->stateIndex(0, animatorHash("WalkBack")), walkBack);
  EXPECT_EQ(c->stateIndex(1, animatorHash("WalkBack")), -1);
  const auto& s = c->layers()[0].states[static_cast<std::size_t>(walkBack)];
  EXPECT_EQ(s.fullPath, "Base Layer.WalkBack");
  EXPECT_TRUE(s.loop);
  EXPECT_FLOAT_EQ(s.rootMotion.velocity[2].constant, -0.5f);

  // defaultState is an index into the states of its own layer, not a hash.
  const auto& idle = c->layers()[0].states[static_cast<std::size_t>(c->layers()[0].defaultState)];
  EXPECT_EQ(idle.name, "Idle");
  ASSERT_EQ(idle.transitions.size(), 5u);
  EXPECT_EQ(idle.transitions[2].conditions.size(), 2u);
  EXPECT_EQ(idle.transitions[2].conditions[0].mode, AnimatorConditionMode::Greater);
  EXPECT_FLOAT_EQ(idle.transitions[0].duration, 0.2f);
}

TEST(AnimatorControllerFile, MalformedTextIsReportedAndRejected) {
  Debug::setConsoleEnabled(false);
  const std::string okState = R"({"name": "A"})";
  // Wraps the given states in a file that is otherwise valid, so the fault in a case is the only
  // one. It declares one Bool, one Float and one Trigger for the cases to misuse. The extra text
  // lands inside the layer, after its states, and so has to bring its own leading comma.
  auto layers = [](const std::string& states, const std::string& extra = "") {
    return R"({"parameters": [{"name": "b", "type": "Bool"}, {"name": "f", "type": "Float"}, )"
           R"({"name": "t", "type": "Trigger"}], "layers": [{"name": "Base Layer", "states": [)" +
           states + "]" + extra + "}]}";
  };
  struct Case {
    std::string text;
    std::string expected;  // a fragment of the error
  };
  // Each text has a single fault, so the error cannot come from something else. The Equals case,
  // for example, does give a threshold, which leaves the mismatch with a Float as the only
  // complaint, while Greater suits a Float and fails for want of a threshold.
  const Case cases[] = {
      {"{\"layers\": [", "not valid JSON"},
      {"[1, 2]", "not a JSON object"},
      {"{}", "\"layers\" is missing"},
      {R"({"layers": []})", "needs at least one layer"},
      {R"({"layers": [{"name": "Base Layer", "states": []}]})", "has no states"},
      {layers(okState + "," + okState), "declared twice"},
      {layers(R"({"name": "A", "lenght": 2})"), "unknown key \"lenght\""},
      {layers(R"({"name": "A", "length": 0})"), "must be greater than 0"},
      {layers(R"({"name": "A", "length": "long"})"), "is not a number"},
      {layers(R"({"name": "A", "transitions": [{"to": "B", "exitTime": 1}]})"), "not a state of layer"},
      {layers(R"({"name": "A", "transitions": [{"to": "A"}]})"), "neither conditions nor an exit time"},
      {layers(
           R"({"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "x", "mode": "If"}]}]})"),
       "\"x\", which is not declared"},
      {layers(
           R"({"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "f", "mode": "If"}]}]})"),
       "cannot test the parameter \"f\""},
      {layers(
           R"({"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "f", "mode": "Equals", "threshold": 1}]}]})"),
       "cannot test the parameter \"f\""},
      {layers(
           R"({"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "f", "mode": "Greater"}]}]})"),
       "has no \"threshold\""},
      {layers(
           R"({"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "b", "mode": "Maybe"}]}]})"),
       "condition mode \"Maybe\""},
      {layers(R"({"name": "A", "rootMotion": {"velocity": [0, 1]}})"), "array of 3 values"},
      {layers(R"({"name": "A", "rootMotion": {"velocity": [0, 0, "b"]}})"), "not a Float or Int parameter"},
      {layers(R"({"name": "A", "speedParameter": "t"})"), "not a Float parameter"},
      {layers(okState, R"(, "defaultState": "Z")"), "not a state of layer"},
      {layers(okState, R"(, "weight": 2)"), "outside [0, 1]"},
      {R"({"parameters": [{"name": "p", "type": "Double"}], "layers": [{"name": "L", "states": [{"name": "A"}]}]})",
       "expected Float, Int, Bool or Trigger"},
      {R"({"parameters": [{"name": "p", "type": "Int", "default": 1.5}], "layers": [{"name": "L", "states": [{"name": "A"}]}]})",
       "is not an integer"},
  };
  for (const Case& c : cases) {
    ScopedCapture log;
    // The second argument only labels the text: no file is read, and the label must turn up in the
    // error.
    EXPECT_EQ(AnimatorController::parse(c.text, "case.json"), nullptr) << c.text;
    // An ASSERT, because the messages below read entries[0], which needs at least one entry.
    ASSERT_EQ(log->count(LogLevel::Error), 1u) << c.text;
    EXPECT_TRUE(log->contains("animator controller \"case.json\"")) << log->entries[0].text;
    EXPECT_TRUE(log->contains(c.expected)) << c.text << "\n -> " << log->entries[0].text;
  }
}

TEST(AnimatorControllerFile, MalformedFileGivesAnErrorAndNoController) {
  Debug::setConsoleEnabled(false);
  ScopedCapture log;
  EXPECT_EQ(AnimatorController::loadFile(animationData() / "malformed.json"), nullptr);
  EXPECT_EQ(AnimatorController::loadFile(animationData() / "absent.json"), nullptr);
  // loadFile reports an absent file as an error, one line for each call here. Loading by resource
  // path differs: there a missing resource is silent.
  ASSERT_EQ(log->count(LogLevel::Error), 2u);
  EXPECT_TRUE(log->contains("malformed.json\": not valid JSON"));
  EXPECT_TRUE(log->contains("absent.json\": the file cannot be read"));

  // An animator given nothing plays nothing and answers with defaults.
  World w;
  Animator* a = w.createObject("x")->addComponent<Animator>();
  a->setRuntimeAnimatorController(nullptr);
  // With no controller there is no such parameter to hold the value, so the 1 is dropped and
  // getFloat below answers 0.
  a->setFloat("velx", 1.f);
  a->update(0.1f);
  EXPECT_FALSE(a->hasController());
  EXPECT_FLOAT_EQ(a->getFloat("velx"), 0.f);
  EXPECT_EQ(a->getLayerIndex("Base Layer"), -1);
  EXPECT_FALSE(a->getCurrentAnimatorStateInfo(0).isName(""));
}

TEST(AnimatorControllerFile, LoadsByResourcePathOnceAndSharesIt) {
  Debug::setConsoleEnabled(false);
  ScopedCapture log;
  // load resolves its path against this root and adds the extension itself: "locomotion" finds
  // locomotion.json.
  Resources::setRoot(animationData());
  auto first = AnimatorController::load("locomotion");
  ASSERT_NE(first, nullptr);
  // Compares the pointers, not the contents: the second load must hand out the same object.
  EXPECT_EQ(AnimatorController::load("locomotion"), first);
  // Missing resources give nothing without a log line; a bad one is reported once.
  EXPECT_EQ(AnimatorController::load("Hivara/Animators/Absent"), nullptr);
  EXPECT_EQ(AnimatorController::load("malformed"), nullptr);
  EXPECT_EQ(AnimatorController::load("malformed"), nullptr);
  EXPECT_EQ(log->count(LogLevel::Error), 1u);
}

TEST(AnimatorOverrideController, ReplacesClipsBySlotAndRestoresThem) {
  Debug::setConsoleEnabled(false);
  auto base = testController("locomotion.json");
  auto o = std::make_shared<AnimatorOverrideController>(base);
  EXPECT_EQ(o->slots(), (std::vector<std::string>{"walk", "state1"}));
  // stateClips() is indexed by a state's globalIndex. The index from stateIndex counts within one
  // layer and serves only to reach the state here.
  const int production =
      base->layers()[0]
          .states[static_cast<std::size_t>(base->stateIndex(0, animatorHash("Production")))]
          .globalIndex;
  EXPECT_FLOAT_EQ(o->stateClips()[static_cast<std::size_t>(production)].length, 0.5f);

  // Production plays the slot "state1", so its clip changes from 0.5 to 2 seconds as soon as the
  // slot is set, with nothing to rebuild.
  o->set("state1", AnimationClip{"Hammering", 2.f, true});
  EXPECT_FLOAT_EQ(o->stateClips()[static_cast<std::size_t>(production)].length, 2.f);
  EXPECT_TRUE(o->stateClips()[static_cast<std::size_t>(production)].loop);
  EXPECT_EQ(o->get("state1")->name, "Hammering");
  EXPECT_FLOAT_EQ(base->stateClips()[static_cast<std::size_t>(production)].length, 0.5f);  // base untouched

  ScopedCapture log;
  // Both calls are refused with a warning, one for a slot that no state plays and one for a length
  // of 0. The refused clip does not disturb the override already in place, so the length stays 2.
  o->set("state9", AnimationClip{"Trade", 1.f});
  o->set("state1", AnimationClip{"Empty", 0.f});
  EXPECT_EQ(log->count(LogLevel::Warning), 2u);
  EXPECT_TRUE(log->contains("no state plays the clip slot \"state9\""));
  EXPECT_FLOAT_EQ(o->stateClips()[static_cast<std::size_t>(production)].length, 2.f);

  // Passing nullopt removes the override: the state falls back to the base's 0.5 seconds and get
  // has nothing to return.
  o->set("state1", std::nullopt);
  EXPECT_FLOAT_EQ(o->stateClips()[static_cast<std::size_t>(production)].length, 0.5f);
  EXPECT_FALSE(o->get("state1"));

  // Built on nothing, it is not playable.
  auto empty = std::make_shared<AnimatorOverrideController>(nullptr);
  // The pointer itself is not null, so the animator has to look at more than the pointer to refuse
  // this controller.
  EXPECT_FALSE(empty->valid());
  World w;
  Animator* a = w.createObject("x")->addComponent<Animator>();
  a->setRuntimeAnimatorController(empty);
  EXPECT_FALSE(a->hasController());
}
