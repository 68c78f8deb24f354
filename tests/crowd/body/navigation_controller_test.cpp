// The characters' animator controllers as data: every name the crowd writes or
// plays is there, and the locomotion's root motion walks, runs and turns the
// body by the amounts the crowd is tuned for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "crowd/body/interaction_animations.h"
#include "crowd/support/crowd_scene.h"
#include "platform/animation/animator.h"
#include "platform/animation/animator_controller.h"
#include "platform/animation/animator_override_controller.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/loop/runner.h"

namespace {

using engine::AnimatorControllerParameterType;
using Type = AnimatorControllerParameterType;

struct Param {
  const char* name;
  Type type;
};

// Returns null when no parameter has that name. The pointer leads into the controller's own list,
// so the controller must outlive it.
const engine::AnimatorControllerParameter* findParam(const engine::AnimatorController& c, const char* name) {
  for (const auto& p : c.parameters())
    if (p.name == name) return &p;
  return nullptr;
}

void expectParams(const engine::AnimatorController& c, const std::vector<Param>& wanted) {
  for (const Param& w : wanted) {
    const auto* p = findParam(c, w.name);
    // Guards the dereference below. A fatal assertion leaves only this helper: the rest of the
    // list goes unchecked, but the calling test carries on.
    ASSERT_NE(p, nullptr) << w.name;
    EXPECT_EQ(p->type, w.type) << w.name;
  }
}

// States are looked up by the hash of their full path, layer name included, and a negative index
// means the state is absent. "WalkBack" alone would therefore not do for "Base Layer.WalkBack".
void expectStates(const engine::AnimatorController& c, const std::vector<std::string>& fullPaths) {
  const int base = c.layerIndex(engine::animatorHash("Base Layer"));
  ASSERT_EQ(base, 0);
  for (const std::string& s : fullPaths) EXPECT_GE(c.stateIndex(base, engine::animatorHash(s)), 0) << s;
}

// Shared by the citizens' and the producers' controllers. The type counts as well as the name: a
// "step_right" declared as a Bool instead of a Trigger would fail.
const std::vector<Param> kLocomotion = {
    {"walk", Type::Bool},
    {"run", Type::Bool},
    {"value_WalkingSpeed", Type::Float},
    {"velx", Type::Float},
    {"vely", Type::Float},
    {"step_right", Type::Trigger},
    {"step_left", Type::Trigger},
    {"nothingToDo", Type::Trigger},
};

TEST(LocomotionControllers, CarryEveryNameTheCrowdUses) {
  crowd_test::ResourceFolder resources;
  // Fills the registry that the loop at the end of the test asks about each behaviour name found
  // in the files.
  Crowd::registerInteractionStateBehaviours();
  const auto loco = engine::AnimatorController::load("Hivara/Animators/LocomotionController");
  const auto merc = engine::AnimatorController::load("Hivara/Animators/Mercadeiro");
  ASSERT_NE(loco, nullptr);
  ASSERT_NE(merc, nullptr);

  expectParams(*loco, kLocomotion);
  expectParams(*loco, {{"interact", Type::Bool},
                       {"action", Type::Int},
                       {"ataca", Type::Bool},
                       {"mate", Type::Bool},
                       {"noInitiativeWin", Type::Bool},
                       {"noInitiativeLose", Type::Bool},
                       {"initiativeWin", Type::Bool},
                       {"initiativeLose", Type::Bool},
                       {"frente_a_frente", Type::Bool},
                       {"value_MoodArousal", Type::Float}});
  expectStates(*loco, {"Base Layer.WalkBack", "Base Layer.Restart", "Base Layer.turning-left",
                       "Base Layer.turning-right"});
  // Root motion is on by default; the walk's speed parameter starts at 1.
  EXPECT_FLOAT_EQ(findParam(*loco, "value_WalkingSpeed")->defaultFloat, 1.f);

  expectParams(*merc, kLocomotion);
  expectParams(*merc, {{"Animation_State", Type::Int}, {"Num_Mercadeiro", Type::Int}});
  std::vector<std::string> producerStates = {"Base Layer.Restart", "Base Layer.turning-left",
                                             "Base Layer.turning-right", "Base Layer.Transaction"};
  // The states are bare numbers while the override slots carry a prefix: 3 stands for "Base
  // Layer.3" here and for "state3" in the slot check below.
  for (int k = 1; k <= 9; ++k) producerStates.push_back("Base Layer." + std::to_string(k));
  expectStates(*merc, producerStates);
  engine::AnimatorOverrideController slots(merc);
  for (int k = 1; k <= 9; ++k) EXPECT_TRUE(slots.hasSlot("state" + std::to_string(k))) << k;

  // The state behaviours named in the files are the ones the crowd registers.
  for (const auto& c : {loco, merc}) {
    for (const std::string& b : c->behaviourNames()) {
      EXPECT_TRUE(engine::StateMachineBehaviours::isRegistered(b)) << b;
    }
  }
}

// Zero faces +z and angles grow towards +x: a forward of (1, 0, 0) gives 90. Results stay within
// -180 to 180, so a turn past half a circle would change sign; the 30 degree turns tested here are
// far from that.
float headingDegrees(const engine::Transform& t) {
  const engine::Vec3 f = t.forward();
  return std::atan2(f.x, f.z) * 180.f / std::numbers::pi_v<float>;
}

// A bare animator moves the body by itself (no component takes over root motion).
struct RootMotionCase {
  const char* what;
  const char* boolParam;  // set true, or nullptr
  const char* trigger;    // fired once, or nullptr
  // Covers the whole run including the measured last second, so it must be at least 1.
  double seconds;
  float speed;     // m/s over the last second, -1 to skip
  float headingD;  // degrees turned in the end
};

class LocomotionRootMotion : public ::testing::TestWithParam<RootMotionCase> {};

TEST_P(LocomotionRootMotion, MovesTheBodyAsTuned) {
  const RootMotionCase& c = GetParam();
  crowd_test::ResourceFolder resources;
  Crowd::registerInteractionStateBehaviours();
  engine::World world;
  engine::HeadlessRunner runner(world);
  engine::GameObject* body = world.createObject("Body");
  auto* anim = body->addComponent<engine::Animator>();
  anim->setRuntimeAnimatorController(
      engine::AnimatorController::load("Hivara/Animators/LocomotionController"));
  anim->setApplyRootMotion(true);
  runner.runFrames(1);
  // Idle names neither a Bool nor a Trigger, so it runs on the controller's defaults alone.
  if (c.boolParam) anim->setBool(c.boolParam, true);
  if (c.trigger) anim->setTrigger(c.trigger);

  // Everything but the last second is played first, which keeps the start of the gait out of the
  // measurement: a walk of 3 s runs for 2 s, then is measured for 1 s. As that stretch lasts
  // exactly one second, the distance in metres is also the speed in m/s.
  runner.runSeconds(c.seconds - 1.0);
  const engine::Vec3 before = body->transform().position();
  runner.runSeconds(1.0);
  const engine::Vec3 after = body->transform().position();
  // Idle expects 0 and is checked; only the negative value of the turning cases skips this.
  if (c.speed >= 0.f) {
    EXPECT_NEAR(engine::distance(before, after), c.speed, 0.1f) << c.what;
  }
  // Checked in every case: walking and running must hold a straight line, and a right step must
  // come out positive.
  EXPECT_NEAR(headingDegrees(body->transform()), c.headingD, 3.f) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Controller, LocomotionRootMotion,
    ::testing::Values(RootMotionCase{"walk", "walk", nullptr, 3.0, 1.4f, 0.f},
                      RootMotionCase{"run", "run", nullptr, 3.0, 3.8f, 0.f},
                      RootMotionCase{"idle", nullptr, nullptr, 2.0, 0.f, 0.f},
                      RootMotionCase{"step right", nullptr, "step_right", 1.5, -1.f, 30.f},
                      RootMotionCase{"step left", nullptr, "step_left", 1.5, -1.f, -30.f}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "step right" becomes
      // "step_right".
      std::string n = info.param.what;
      std::replace(n.begin(), n.end(), ' ', '_');
      return n;
    });

}  // namespace
