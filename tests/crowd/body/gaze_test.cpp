// Gaze: two citizens in a link turn to face each other with turning steps
// played faster the farther they are from facing, then hold the facing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "crowd/body/interaction_handler.h"
#include "crowd/body/look_at.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/population/gajo_citizen.h"
#include "platform/physics/rigidbody.h"
#include "walker_fixture.h"

namespace {

using Crowd::GajoCitizen;
using Crowd::LookAt;
using crowd_test::CrowdScene;

LookAt& gaze(GajoCitizen& c) { return *c.gameObject().getComponent<LookAt>(); }

float facing(const GajoCitizen& me, const GajoCitizen& other) {
  engine::Vec3 to = other.transform().position() - me.transform().position();
  to.y = 0.f;
  return glm::dot(me.transform().forward(), glm::normalize(to));
}

// Two citizens, `apart` metres apart along x, each turned by the given yaw
// (degrees) away from facing the other.
struct Pair {
  explicit Pair(CrowdScene& scene, float apart = 1.2f, float yawA = 0.f, float yawB = 0.f) {
    a = scene.spawnCitizen({0.f, 0.f, -15.f});
    b = scene.spawnCitizen({apart, 0.f, -15.f});
    scene.runFrames(1);
    // Each wants to be where it stands, so neither is still walking off
    // when the test turns them.
    for (GajoCitizen* c : {a, b}) c->walker->setTarget(c->transform().position());
    scene.runFrames(30);
    place(apart, yawA, yawB);
  }
  void place(float apart, float yawA, float yawB) {
    a->transform().setPositionAndRotation({0.f, 0.f, -15.f}, engine::angleAxisDegrees(yawA, engine::kUp) *
                                                                 engine::lookRotation({1.f, 0.f, 0.f}));
    b->transform().setPositionAndRotation({apart, 0.f, -15.f}, engine::angleAxisDegrees(yawB, engine::kUp) *
                                                                   engine::lookRotation({-1.f, 0.f, 0.f}));
  }
  // The link as the handler leaves it, without its timers.
  void link() {
    for (auto [me, other] : {std::pair{a, b}, std::pair{b, a}}) {
      Crowd::InteractionHandler& h = *me->behavior->Interacao();
      h.interactingPartner(other);
      h.isInteracting = true;
      me->anim->setBool("frente_a_frente", false);
    }
  }
  GajoCitizen* a = nullptr;
  GajoCitizen* b = nullptr;
};

TEST(GazeLink, APairBackToBackTurnsFaceToFace) {
  CrowdScene scene;
  Pair pair(scene, 1.2f, 180.f, 180.f);
  ASSERT_LT(facing(*pair.a, *pair.b), -0.99f);
  // A long link: the dispatchers hold it well past the turn.
  pair.a->startInteraction(pair.b, 30.f);
  ASSERT_TRUE(pair.a->behavior->Interacao()->isInteracting);

  scene.runSeconds(6.0);
  for (GajoCitizen* c : {pair.a, pair.b}) {
    EXPECT_TRUE(c->anim->getBool("frente_a_frente"));
    EXPECT_FALSE(gaze(*c).isRotating);
  }
  EXPECT_GT(facing(*pair.a, *pair.b), 0.999f);
  EXPECT_GT(facing(*pair.b, *pair.a), 0.999f);
  // Only the vertical position is frozen.
  const auto* body = pair.a->gameObject().getComponent<engine::Rigidbody>();
  EXPECT_EQ(body->constraints, engine::RigidbodyConstraints::FreezePositionY);
}

struct OrientationCase {
  const char* what;
  float apart;
  float yawA;
  float playSpeed;
  bool rotating;
};

class GazeOrientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(GazeOrientation, TurningSpeedFollowsHowFarThePairIsFromFacing) {
  const OrientationCase& c = GetParam();
  CrowdScene scene;
  Pair pair(scene, c.apart, c.yawA, 0.f);
  pair.link();
  LookAt& g = gaze(*pair.a);
  g.determinesOrientation();
  EXPECT_FLOAT_EQ(pair.a->anim->speed(), c.playSpeed);
  EXPECT_EQ(g.isRotating, c.rotating);
  EXPECT_EQ(pair.a->anim->getBool("frente_a_frente"), !c.rotating);
  if (c.yawA == 180.f) {
    EXPECT_GT(g.dotOrientacoes, 0.f);
  }

  // Once face to face, every later call stays there, whatever the measure.
  pair.a->anim->setBool("frente_a_frente", true);
  pair.place(c.apart, 180.f, 0.f);
  g.determinesOrientation();
  EXPECT_FLOAT_EQ(pair.a->anim->speed(), 1.f);
  EXPECT_FALSE(g.isRotating);
}

INSTANTIATE_TEST_SUITE_P(Measure, GazeOrientation,
                         ::testing::Values(OrientationCase{"partner_behind", 1.2f, 180.f, 2.5f, true},
                                           OrientationCase{"square_at_1_2", 1.2f, 0.f, 1.f, false},
                                           OrientationCase{"square_at_1_002", 1.002f, 0.f, 1.f, false},
                                           OrientationCase{"square_at_0_95", 0.95f, 0.f, 1.05f, true},
                                           OrientationCase{"square_at_0_9", 0.9f, 0.f, 1.25f, true},
                                           OrientationCase{"side_on", 1.2f, 90.f, 1.25f, true}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(GazeSnap, APartnerStraightAboveOrBelowLeavesTheRotationAlone) {
  CrowdScene scene;
  Pair pair(scene);
  pair.link();
  pair.b->transform().setPosition(pair.a->transform().position() + engine::Vec3(0.f, 0.5f, 0.f));
  pair.a->anim->setBool("frente_a_frente", true);
  const engine::Quat before = pair.a->transform().rotation();
  gaze(*pair.a).snapToInteractor(-1.f);
  EXPECT_EQ(gaze(*pair.a).targetDir, engine::Vec3(0.f));
  EXPECT_EQ(pair.a->transform().rotation(), before);
}

TEST(GazeSnap, FaceToFaceAlignsSlowlyWithinTheBandAndSnapsOutsideIt) {
  CrowdScene scene;
  Pair pair(scene, 1.2f, 10.f, 0.f);
  pair.link();
  pair.a->anim->setBool("frente_a_frente", true);
  LookAt& g = gaze(*pair.a);
  auto heading = [&] {
    const engine::Vec3 f = pair.a->transform().forward();
    return glm::degrees(std::atan2(f.x, f.z));
  };
  const float before = heading();
  g.snapToInteractor(0.f);  // within the band: at most 0.5 degrees per second
  const float step = std::abs(heading() - before);
  EXPECT_GT(step, 0.f);
  EXPECT_LE(step, 0.5f * engine::Time::deltaTime() + 1e-3f);

  g.snapToInteractor(-1.2f);  // outside it: straight at the partner
  EXPECT_GT(facing(*pair.a, *pair.b), 0.9999f);
}

}  // namespace
