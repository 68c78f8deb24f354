// The walker: the tour of goal points drawn from the factory's anchors, the
// death place, the target on the navigation agent, and a body walking its tour.
#include <gtest/gtest.h>

#include <vector>

#include "crowd/population/citizen_factory.h"
#include "crowd/population/gajo_citizen.h"
#include "platform/log/log.h"
#include "walker_fixture.h"

namespace {

using body_test::pos;
using body_test::spawnBody;
using Crowd::CitizenFactory;
using crowd_test::CrowdScene;
using crowd_test::SceneOptions;

SceneOptions withAnchors(std::vector<engine::Vec3> anchors) {
  SceneOptions s;
  s.anchorPositions = std::move(anchors);
  return s;
}

TEST(WalkerGoalPoints, OneAnchorIsStartDeathPlaceAndEveryNextPoint) {
  const engine::Vec3 only{-12.f, 0.f, -12.f};
  CrowdScene scene(withAnchors({only}));
  CitizenFactory::anchors_Production = scene.anchors;
  Crowd::Gajo* g = spawnBody(scene, {0.f, 0.f, 0.f}, "Walker");
  Crowd::WalkerAI& w = *g->walker;
  w.initializeGoalPoints();
  ASSERT_EQ(w.goalPoints.size(), 1u);
  EXPECT_EQ(w.currentGoalPoint, 0);
  EXPECT_EQ(w.preferedPosition, only);
  EXPECT_EQ(w.cemiterio, only);
  for (int k = 0; k < 3; ++k) {
    w.getNextGoalPoint();
    EXPECT_EQ(w.currentGoalPoint, 0);
    EXPECT_EQ(w.preferedPosition, only);
  }
}

TEST(WalkerGoalPoints, TourFollowsAnchorOrderAndWrapsAround) {
  CrowdScene scene;
  CitizenFactory::anchors_Production = scene.anchors;
  Crowd::WalkerAI& w = *spawnBody(scene, {0.f, 0.f, 0.f}, "Walker")->walker;
  w.initializeGoalPoints();
  ASSERT_EQ(w.goalPoints.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(w.goalPoints[k], scene.anchors[k]->transform().position());
  w.currentGoalPoint = 2;
  w.getNextGoalPoint();
  EXPECT_EQ(w.currentGoalPoint, 0);
  EXPECT_EQ(w.preferedPosition, w.goalPoints[0]);
  w.getNextGoalPoint();
  EXPECT_EQ(w.currentGoalPoint, 1);

  // A second fill appends: the tour is not emptied first.
  w.initializeGoalPoints();
  EXPECT_EQ(w.goalPoints.size(), 6u);
}

TEST(WalkerGoalPoints, StartAndDeathPlaceAreDrawnIndependently) {
  CrowdScene scene;
  CitizenFactory::anchors_Production = scene.anchors;
  Crowd::WalkerAI& w = *spawnBody(scene, {0.f, 0.f, 0.f}, "Walker")->walker;
  engine::Random::seed(77);
  int same = 0;
  const int draws = 600;
  std::vector<int> starts(3, 0);
  for (int k = 0; k < draws; ++k) {
    w.goalPoints.clear();
    w.initializeGoalPoints();
    starts[static_cast<std::size_t>(w.currentGoalPoint)] += 1;
    if (w.cemiterio == w.preferedPosition) ++same;
  }
  // Independent draws over three anchors coincide a third of the time.
  EXPECT_NEAR(same / static_cast<double>(draws), 1.0 / 3.0, 0.06);
  for (int n : starts) EXPECT_NEAR(n / static_cast<double>(draws), 1.0 / 3.0, 0.06);
}

TEST(WalkerGoalPoints, MissingAnchorsAreReportedAndLeaveTheWalkerAsItWas) {
  CrowdScene scene;
  Crowd::WalkerAI& w = *spawnBody(scene, {0.f, 0.f, 0.f}, "Walker")->walker;
  engine::ScopedCapture log;

  CitizenFactory::anchors_Production.clear();
  w.initializeGoalPoints();
  EXPECT_TRUE(w.goalPoints.empty());
  EXPECT_EQ(w.preferedPosition, engine::Vec3(0.f));
  EXPECT_EQ(log->count(engine::LogLevel::Error), 1u);
  w.getNextGoalPoint();
  EXPECT_TRUE(log->contains("Nao tem goal points!!! "));
  EXPECT_EQ(w.preferedPosition, engine::Vec3(0.f));

  // Every draw lands on the one anchor left standing; the death place is a
  // destroyed one, so it is reported and the previous value kept.
  engine::GameObject* gone = scene.anchors[1].get();
  CitizenFactory::anchors_Production = {scene.anchors[0], engine::Ref<engine::GameObject>(gone)};
  scene.world.destroy(gone);
  scene.runFrames(1);
  w.cemiterio = {1.f, 2.f, 3.f};
  engine::Random::seed(3);
  int reported = 0;
  for (int k = 0; k < 40; ++k) {
    const std::size_t before = log->countText("WalkerAI - initialize Goal Points - Cemitery is null");
    w.initializeGoalPoints();
    EXPECT_EQ(w.preferedPosition, scene.anchors[0]->transform().position());
    if (log->countText("WalkerAI - initialize Goal Points - Cemitery is null") > before) {
      ++reported;
      EXPECT_EQ(w.cemiterio, engine::Vec3(1.f, 2.f, 3.f));
    } else {
      EXPECT_EQ(w.cemiterio, scene.anchors[0]->transform().position());
      w.cemiterio = {1.f, 2.f, 3.f};
    }
  }
  EXPECT_GT(reported, 0);
  EXPECT_LT(reported, 40);
}

TEST(WalkerTarget, WritesGoToTheAgentOnlyWhileItIsEnabled) {
  CrowdScene scene;
  Crowd::Gajo* g = spawnBody(scene, {0.f, 0.f, 0.f}, "Walker");
  scene.runFrames(1);
  Crowd::WalkerAI& w = *g->walker;
  const engine::Vec3 goal{-10.f, 0.f, 5.f};
  w.setTarget(goal);
  EXPECT_LT(body_test::horizontalDistance(w.target(), goal), 0.05f);

  body_test::agent(*g).setEnabled(false);
  w.setTarget({10.f, 0.f, -5.f});
  body_test::agent(*g).setEnabled(true);
  EXPECT_LT(body_test::horizontalDistance(w.target(), goal), 0.05f);
}

TEST(WalkerStuckCheck, ACitizenThatHasNotMovedSinceTheLastCheckPlansItsPathAgain) {
  CrowdScene scene;
  CitizenFactory::anchors_Production = scene.anchors;
  Crowd::GajoCitizen* c = scene.spawnCitizen({-10.f, 0.f, -18.f});
  scene.runFrames(1);
  Crowd::WalkerAI& w = *c->walker;
  engine::NavMeshAgent& a = *w.Navigation()->agent();
  w.setTarget({10.f, 0.f, -18.f});
  w.Navigation()->startWalking();

  struct Case {
    const char* what;
    engine::Vec3 moveBetweenChecks;
    bool replanned;
  };
  for (const Case& k : {Case{"stuck", {0.f, 0.f, 0.f}, true}, Case{"moving", {0.5f, 0.f, 0.f}, false}}) {
    SCOPED_TRACE(k.what);
    w.checkIfIsInSamePlaceForTooLong();
    c->transform().setPosition(c->transform().position() + k.moveBetweenChecks);
    a.resetPath();
    w.checkIfIsInSamePlaceForTooLong();
    EXPECT_EQ(a.hasPath(), k.replanned);
    w.setTarget({10.f, 0.f, -18.f});
  }
  EXPECT_TRUE(w.isInvoking(Crowd::WalkerAI::kStuckCheck));
}

// An agent that has come loose from its body (over a metre or two away, the
// body wedged where the agent cannot be drawn back to it) is put back under a
// zombie's body, which has no decision cycle to give it a fresh start; a
// living walker's is left to its mind.
TEST(WalkerStuckCheck, AZombiesAgentAdriftFromItsBodyIsPutBackUnderIt) {
  for (const bool zombie : {true, false}) {
    SCOPED_TRACE(zombie ? "zombie" : "alive");
    CrowdScene scene;
    scene.configureFactory(0);
    Crowd::GajoCitizen* c = scene.spawnCitizen({-10.f, 0.f, -18.f});
    scene.runFrames(1);
    Crowd::WalkerAI& w = *c->walker;
    engine::NavMeshAgent& a = *w.Navigation()->agent();
    if (zombie)
      c->turnToZombie();
    else
      w.setTarget({10.f, 0.f, -18.f});
    w.Navigation()->startWalking();
    const engine::Vec3 goal = a.destination();
    w.checkIfIsInSamePlaceForTooLong();
    const engine::Vec3 body = c->transform().position();
    ASSERT_TRUE(a.warp(body + engine::Vec3{0.f, 0.f, 6.f}));  // the path goes with it
    w.checkIfIsInSamePlaceForTooLong();
    EXPECT_EQ(engine::distance(a.nextPosition(), body) < 0.5f, zombie);
    EXPECT_EQ(a.hasPath(), true);  // the body stood still: re-planned either way
    EXPECT_EQ(a.destination(), goal);
  }
}

// A zombie that has walked longer than its walk to the cemetery takes and
// makes no headway along its path (turning on the spot in a knot of
// characters) follows its agent through without its own side-steps until
// its checks see headway again. One still within its walk's time, and a
// living walker, keep their side-steps.
TEST(WalkerStuckCheck, ALateZombieMakingNoHeadwayPushesThroughUntilItMakesSomeAgain) {
  struct Case {
    const char* what;
    bool zombie;
    double held;  // s standing before the checks; its walk takes about 15 s
    bool pushes;
  };
  for (const Case& k : {Case{"late zombie", true, 20.0, true}, Case{"zombie in time", true, 5.0, false},
                        Case{"alive", false, 20.0, false}}) {
    SCOPED_TRACE(k.what);
    crowd_test::SceneOptions options;
    options.halfSize = 150.f;
    options.anchorPositions = {{-140.f, 0.f, -140.f}};
    CrowdScene scene(options);
    scene.configureFactory(0);
    // 269 m from its cemetery: about 19 m beyond the death radius.
    Crowd::GajoCitizen* c = scene.spawnCitizen({40.f, 0.f, 60.f});
    scene.runFrames(1);
    Crowd::WalkerAI& w = *c->walker;
    Crowd::Navigation& nav = *w.Navigation();
    if (k.zombie)
      c->turnToZombie();
    else
      w.setTarget({-140.f, 0.f, -140.f});
    nav.startWalking();
    w.checkIfIsInSamePlaceForTooLong();
    w.checkIfIsInSamePlaceForTooLong();
    nav.stopMoving();
    nav.podeAndar = false;  // stands until started again
    scene.runSeconds(k.held);
    nav.startWalking();
    for (int i = 0; i < 4; ++i) w.checkIfIsInSamePlaceForTooLong();  // not a step nearer
    EXPECT_EQ(nav.pushingThrough(), k.pushes);
    EXPECT_EQ(nav.agent()->obstacleAvoidanceType() == engine::ObstacleAvoidanceType::None, k.pushes);
    if (!k.pushes) continue;
    scene.runSeconds(13.0);  // three check periods of walking: metres nearer
    EXPECT_FALSE(nav.pushingThrough());
    EXPECT_EQ(nav.agent()->obstacleAvoidanceType(), engine::ObstacleAvoidanceType::HighQuality);
    EXPECT_EQ(c->iEstado, Crowd::GajoCitizen::GajoState::ZOMBIE)
        << "the walk was meant to stay short of the cemetery";
  }
}

TEST(WalkerTour, ABodyWalksItsGoalPointsInOrder) {
  CrowdScene scene;
  CitizenFactory::anchors_Production = scene.anchors;
  Crowd::Gajo* g = spawnBody(scene, {0.f, 0.f, -12.f}, "Walker");
  Crowd::WalkerAI& w = *g->walker;
  w.initializeGoalPoints();
  scene.runFrames(1);
  w.setTarget(w.preferedPosition);
  w.Navigation()->startWalking();

  // Like wandering: near the current goal point, go on to the next one.
  std::vector<int> reached;
  for (int frame = 0; frame < 60 * 120 && reached.size() < 4; ++frame) {
    scene.runFrames(1);
    if (body_test::horizontalDistance(pos(*g), w.preferedPosition) < 2.f) {
      reached.push_back(w.currentGoalPoint);
      w.getNextGoalPoint();
      w.setTarget(w.preferedPosition);
      w.Navigation()->startWalking();
    }
    ASSERT_LT(body_test::heightAboveMesh(pos(*g)), 0.3f) << "frame " << frame;
  }
  ASSERT_EQ(reached.size(), 4u);
  for (std::size_t k = 1; k < reached.size(); ++k) EXPECT_EQ(reached[k], (reached[k - 1] + 1) % 3);
}

}  // namespace
