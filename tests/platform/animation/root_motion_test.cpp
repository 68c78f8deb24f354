// Root motion through the world's frame: the animator runs in the animation
// phase and moves its body, or hands the motion to onAnimatorMove.
#include <gtest/gtest.h>

#include "tests/platform/animation/animation_fixture.h"

using namespace engine;
using engine::testing::testController;

namespace {

class RootMotion : public ::testing::Test {
 protected:
  void SetUp() override { Debug::setConsoleEnabled(false); }
  Animator* walker(const char* state, float yawDegrees = 0.f) {
    GameObject* g = world.createObject("walker");
    g->transform().setRotation(angleAxisDegrees(yawDegrees, kUp));
    Animator* a = g->addComponent<Animator>();
    a->setRuntimeAnimatorController(controller);
    a->setApplyRootMotion(true);
    a->setBool("walk", true);
    a->play(state);
    return a;
  }
  void run(double seconds) { HeadlessRunner(world).runSeconds(seconds); }

  World world;
  std::shared_ptr<const AnimatorController> controller = testController("locomotion.json");
};

// Reads the motion and moves the body itself, at half the animation's pace.
struct HalfStride : Component {
  void onAnimatorMove() override {
    Animator* a = gameObject().getComponent<Animator>();
    moved += a->deltaPosition();
    ++calls;
    transform().setPosition(transform().position() + a->deltaPosition() * 0.5f);
  }
  Vec3 moved{0.f};
  int calls = 0;
};

}  // namespace

TEST_F(RootMotion, AStateMovesItsBodyAtItsSpeedAlongItsHeading) {
  Animator* ahead = walker("Walk");
  Animator* sideways = walker("Walk", 90.f);
  run(10.0);
  const Vec3 p = ahead->transform().position();
  EXPECT_NEAR(p.z, 14.f, 0.01f);
  EXPECT_NEAR(p.x, 0.f, 1e-4f);
  EXPECT_NEAR(sideways->transform().position().x, 14.f, 0.01f);
  EXPECT_NEAR(glm::length(ahead->velocity()), 1.4f, 1e-3f);
  EXPECT_NEAR(ahead->deltaPosition().z, 1.4f / 60.f, 1e-5f);
  EXPECT_EQ(ahead->rootPosition(), ahead->transform().position());
}

TEST_F(RootMotion, ParameterDrivenLocomotionFollowsVelxVely) {
  Animator* a = walker("Locomotion");
  a->setFloat("velx", 0.5f);
  a->setFloat("vely", 1.f);
  run(10.0);
  EXPECT_NEAR(a->transform().position().x, 5.f, 0.01f);
  EXPECT_NEAR(a->transform().position().z, 10.f, 0.01f);
  a->setFloat("velx", -0.5f);
  a->setFloat("vely", 0.f);
  run(2.0);
  EXPECT_NEAR(a->transform().position().x, 4.f, 0.01f);
  EXPECT_NEAR(a->transform().position().z, 10.f, 0.01f);
}

TEST_F(RootMotion, YawRateTurnsTheBodyInPlace) {
  Animator* a = walker("turning-right");
  HeadlessRunner(world).runFrames(15);  // 0.25 s at 90 degrees per second
  const Vec3 f = a->transform().forward();
  EXPECT_NEAR(signedAngleDegrees(kForward, f, kUp), 22.5f, 0.01f);
  EXPECT_GT(f.x, 0.f);  // positive yaw turns right
  EXPECT_NEAR(glm::length(a->transform().position()), 0.f, 1e-5f);
}

TEST_F(RootMotion, CrossFadeBlendsTheMotionOfBothStates) {
  Animator* a = walker("Crouch");  // still
  a->crossFadeInFixedTime("Run", 1.f, 0);
  run(0.5);
  // The weight grows linearly: a quarter of the run's 3 m/s on average so far.
  EXPECT_NEAR(a->transform().position().z, 0.375f, 0.03f);
  run(0.6);
  EXPECT_TRUE(a->getCurrentAnimatorStateInfo(0).isName("Run"));
  EXPECT_NEAR(a->transform().position().z, 1.5f + 0.3f, 0.06f);
}

