// Locomotion: the agent plans, root motion moves the body at the controller's
// walking or running speed, the body stays on the mesh, is brought back to
// its edge when pushed off, and a scene without a mesh stops the character
// without ending the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/app/application.h"
#include "platform/log/log.h"
#include "platform/loop/time.h"
#include "walker_fixture.h"

namespace {

using body_test::agent;
using body_test::horizontalDistance;
using body_test::nav;
using body_test::pos;
using body_test::spawnBody;
using Crowd::Navigation;
using Mode = Crowd::Navigation::LocomotionMode;
using crowd_test::CrowdScene;

const engine::Quat kFacingPlusX = engine::lookRotation({1.f, 0.f, 0.f});

TEST(NavigationSetUp, FirstFrameConfiguresTheAgentForRootMotion) {
  CrowdScene scene;
  Crowd::Gajo* g = spawnBody(scene, {-10.f, 0.f, -18.f}, "Walker");
  scene.runFrames(1);
  const Navigation& n = nav(*g);
  const engine::NavMeshAgent& a = agent(*g);
  EXPECT_EQ(n.locomotionMode, Mode::MODE_STOPPED);
  EXPECT_FALSE(a.updatePosition());
  EXPECT_FLOAT_EQ(a.speed(), 4.f);
  EXPECT_FLOAT_EQ(a.angularSpeed(), 20.f);
  EXPECT_FLOAT_EQ(a.stoppingDistance(), 0.625f);
  EXPECT_FLOAT_EQ(a.baseOffset(), -0.1f);
  EXPECT_FLOAT_EQ(n.RAIO, 0.5f);
  EXPECT_FLOAT_EQ(n.VELOCIDADE_MINIMA, 0.001f);
  EXPECT_FLOAT_EQ(n.VELOCIDADE_MINIMA_VEZES2, 0.002f);
  EXPECT_FLOAT_EQ(n.RACIO_ALTURA_RAIO, 0.25f);
  EXPECT_FLOAT_EQ(n.radius, 0.125f);
  EXPECT_EQ(n.layer, engine::Layers::nameToLayer("Gajos"));
  EXPECT_EQ(n.restartAnimation, engine::Animator::stringToHash("Base Layer.Restart"));
}

struct GaitCase {
  const char* what;
  bool run;
  float speed;  // m/s
};

class NavigationGait : public ::testing::TestWithParam<GaitCase> {};

TEST_P(NavigationGait, BodyFollowsItsAgentByRootMotionOnTheMesh) {
  const GaitCase& c = GetParam();
  CrowdScene scene;
  Crowd::Gajo* g = spawnBody(scene, {-20.f, 0.f, -18.f}, "Walker", kFacingPlusX);
  scene.runFrames(1);
  const engine::Vec3 goal{20.f, 0.f, -18.f};
  g->walker->setTarget(goal);
  nav(*g).startWalking();
  scene.runSeconds(3.0);  // past the first turning steps of a standing start
  // A run keeps the animation speed it had, so it starts from a walk, as the
  // crowd's actions do.
  if (c.run) {
    nav(*g).startRunning();
    scene.runSeconds(0.5);
  }
  const engine::Vec3 from = pos(*g);
  float farthestFromAgent = 0.f;
  for (int frame = 0; frame < 3 * 60; ++frame) {
    scene.runFrames(1);
    ASSERT_LT(body_test::heightAboveMesh(pos(*g)), 0.25f) << "frame " << frame;
    farthestFromAgent = std::max(farthestFromAgent, horizontalDistance(pos(*g), agent(*g).nextPosition()));
  }
  const float speed = horizontalDistance(pos(*g), from) / 3.f;
  EXPECT_NEAR(speed, c.speed, 0.2f * c.speed);
  // The agent is held on a short leash ahead of the body.
  EXPECT_LT(farthestFromAgent, 1.5f);

  scene.runSeconds(30.0);
  EXPECT_LT(horizontalDistance(pos(*g), goal), 1.5f);
}

INSTANTIATE_TEST_SUITE_P(Locomotion, NavigationGait,
                         ::testing::Values(GaitCase{"walk", false, 1.4f}, GaitCase{"run", true, 3.8f}),
                         [](const auto& info) { return std::string(info.param.what); });

// One moveGajo call on a walking body. Frames of at most 0.00001 s keep the
// velocity set beforehand, which puts the planned speed exactly on the
// thresholds (0.001 and 0.002 with the usual radius, and the radius 0.5);
// longer frames derive it from the planned displacement instead.
struct WalkSpeedCase {
  const char* what;
  float frameTime;     // s
  float setVelocity;   // forward m/s, held before the step
  float plannedSpeed;  // forward m/s planned this frame
  float goalAhead;     // m
  float animSpeed;     // expected animator speed
  bool walk;           // expected "walk"
  float velocity;      // expected forward velocity after the step
};

class NavigationWalkSpeed : public ::testing::TestWithParam<WalkSpeedCase> {};

TEST_P(NavigationWalkSpeed, PlannedSpeedSetsTheWalkingAnimationSpeed) {
  const WalkSpeedCase& c = GetParam();
  CrowdScene scene;
  const engine::Vec3 start{-20.f, 0.f, -18.f};
  Crowd::Gajo* g = spawnBody(scene, start, "Walker", kFacingPlusX);
  scene.runFrames(1);
  g->walker->setTarget(start + engine::Vec3(c.goalAhead, 0.f, 0.f));
  Navigation& n = nav(*g);
  n.startWalking();
  scene.world.frame(c.frameTime);
  ASSERT_FLOAT_EQ(engine::Time::deltaTime(), c.frameTime);
  ASSERT_TRUE(agent(*g).hasPath());
  ASSERT_EQ(n.locomotionMode, Mode::MODE_WALKING);

  // The agent plans plannedSpeed x frame time straight ahead, already smoothed.
  const engine::Vec2 planned(0.f, c.plannedSpeed * c.frameTime);
  n.smoothDeltaPosition = planned;
  n.velocity = engine::Vec2(0.f, c.setVelocity);
  agent(*g).setNextPosition(pos(*g) + g->transform().forward() * planned.y);
  g->anim->setSpeed(-1.f);
  g->anim->setBool("walk", !c.walk);
  n.moveGajo();

  EXPECT_FLOAT_EQ(g->anim->speed(), c.animSpeed);
  EXPECT_EQ(g->anim->getBool("walk"), c.walk);
  EXPECT_NEAR(n.velocity.y, c.velocity, 1e-3f * std::max(1.f, c.velocity));
  EXPECT_FLOAT_EQ(g->anim->getFloat("vely"), n.velocity.y);
  EXPECT_FLOAT_EQ(g->anim->getFloat("value_WalkingSpeed"), 1.f) << "the root-motion gate is left alone";
}

constexpr float kFrame = 1.f / 60.f;
constexpr float kStill = 0.00001f;

INSTANTIATE_TEST_SUITE_P(
    Locomotion, NavigationWalkSpeed,
    ::testing::Values(
        WalkSpeedCase{"below_minimum", kStill, 0.0005f, 0.f, 20.f, 0.05f, false, 0.0005f},
        WalkSpeedCase{"at_minimum", kStill, 0.001f, 0.f, 20.f, 0.1f, false, 0.001f},
        WalkSpeedCase{"between_minimum_and_twice", kStill, 0.0015f, 0.f, 20.f, 0.1f, true, 0.0015f},
        WalkSpeedCase{"at_twice_minimum", kStill, 0.002f, 0.f, 20.f, 0.15f, true, 0.002f},
        WalkSpeedCase{"below_radius", kStill, 0.3f, 0.f, 20.f, 0.15f, true, 0.3f},
        WalkSpeedCase{"at_radius", kStill, 0.5f, 0.f, 20.f, 1.f, true, 0.5f},
        WalkSpeedCase{"within_radius_of_goal", kStill, 0.3f, 0.f, 0.3f, 1.f, false, 0.3f},
        // A still frame keeps the held velocity whatever is planned; a frame
        // just longer, or a usual one, takes the planned speed.
        WalkSpeedCase{"still_frame_keeps_velocity", kStill, 1.f, 0.3f, 20.f, 1.f, true, 1.f},
        WalkSpeedCase{"short_frame_takes_planned", 0.00002f, 1.f, 0.3f, 20.f, 0.15f, true, 0.3f},
        WalkSpeedCase{"usual_frame_takes_planned", kFrame, 1.f, 0.3f, 20.f, 0.15f, true, 0.3f}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(NavigationRecovery, ABodyPushedOffTheMeshIsPutBackOnItsEdge) {
  CrowdScene scene;
  Crowd::Gajo* g = spawnBody(scene, {-5.f, 0.f, -18.f}, "Walker", kFacingPlusX);
  scene.runFrames(1);
  g->walker->setTarget({20.f, 0.f, -18.f});
  nav(*g).startWalking();
  scene.runSeconds(3.0);

  // Far past the ground's south side: no mesh within reach of the body. The
  // edge nearest the agent, which stayed on the mesh, is that side.
  const float x = pos(*g).x;
  g->transform().setPosition({x, 0.f, -28.f});
  scene.runFrames(6);
  engine::NavMeshHit hit;
  ASSERT_TRUE(engine::NavMesh::samplePosition(pos(*g), hit, 0.2f));
  ASSERT_TRUE(engine::NavMesh::findClosestEdge(pos(*g), hit));
  EXPECT_LT(hit.distance, 0.3f);
  EXPECT_NEAR(pos(*g).z, -24.5f, 0.5f);
  EXPECT_NEAR(pos(*g).x, x, 1.f);
  EXPECT_TRUE(nav(*g).inNavMesh);
  EXPECT_EQ(nav(*g).locomotionMode, Mode::MODE_WALKING);

  // And it walks on from there.
  scene.runSeconds(3.0);
  EXPECT_GT(pos(*g).x, x + 2.f);
}

// Root motion alone (the animator stepped by hand, no agent steering): a
// walk towards the mesh's edge stops on it, a slanted one slides along it.
struct EdgeCase {
  const char* what;
  engine::Vec3 start;
  engine::Vec3 facing;
  bool slides;  // along the edge (z), or stays where it met it
};

class NavigationEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(NavigationEdge, RootMotionPastTheMeshEdgeKeepsTheBodyOnIt) {
  const EdgeCase& c = GetParam();
  CrowdScene scene;
  Crowd::Gajo* g = spawnBody(scene, c.start, "Walker", engine::lookRotation(glm::normalize(c.facing)));
  scene.runFrames(1);
  nav(*g).startWalking();
  engine::Animator& anim = *g->anim;
  for (int frame = 0; frame < 4 * 60; ++frame) {  // 5.6 m of walk at 1.4 m/s
    anim.update(1.f / 60.f);
    ASSERT_LT(body_test::besideMesh(pos(*g)), 0.01f) << "frame " << frame << " x " << pos(*g).x;
    ASSERT_FALSE(body_test::insideBuilding(pos(*g))) << "frame " << frame;
  }
  // Where the mesh ends ahead along x: the building's hole or the ground's side.
  engine::NavMeshHit edge;
  ASSERT_TRUE(engine::NavMesh::raycast(c.start, c.start + engine::Vec3(c.facing.x * 10.f, 0.f, 0.f), edge));
  EXPECT_NEAR(pos(*g).x, edge.position.x, 0.05f) << "it walked up to the edge";
  if (c.slides)
    EXPECT_GT(pos(*g).z - c.start.z, 2.5f);
  else
    EXPECT_NEAR(pos(*g).z, c.start.z, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(
    Locomotion, NavigationEdge,
    ::testing::Values(EdgeCase{"into_the_building", {3.f, 0.f, 8.f}, {1.f, 0.f, 0.f}, false},
                      EdgeCase{"slanting_along_the_building", {3.f, 0.f, 6.f}, {1.f, 0.f, 1.f}, true},
                      EdgeCase{"off_the_ground", {-22.5f, 0.f, 0.f}, {-1.f, 0.f, 0.f}, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(NavigationRecovery, AStoppedBodyMovedOffTheMeshIsPutBackOnItsEdge) {
  CrowdScene scene;
  Crowd::Gajo* g = spawnBody(scene, {3.f, 0.f, 8.f}, "Walker", kFacingPlusX);
  scene.runFrames(1);
  nav(*g).stopMoving();
  scene.runFrames(1);
  const engine::Vec3 standing = pos(*g);
  scene.runFrames(30);
  EXPECT_EQ(pos(*g), standing) << "a stopped body on the mesh stays put";

  // Pushed back by a link's step, say: into the mesh's hole, then into the wall.
  for (float x : {4.9f, 5.4f}) {
    g->transform().setPosition({x, standing.y, 8.f});
    scene.runFrames(1);
    EXPECT_LT(body_test::besideMesh(pos(*g)), 0.01f) << x;
    EXPECT_NEAR(pos(*g).x, 4.5f, 0.1f) << x;
    EXPECT_NEAR(pos(*g).z, 8.f, 0.01f) << x;
    EXPECT_EQ(nav(*g).locomotionMode, Mode::MODE_STOPPED);
  }
}

struct RepeatCase {
  const char* what;
  bool fifthElsewhere;
  Mode expected;
};

class NavigationRepeatedRecovery : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(NavigationRepeatedRecovery, FiveIdenticalCorrectionsMarkTheCharacterOutside) {
  const RepeatCase& c = GetParam();
  CrowdScene scene;
  Crowd::Gajo* g = spawnBody(scene, {0.f, 0.f, -20.f}, "Walker");
  scene.runFrames(1);
  Navigation& n = nav(*g);
  n.locomotionMode = Mode::MODE_WALKING;
  n.indexListaCorrigidos = 0;
  for (int k = 0; k < 5; ++k) {
    if (k == 4 && c.fifthElsewhere) {
      ASSERT_TRUE(agent(*g).warp({-20.f, 0.f, 0.f}));
    }
    n.fixThoseOutsideNavmesh();
    EXPECT_EQ(n.indexListaCorrigidos, k + 1);
  }
  EXPECT_EQ(n.locomotionMode, c.expected);
  // The counter runs through six calls before it starts again.
  n.fixThoseOutsideNavmesh();
  EXPECT_EQ(n.indexListaCorrigidos, 0);
}

INSTANTIATE_TEST_SUITE_P(Recovery, NavigationRepeatedRecovery,
                         ::testing::Values(RepeatCase{"same_point", false, Mode::OUTSIDE_NAVMESH},
                                           RepeatCase{"fifth_elsewhere", true, Mode::MODE_WALKING}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(NavigationRecovery, NoMeshAtAllIsReportedOnceAndStopsOnlyThatCharacter) {
  crowd_test::SceneOptions options;
  options.navMesh = false;
  CrowdScene scene(options);
  engine::ScopedCapture log;
  Crowd::Gajo* g = spawnBody(scene, {0.f, 0.f, -20.f}, "Walker");
  scene.runFrames(1);
  nav(*g).startWalking();
  const std::int64_t before = engine::Time::frameCount();
  scene.runFrames(120);
  nav(*g).startWalking();  // asked again: stops again, says nothing new
  scene.runFrames(60);

  const char* message = "Please define a navmesh! / Place the population anchors on the soil";
  EXPECT_EQ(log->countText(message), 1u);
  EXPECT_TRUE(nav(*g).reportedNoNavMesh());
  EXPECT_EQ(nav(*g).locomotionMode, Mode::MODE_STOPPED);
  EXPECT_FALSE(g->anim->getBool("walk"));
  EXPECT_FALSE(engine::Application::quitRequested());
  EXPECT_EQ(engine::Time::frameCount() - before, 180);
}

TEST(NavigationRestart, ZeroTargetPlaysRestartOtherwiseThePathIsAskedAgain) {
  CrowdScene scene;
  Crowd::Gajo* still = spawnBody(scene, {-10.f, 0.f, -20.f}, "Still");
  Crowd::Gajo* going = spawnBody(scene, {10.f, 0.f, -20.f}, "Going");
  scene.runFrames(1);

  ASSERT_EQ(still->walker->target(), engine::Vec3(0.f));
  nav(*still).stopAndRestart();
  EXPECT_TRUE(agent(*still).isStopped());
  still->anim->update(0.f);
  EXPECT_TRUE(still->anim->getNextAnimatorStateInfo(0).isName("Base Layer.Restart"));

  const engine::Vec3 goal{10.f, 0.f, 10.f};
  going->walker->setTarget(goal);
  agent(*going).resetPath();
  agent(*going).setStopped(true);
  nav(*going).stopAndRestart();
  EXPECT_FALSE(agent(*going).isStopped());
  EXPECT_TRUE(agent(*going).hasPath());
  EXPECT_TRUE(going->anim->getBool("step_right"));
}

TEST(NavigationTurning, ASideStepIsNotFiredAgainWhileItsTurnPlaysItsFirstCycle) {
  CrowdScene scene;
  Crowd::Gajo* g = spawnBody(scene, {0.f, 0.f, -20.f}, "Walker");
  scene.runFrames(1);
  engine::Animator& anim = *g->anim;
  anim.play("turning-right", 0, 0.f);
  anim.update(0.2f);  // 0.4 of the turn
  nav(*g).stepRight();
  EXPECT_FALSE(anim.getBool("step_right"));
  nav(*g).stepLeft();  // another turn is always allowed
  EXPECT_TRUE(anim.getBool("step_left"));
  anim.resetTrigger("step_left");

  anim.update(0.32f);  // past one full play, leaving the state
  ASSERT_TRUE(anim.getCurrentAnimatorStateInfo(0).isName("turning-right"));
  nav(*g).stepRight();
  EXPECT_TRUE(anim.getBool("step_right"));

  // The side follows the cross product: a point on the right steps right.
  anim.resetTrigger("step_right");
  nav(*g).makeOneRotationStep(g->transform().right());
  EXPECT_TRUE(anim.getBool("step_right"));
  nav(*g).makeOneRotationStep(-g->transform().right());
  EXPECT_TRUE(anim.getBool("step_left"));
}

TEST(NavigationAnimatorHelpers, ResetParametersRestoresDefaultsButLeavesTriggers) {
  CrowdScene scene;
  Crowd::Gajo* g = spawnBody(scene, {0.f, 0.f, -20.f}, "Walker");
  engine::Animator& anim = *g->anim;
  EXPECT_TRUE(Navigation::ContainsParam(anim, "step_right"));
  EXPECT_FALSE(Navigation::ContainsParam(anim, "Num_Mercadeiro"));

  anim.setBool("walk", true);
  anim.setFloat("value_WalkingSpeed", 0.f);
  anim.setInteger("action", 7);
  anim.setTrigger("step_left");
  Navigation::ResetParameters(anim);
  EXPECT_FALSE(anim.getBool("walk"));
  EXPECT_FLOAT_EQ(anim.getFloat("value_WalkingSpeed"), 1.f);
  EXPECT_EQ(anim.getInteger("action"), 0);
  EXPECT_TRUE(anim.getBool("step_left"));
}

}  // namespace
