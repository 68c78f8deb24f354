// Keeping clear: the physics-step neighbour check steers the agent away from
// another character, and the end-of-frame ray fan deflects or halts it in
// front of an obstacle, never faster than the agent's own top speed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/loop/time.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics.h"
#include "walker_fixture.h"

namespace {

using body_test::agent;
using body_test::nav;
using body_test::spawnBody;
using Crowd::Navigation;
using Mode = Crowd::Navigation::LocomotionMode;
using crowd_test::CrowdScene;

const engine::Vec3 kHeading{1.f, 0.f, 0.f};  // the agent's velocity in every case: 1 m/s along +x

engine::GameObject* post(CrowdScene& scene, const engine::Vec3& at, const engine::Vec3& size) {
  engine::GameObject* o = scene.world.createObject("Post");
  o->transform().setPosition(at);
  auto* box = o->addComponent<engine::BoxCollider>();
  box->center = {0.f, 1.f, 0.f};
  box->size = size;
  return o;
}

// A walking body at the origin heading along +x, ready for one end-of-frame step.
Crowd::Gajo* readyToWalk(CrowdScene& scene, const std::string& name, const engine::Vec3& at) {
  Crowd::Gajo* g = spawnBody(scene, at, name, engine::lookRotation(kHeading));
  scene.runFrames(1);
  nav(*g).startWalking();
  return g;
}

struct FanCase {
  const char* what;
  engine::Vec3 postAt;    // relative to the body
  engine::Vec3 postSize;  // (0) for no post
  float turnDegrees;      // expected turn of the agent's velocity; NAN when halted
};

class AvoidanceRayFan : public ::testing::TestWithParam<FanCase> {};

TEST_P(AvoidanceRayFan, DeflectsOrHaltsWithinTheAgentsSpeed) {
  const FanCase& c = GetParam();
  CrowdScene scene;
  // Late in the game the deflection, which grows with game time, is far above
  // the agent's top speed.
  scene.runSeconds(20.0);
  const engine::Vec3 at{0.f, 0.f, -15.f};
  Crowd::Gajo* g = readyToWalk(scene, "Walker", at);
  if (c.postSize != engine::Vec3(0.f)) post(scene, at + c.postAt, c.postSize);
  engine::Physics::syncTransforms();

  Navigation& n = nav(*g);
  engine::NavMeshAgent& a = agent(*g);
  a.setVelocity(kHeading);
  n.podeAndar = true;
  g->anim->setSpeed(1.f);
  n.lateUpdate();

  const engine::Vec3 v = a.velocity();
  EXPECT_LE(glm::length(v), a.speed() + 1e-4f);
  if (std::isnan(c.turnDegrees)) {
    EXPECT_TRUE(a.isStopped());
    EXPECT_EQ(v, engine::Vec3(0.f));
    EXPECT_FLOAT_EQ(g->anim->speed(), 0.9f);
    return;
  }
  EXPECT_FALSE(a.isStopped());
  EXPECT_NEAR(engine::signedAngleDegrees(kHeading, v, engine::kUp), c.turnDegrees, 0.5f);
  if (c.turnDegrees != 0.f) {
    EXPECT_NEAR(glm::length(v), a.speed(), 1e-3f);
  }
}

// Positive turns go from forward towards the right (+x forward, -z right).
INSTANTIATE_TEST_SUITE_P(
    Fan, AvoidanceRayFan,
    ::testing::Values(FanCase{"clear", {}, {}, 0.f},
                      // A thin post just left of the straight ray: the right ray passes it.
                      FanCase{"free_right", {0.45f, 0.f, 0.1f}, {0.3f, 2.f, 0.3f}, 30.f},
                      FanCase{"free_left", {0.45f, 0.f, -0.1f}, {0.3f, 2.f, 0.3f}, -30.f},
                      FanCase{"blocked", {0.45f, 0.f, 0.f}, {0.3f, 2.f, 3.f}, NAN}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(AvoidanceRayFan, BlockedOnEveryRayTheAnimationSlowsByATenthEachFrame) {
  CrowdScene scene;
  const engine::Vec3 at{0.f, 0.f, -15.f};
  Crowd::Gajo* g = readyToWalk(scene, "Walker", at);
  post(scene, at + engine::Vec3(0.45f, 0.f, 0.f), {0.3f, 2.f, 3.f});
  engine::Physics::syncTransforms();
  Navigation& n = nav(*g);
  g->anim->setSpeed(1.f);
  float expected = 1.f;
  for (int k = 0; k < 3; ++k) {
    agent(*g).setVelocity(kHeading);
    n.podeAndar = true;
    n.lateUpdate();
    expected *= 0.9f;
    EXPECT_NEAR(g->anim->speed(), expected, 1e-5f);
  }
}

// A zombie pushing through a knot: its fan looks past the characters ahead
// but still halts it at a wall; without the push a character ahead turns it.
TEST(AvoidanceRayFan, PushingThroughItPassesCharactersButNotAWall) {
  struct Case {
    const char* what;
    bool wall;  // else a character stands ahead
    bool pushing;
    bool turnedOrHalted;
  };
  for (const Case& c : {Case{"character, pushing", false, true, false}, Case{"character", false, false, true},
                        Case{"wall, pushing", true, true, true}}) {
    SCOPED_TRACE(c.what);
    CrowdScene scene;
    const engine::Vec3 at{0.f, 0.f, -15.f};
    Crowd::Gajo* g = readyToWalk(scene, "Walker", at);
    if (c.wall)
      post(scene, at + engine::Vec3(0.45f, 0.f, 0.f), {0.3f, 2.f, 3.f});
    else
      spawnBody(scene, at + engine::Vec3(0.9f, 0.f, 0.f), "Other", engine::lookRotation(-kHeading));
    engine::Physics::syncTransforms();
    Navigation& n = nav(*g);
    engine::NavMeshAgent& a = agent(*g);
    n.setPushingThrough(c.pushing);
    a.setVelocity(kHeading);
    n.podeAndar = true;
    g->anim->setSpeed(1.f);
    n.lateUpdate();
    const bool turnedOrHalted = a.isStopped() || glm::length(a.velocity() - kHeading) > 1e-4f;
    EXPECT_EQ(turnedOrHalted, c.turnedOrHalted);
  }
}

// End of frame on open ground with the agent heading 90 degrees to the left:
// a slow animation or a slow agent (strictly below 0.4) side-steps right;
// otherwise the body turns towards the heading, a step to the left.
struct SlowCase {
  const char* what;
  float animSpeed;
  float agentSpeed;
  bool sideSteps;
};

class AvoidanceSlowThreshold : public ::testing::TestWithParam<SlowCase> {};

TEST_P(AvoidanceSlowThreshold, OnlyBelowPointFourSideSteps) {
  const SlowCase& c = GetParam();
  CrowdScene scene;
  Crowd::Gajo* g = readyToWalk(scene, "Walker", {0.f, 0.f, -15.f});
  engine::Physics::syncTransforms();
  Navigation& n = nav(*g);
  engine::NavMeshAgent& a = agent(*g);
  engine::Animator& anim = *g->anim;
  a.setSpeed(c.agentSpeed);
  a.setVelocity(-g->transform().right() * 0.3f);
  n.podeAndar = true;
  anim.setSpeed(c.animSpeed);
  anim.resetTrigger("step_right");
  anim.resetTrigger("step_left");
  anim.resetTrigger("nothingToDo");
  n.lateUpdate();

  EXPECT_EQ(anim.getBool("step_right"), c.sideSteps);
  EXPECT_EQ(anim.getBool("step_left"), !c.sideSteps);
  EXPECT_FLOAT_EQ(anim.speed(), c.animSpeed) << "nothing ahead: the speed is kept";
}

const float kJustBelow = std::nextafter(0.4f, 0.f);

INSTANTIATE_TEST_SUITE_P(Fan, AvoidanceSlowThreshold,
                         ::testing::Values(SlowCase{"animation_at", 0.4f, 4.f, false},
                                           SlowCase{"animation_just_below", kJustBelow, 4.f, true},
                                           SlowCase{"agent_at", 1.f, 0.4f, false},
                                           SlowCase{"agent_just_below", 1.f, kJustBelow, true},
                                           SlowCase{"both_at", 0.4f, 0.4f, false}),
                         [](const auto& info) { return std::string(info.param.what); });

struct NeighbourCase {
  const char* what;
  const char* otherName;
  bool avoids;
};

class AvoidanceNeighbours : public ::testing::TestWithParam<NeighbourCase> {};

TEST_P(AvoidanceNeighbours, ANeighbourInTheWayTurnsTheAgentAside) {
  const NeighbourCase& c = GetParam();
  CrowdScene scene;
  engine::Random::seed(5);
  Crowd::Gajo* me = readyToWalk(scene, "Citizen(Clone)0", {0.f, 0.f, -15.f});
  Crowd::Gajo* other = spawnBody(scene, {0.6f, 0.f, -15.f}, c.otherName, engine::lookRotation(-kHeading));
  scene.runFrames(1);
  nav(*me).startWalking();
  engine::Physics::syncTransforms();

  engine::NavMeshAgent& a = agent(*me);
  a.setVelocity(kHeading);
  nav(*me).fixedUpdate();
  EXPECT_EQ(nav(*me).podeAndar, !c.avoids);
  const engine::Vec3 v = a.velocity();
  if (!c.avoids) {
    EXPECT_NEAR(glm::length(v - kHeading), 0.f, 1e-4f);
    return;
  }
  // Away from the neighbour (back along -x), turned 15 degrees to one side,
  // at the pace of one physics step.
  const float away = engine::angleDegrees(engine::Vec3(v.x, 0.f, v.z), -kHeading);
  EXPECT_NEAR(away, 15.f, 1.f);
  EXPECT_NEAR(glm::length(v), 2.f * a.radius() * engine::Time::fixedDeltaTime() * 0.9f, 1e-4f);
  EXPECT_EQ(other->walker->Navigation()->locomotionMode, Mode::MODE_STOPPED);
}

INSTANTIATE_TEST_SUITE_P(Neighbours, AvoidanceNeighbours,
                         ::testing::Values(NeighbourCase{"other_character", "Citizen(Clone)1", true},
                                           NeighbourCase{"same_name", "Citizen(Clone)0", false}),
                         [](const auto& info) { return std::string(info.param.what); });

// A slow frame runs several physics steps; each step casts for everyone once,
// not once for every character that already used the step before's result.
TEST(AvoidanceNeighbours, AFrameOfTwoStepsCastsTwoBatches) {
  CrowdScene scene;
  std::vector<Crowd::Gajo*> walkers;
  for (int i = 0; i < 4; ++i)
    walkers.push_back(readyToWalk(scene, "Citizen(Clone)" + std::to_string(i), {0.f, 0.f, -15.f + 3.f * i}));
  engine::Physics::syncTransforms();
  const std::int64_t before = Navigation::neighbourCastBatches();
  for (int step = 0; step < 2; ++step)
    for (Crowd::Gajo* g : walkers) {
      agent(*g).setVelocity(kHeading);
      nav(*g).fixedUpdate();
    }
  EXPECT_EQ(Navigation::neighbourCastBatches() - before, 2);
}

TEST(AvoidanceNeighbours, StoppedCharactersDoNotCheck) {
  CrowdScene scene;
  Crowd::Gajo* me = readyToWalk(scene, "Citizen(Clone)0", {0.f, 0.f, -15.f});
  spawnBody(scene, {0.6f, 0.f, -15.f}, "Citizen(Clone)1");
  scene.runFrames(1);
  nav(*me).stopMoving();
  nav(*me).podeAndar = false;
  engine::Physics::syncTransforms();
  agent(*me).setVelocity(kHeading);
  nav(*me).fixedUpdate();
  EXPECT_FALSE(nav(*me).podeAndar);
  EXPECT_NEAR(glm::length(agent(*me).velocity() - kHeading), 0.f, 1e-4f);
}

}  // namespace