TEST_F(RootMotion, OnAnimatorMoveTakesOverAndApplyRootMotionOffMovesNothing) {
  Animator* a = walker("Walk");
  HalfStride* own = a->gameObject().addComponent<HalfStride>();
  run(10.0);
  EXPECT_NEAR(own->moved.z, 14.f, 0.01f);
  EXPECT_GE(own->calls, 599);
  EXPECT_NEAR(a->transform().position().z, 7.f, 0.01f);

  // A disabled handler hands the motion back to the animator.
  own->setEnabled(false);
  run(1.0);
  EXPECT_NEAR(a->transform().position().z, 8.4f, 0.01f);

  own->setEnabled(true);
  a->setApplyRootMotion(false);
  const int calls = own->calls;
  run(1.0);
  EXPECT_NEAR(a->transform().position().z, 8.4f, 0.01f);
  EXPECT_EQ(own->calls, calls);
  EXPECT_NEAR(a->deltaPosition().z, 1.4f / 60.f, 1e-5f);  // still reported
}

// The animator keeps its own list of the components that take over; it must
// follow the object's components as they come and go.
TEST_F(RootMotion, TheHandoverFollowsComponentsAddedAndFreed) {
  struct Passive : Component {};
  Animator* a = walker("Walk");
  GameObject& g = a->gameObject();
  Passive* passive = g.addComponent<Passive>();
  run(1.0);
  const float afterAlone = a->transform().position().z;
  EXPECT_NEAR(afterAlone, 1.4f, 0.01f);

  // One component freed and another added between two steps leave the
  // count as it was; the newcomer still takes over.
  world.destroy(passive);
  world.frame(1.f / 60);
  HalfStride* taker = g.addComponent<HalfStride>();
  const float before = a->transform().position().z;
  run(1.0);
  EXPECT_GE(taker->calls, 59);
  EXPECT_NEAR(a->transform().position().z - before, 0.7f, 0.02f);

  // Destroyed, it stops at once, and the animator moves the body again.
  world.destroy(taker);
  const float handedBack = a->transform().position().z;
  run(1.0);
  EXPECT_NEAR(a->transform().position().z - handedBack, 1.4f, 0.02f);
}

TEST_F(RootMotion, TimeScaleZeroHoldsStatesTransitionsAndMotion) {
  Animator* a = walker("Walk");
  Animator* unscaled = walker("Walk");
  unscaled->setUpdateMode(AnimatorUpdateMode::UnscaledTime);
  run(0.5);
  a->crossFadeInFixedTime("WalkBack", 0.5f, 0);
  const Vec3 p = a->transform().position();
  const float t = a->getCurrentAnimatorStateInfo(0).normalizedTime;

  Time::setTimeScale(0.f);
  run(2.0);
  EXPECT_EQ(a->transform().position(), p);
  EXPECT_FLOAT_EQ(a->getCurrentAnimatorStateInfo(0).normalizedTime, t);
  EXPECT_TRUE(a->isInTransition(0));
  EXPECT_NEAR(unscaled->transform().position().z, 1.4f * 2.5f, 0.01f);

  Time::setTimeScale(1.f);
  run(0.6);
  EXPECT_TRUE(a->getCurrentAnimatorStateInfo(0).isName("WalkBack"));
  EXPECT_NE(a->transform().position(), p);
}

TEST_F(RootMotion, ACloneOfATemplatePlaysTheSameControllerFromTheStart) {
  GameObject* templ = world.createTemplate("Citizen");
  Animator* a = templ->addComponent<Animator>();
  a->setRuntimeAnimatorController(controller);
  a->setApplyRootMotion(true);
  a->setCullingMode(AnimatorCullingMode::CullUpdateTransforms);
  a->setBool("walk", true);
  GameObject* clone = world.instantiate(*templ);
  Animator* c = clone->getComponent<Animator>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->runtimeAnimatorController(), controller);
  EXPECT_TRUE(c->applyRootMotion());
  EXPECT_EQ(c->cullingMode(), AnimatorCullingMode::CullUpdateTransforms);
  EXPECT_FALSE(c->getBool("walk"));  // parameters start at their defaults
  c->setBool("walk", true);
  run(1.0);
  EXPECT_TRUE(c->getCurrentAnimatorStateInfo(0).isName("Walk"));
  EXPECT_GT(clone->transform().position().z, 0.5f);
  EXPECT_EQ(templ->transform().position(), Vec3(0.f));  // templates are not animated
}
