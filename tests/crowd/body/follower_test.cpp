// Followers: a child runs about in front of its parent, an adult companion
// walks at its side; both keep with a parent walking across the scene, and
// keep to the walkable mesh beside a building.
#include <gtest/gtest.h>

#include <string>

#include "crowd/body/gajo_follower.h"
#include "crowd/population/gajo_citizen.h"
#include "platform/loop/time.h"
#include "walker_fixture.h"

namespace {

using body_test::agent;
using body_test::horizontalDistance;
using body_test::nav;
using body_test::pos;
using body_test::spawnBody;
using Crowd::GajoFollower;
using Mode = GajoFollower::WalkingMode;
using crowd_test::CrowdScene;

GajoFollower* spawnFollower(CrowdScene& scene, Crowd::Gajo& parent, Mode mode, const engine::Vec3& at) {
  engine::GameObject* g = scene.world.instantiate(*scene.childTemplate, at, engine::identityRotation());
  auto* f = g->addComponent<GajoFollower>();
  f->init(&parent, mode);
  return f;
}

class FollowerKeepsUp : public ::testing::TestWithParam<Mode> {};

TEST_P(FollowerKeepsUp, StaysWithAParentWalkingAcrossTheScene) {
  CrowdScene scene;
  engine::Random::seed(11);
  Crowd::Gajo* parent =
      spawnBody(scene, {-20.f, 0.f, -18.f}, "Parent", engine::lookRotation({1.f, 0.f, 0.f}));
  // Beside the parent and a little behind, so the follower does not stand in
  // the parent's way (a child ahead waits for its parent to come by).
  GajoFollower* f = spawnFollower(scene, *parent, GetParam(), pos(*parent) + engine::Vec3(-1.f, 0.f, 1.f));
  ASSERT_TRUE(f->isReady);
  EXPECT_FLOAT_EQ(f->runningDistance, 2.f);
  EXPECT_FLOAT_EQ(f->threeQuarterRunningDistance, 1.5f);
  EXPECT_FLOAT_EQ(f->halfRunningDistance, 1.f);
  scene.runFrames(1);
  parent->walker->setTarget({20.f, 0.f, -18.f});
  nav(*parent).startWalking();

  const engine::Vec3 start = pos(*f);
  float farthest = 0.f;
  for (int frame = 0; frame < 20 * 60; ++frame) {
    scene.runFrames(1);
    if (frame > 120) farthest = std::max(farthest, horizontalDistance(pos(*f), pos(*parent)));
    ASSERT_LT(body_test::heightAboveMesh(pos(*f)), 0.25f) << "frame " << frame;
  }
  EXPECT_GT(horizontalDistance(pos(*parent), {-20.f, 0.f, -18.f}), 10.f);  // the parent got somewhere
  EXPECT_GT(horizontalDistance(pos(*f), start), 8.f);
  EXPECT_LT(farthest, 6.f);
}

INSTANTIATE_TEST_SUITE_P(Modes, FollowerKeepsUp, ::testing::Values(Mode::CHILD, Mode::ADULT),
                         [](const auto& info) {
                           return std::string(info.param == Mode::CHILD ? "child" : "adult");
                         });

// Along the building's west wall, a follower placed beside its parent in the
// mesh's hole by the wall stands on the mesh from its first frame and keeps
// to it, however it steers.
class FollowerBesideAWall : public ::testing::TestWithParam<Mode> {};

TEST_P(FollowerBesideAWall, AppearsOnTheMeshAndNeverEntersTheBuilding) {
  CrowdScene scene;
  engine::Random::seed(7);
  Crowd::Gajo* parent = spawnBody(scene, {3.5f, 0.f, 7.f}, "Parent", engine::lookRotation({0.f, 0.f, 1.f}));
  GajoFollower* f = spawnFollower(scene, *parent, GetParam(), {4.8f, 0.f, 6.f});
  EXPECT_LT(body_test::besideMesh(pos(*f)), 0.01f) << "x " << pos(*f).x;
  const engine::Vec3 start = pos(*f);
  scene.runFrames(1);
  parent->walker->setTarget({3.5f, 0.f, 20.f});
  nav(*parent).startWalking();
  for (int frame = 0; frame < 10 * 60; ++frame) {
    scene.runFrames(1);
    ASSERT_LT(body_test::besideMesh(pos(*f)), 0.01f)
        << "frame " << frame << " at " << pos(*f).x << "," << pos(*f).z;
    ASSERT_FALSE(body_test::insideBuilding(pos(*f))) << "frame " << frame;
  }
  EXPECT_GT(horizontalDistance(pos(*f), start), 3.f) << "it came along";
}

INSTANTIATE_TEST_SUITE_P(Modes, FollowerBesideAWall, ::testing::Values(Mode::CHILD, Mode::ADULT),
                         [](const auto& info) {
                           return std::string(info.param == Mode::CHILD ? "child" : "adult");
                         });

// One steering step, with the parent at the origin facing +z towards its goal.
class FollowerStep : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Random::seed(4);
    parent = spawnBody(scene, {0.f, 0.f, -10.f}, "Parent");
    scene.runFrames(1);
    parent->walker->setTarget({0.f, 0.f, 15.f});
  }
  GajoFollower* follower(Mode mode, const engine::Vec3& offset) {
    GajoFollower* f = spawnFollower(scene, *parent, mode, pos(*parent) + offset);
    scene.runFrames(1);
    f->transform().setPosition(pos(*parent) + offset);
    f->podeAndar = true;
    return f;
  }
  float parentSpeed() { return agent(*parent).speed(); }

  CrowdScene scene;
  Crowd::Gajo* parent = nullptr;
};

TEST_F(FollowerStep, AnAdultCompanionMatchesItsPaceToWhereItIs) {
  struct Case {
    const char* what;
    engine::Vec3 offset;  // from the parent
    float speed;          // the follower agent's speed afterwards; < 0: parent speed times -value
    float offsetLength;   // |velocity|, < 0 to skip
  };
  const Case cases[] = {
      {"level at 3.5 radii", {1.75f, 0.f, 0.f}, 3.f, 1.5f},
      {"level at 2.5 radii", {1.25f, 0.f, 0.f}, 2.f, 1.f},
      {"far behind", {0.f, 0.f, -2.5f}, -3.f, 0.f},
      {"just ahead", {0.3f, 0.f, 0.6f}, -0.1f, -1.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GajoFollower* f = follower(Mode::ADULT, c.offset);
    const float top = parentSpeed();
    f->update();
    const float want = c.speed >= 0.f ? c.speed : -c.speed * top;
    EXPECT_NEAR(agent(*f).speed(), want, 1e-4f);
    if (c.offsetLength >= 0.f) {
      EXPECT_NEAR(glm::length(f->velocity), c.offsetLength, 1e-3f);
    }
    EXPECT_NEAR(f->distanceToPai, glm::length(c.offset), 1e-3f);
    scene.world.destroy(&f->gameObject());
    scene.runFrames(1);
  }
}

TEST_F(FollowerStep, AChildAheadWaitsAndTurnsSlowlyTowardsItsParent) {
  GajoFollower* f = follower(Mode::CHILD, {2.f, 0.f, 3.f});
  f->transform().setForward({1.f, 0.f, 0.f});
  const engine::Vec3 before = f->transform().forward();
  f->update();
  EXPECT_EQ(agent(*f).velocity(), engine::Vec3(0.f));
  const float turned = glm::radians(engine::angleDegrees(before, f->transform().forward()));
  EXPECT_GT(turned, 0.f);
  EXPECT_NEAR(turned, f->step, 1e-4f);
  EXPECT_NEAR(f->step, 0.05f * engine::Time::deltaTime(), 1e-7f);
}

TEST_F(FollowerStep, AChildFarBehindRunsAndPullsItsParentBack) {
  GajoFollower* f = follower(Mode::CHILD, {0.f, 0.f, -3.f});
  const float top = parentSpeed();
  f->update();
  EXPECT_NEAR(agent(*f).speed(), 2.f * top, 1e-4f);
  const engine::Vec3 pull = agent(*parent).velocity();
  EXPECT_NEAR(glm::length(pull), 1.f, 1e-3f);
  EXPECT_GT(glm::dot(pull, engine::Vec3(0.f, 0.f, -1.f)), 0.99f);
  EXPECT_TRUE(f->anim->getBool("run"));
  EXPECT_FALSE(f->anim->getBool("walk"));
}

TEST_F(FollowerStep, TheChildsSideTargetIsDrawnAfreshEachFrame) {
  GajoFollower* f = follower(Mode::CHILD, {0.f, 0.f, -1.5f});
  int right = 0;
  const int frames = 200;
  for (int k = 0; k < frames; ++k) {
    f->update();
    if (agent(*f).destination().x > pos(*parent).x) ++right;
  }
  EXPECT_GT(right, frames / 4);
  EXPECT_LT(right, 3 * frames / 4);
}

TEST_F(FollowerStep, StopsSteeringOnceItsParentIsGone) {
  GajoFollower* f = follower(Mode::ADULT, {1.f, 0.f, 0.f});
  scene.runFrames(5);
  scene.world.destroy(&parent->gameObject());
  scene.runFrames(2);
  const engine::Vec3 dest = agent(*f).destination();
  scene.runFrames(30);
  EXPECT_EQ(agent(*f).destination(), dest);
}

// A zombie has no decision cycle to undo a tug: a child held up far behind
// it would pull it back on every frame, and it would never reach its
// cemetery. The child runs after it and leaves its agent alone.
TEST(FollowerOfAZombie, AChildFarBehindDoesNotPullItBack) {
  crowd_test::SceneOptions o;
  o.halfSize = 150.f;
  o.building = false;
  o.anchorPositions = {{-140.f, 0.f, 0.f}};
  CrowdScene scene(o);
  scene.configureFactory(0);
  engine::Random::seed(3);
  // 264 m from its cemetery: 14 m to walk past the death radius, 11 s at walking pace.
  Crowd::GajoCitizen* c = scene.spawnCitizen({124.f, 0.f, 0.f});
  GajoFollower* f = spawnFollower(scene, *c, Mode::CHILD, {140.f, 0.f, 0.f});
  scene.runFrames(1);
  c->turnToZombie();
  bool reborn = false;
  for (int frame = 0; frame < 60 * 60 && !reborn; ++frame) {
    f->transform().setPosition({140.f, 0.f, 0.f});  // held up 16 m behind
    scene.runFrames(1);
    reborn = c->iEstado == Crowd::GajoCitizen::GajoState::VIVO;
  }
  EXPECT_TRUE(reborn) << "the zombie stands at x " << c->transform().position().x;
}

}  // namespace
