// Agents: paths, the simulated position, position and rotation updates,
// stopping, and agents that are not on the mesh.
#include <cmath>

#include "nav_fixture.h"

using namespace engine;
using engine::testing::isInfinite;
using engine::testing::NavScene;

namespace {

// Exercises single agents on the standard block, whose mesh has a 21 m square hole round the
// building. SetUp builds the mesh, each test places an agent, changes its settings or destination,
// and advances the world in frames of 1/60 s. Two positions are compared throughout: the simulated
// one from nextPosition() and the body's transform, which follows it only while position updates
// are on. Many expectations are read before a frame runs, which pins down what takes effect at
// once and what waits for the simulation.
class NavAgent : public NavScene {
 protected:
  void SetUp() override {
    NavScene::SetUp();
    block();
    ASSERT_TRUE(NavMesh::build());
  }
  // Runs until the agent is within `near` of its destination, at most `seconds`.
  int walk(NavMeshAgent* a, float seconds, float near = 0.2f) {
    // The result is the number of frames run, so callers test for arrival by comparing it with the
    // cap: walk(a, 20.f) below 1200 means it got there in time. Distance is measured to the
    // destination rather than the path's end, so a path that stops short runs to the cap.
    int n = 0;
    for (; n < seconds * 60 && distance(a->nextPosition(), a->destination()) > near; ++n) frames(1);
    return n;
  }
};

}  // namespace

TEST_F(NavAgent, WalksThePavementRoundTheBuildingToItsDestination) {
  // Start and goal face each other across the building, so the straight line of 40 m is blocked
  // and both ways round are equally long.
  NavMeshAgent* a = agent({-20.f, 0.f, 0.f});
  ASSERT_TRUE(a->isOnNavMesh());
  const Vec3 goal(20.f, 0.f, 0.f);
  ASSERT_TRUE(a->setDestination(goal));
  EXPECT_TRUE(a->hasPath());
  EXPECT_FALSE(a->pathPending());
  EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::Complete);
  // The first steering target is a corner of the hole, not the goal behind it.
  const Vec3 corner = a->steeringTarget();
  // Absolute values, since either side of the building is a valid choice. The hole's corner is at
  // 10 m half width plus 0.5 m of erosion.
  EXPECT_NEAR(std::abs(corner.x), 10.5f, 0.5f);
  EXPECT_NEAR(std::abs(corner.z), 10.5f, 0.5f);
  NavMeshPath path;
  // A second, independent route from the mesh query; its summed corner distances must agree with
  // what the agent reports.
  ASSERT_TRUE(NavMesh::calculatePath(a->nextPosition(), goal, kAllAreas, path));
  float length = 0.f;
  for (std::size_t i = 1; i < path.corners.size(); ++i)
    length += distance(path.corners[i - 1], path.corners[i]);
  EXPECT_NEAR(a->remainingDistance(), length, 0.5f);

  Vec3 last = a->transform().position();
  float travelled = 0.f;
  for (int i = 0; i < 30 * 60 && distance(a->transform().position(), goal) > 0.3f; ++i) {
    frames(1);
    const Vec3 p = a->transform().position();
    travelled += distance(p, last);
    last = p;
    // The mesh ends about 10.5 m from the centre; the check fires at 10.2 m, which leaves room for
    // edges snapping to the grid.
    ASSERT_FALSE(insideBuilding(p, 0.2f)) << "frame " << i << " at " << p.x << ", " << p.z;
  }
  EXPECT_LT(distance(a->transform().position(), goal), 0.3f);
  // Two legs of about 14.2 m to the corners plus 21 m along the side make roughly 49 m, so a total
  // above 45 m shows that it went round.
  EXPECT_GT(travelled, 45.f);
  EXPECT_LT(a->remainingDistance(), 0.3f);
}

TEST_F(NavAgent, SettingNextPositionMovesItAlongTheMeshOnly) {
  NavMeshAgent* a = agent({0.f, 0.f, -13.f});
  // With the body detached, the last check can tell a move of the simulated position from a move
  // of the object.
  a->setUpdatePosition(false);
  a->setNextPosition({3.f, 0.f, -13.f});
  EXPECT_NEAR(a->nextPosition().x, 3.f, 1e-3f);
  EXPECT_NEAR(a->nextPosition().z, -13.f, 1e-3f);

  // The move slides to the mesh boundary: x stays at 3 and z stops at the hole's edge near -10.5.
  a->setNextPosition({3.f, 0.f, 0.f});  // into the building
  const Vec3 p = a->nextPosition();
  EXPECT_NEAR(p.x, 3.f, 0.3f);
  EXPECT_NEAR(p.z, -10.5f, 0.3f);
  EXPECT_TRUE(NavMesh::isOnNavMesh(p));
  EXPECT_TRUE(a->isOnNavMesh());
  frames(5);
  EXPECT_FALSE(insideBuilding(a->nextPosition(), 0.2f));
  EXPECT_EQ(a->transform().position(), Vec3(0.f, 0.f, -13.f));  // the body is not moved
}

TEST_F(NavAgent, WithPositionUpdatesOffOnlyTheSimulatedPositionMoves) {
  NavMeshAgent* a = agent({-20.f, 0.f, -20.f});
  a->setUpdatePosition(false);
  a->setUpdateRotation(false);
  ASSERT_TRUE(a->setDestination({20.f, 0.f, -20.f}));
  frames(60);
  EXPECT_EQ(a->transform().position(), Vec3(-20.f, 0.f, -20.f));
  // One second at 8 m/s² up to 3.5 m/s covers about 2.7 m, which puts the agent near x = -17.3.
  EXPECT_GT(a->nextPosition().x, -18.f);
  EXPECT_NEAR(glm::length(a->velocity()), a->speed(), 0.1f);

  a->setUpdatePosition(true);  // the body catches up with the agent, not the other way round
  const Vec3 sim = a->nextPosition();
  frames(1);
  EXPECT_NEAR(distance(a->transform().position(), a->nextPosition()), 0.f, 1e-4f);
  // Had the agent been pulled back to the body, x would have dropped to about -20 instead of
  // growing.
  EXPECT_GT(a->nextPosition().x, sim.x);
}

TEST_F(NavAgent, BaseOffsetRaisesTheBodyAboveTheMesh) {
  NavMeshAgent* a = agent({-20.f, 0.f, -20.f});
  a->setBaseOffset(1.f);
  ASSERT_TRUE(a->setDestination({20.f, 0.f, -20.f}));
  frames(10);
  NavMeshHit hit;
  // The reach has to exceed the 1 m offset, since the sample starts from the raised body and looks
  // for the mesh below it.
  ASSERT_TRUE(NavMesh::samplePosition(a->transform().position(), hit, 2.f));
  EXPECT_NEAR(a->transform().position().y - hit.position.y, 1.f, 1e-3f);
  // The simulated position carries the offset too, so the two heights agree.
  EXPECT_NEAR(a->nextPosition().y, a->transform().position().y, 1e-4f);
}

TEST_F(NavAgent, TimeScaleZeroHoldsAgentsStill) {
  NavMeshAgent* a = agent({-20.f, 0.f, -20.f});
  ASSERT_TRUE(a->setDestination({20.f, 0.f, -20.f}));
  frames(20);
  const Vec3 body = a->transform().position(), sim = a->nextPosition();
  const Quat turn = a->transform().rotation();
  // Time scale is a global setting, so the test puts it back to 1 before it checks that movement
  // resumes.
  Time::setTimeScale(0.f);
  frames(60);
  // Exact comparisons: with time stopped even a tiny drift counts as a failure.
  EXPECT_EQ(a->transform().position(), body);
  EXPECT_EQ(a->nextPosition(), sim);
  EXPECT_EQ(a->transform().rotation(), turn);
  EXPECT_TRUE(a->hasPath());
  Time::setTimeScale(1.f);
  frames(10);
  EXPECT_GT(distance(a->transform().position(), body), 0.3f);
}

TEST_F(NavAgent, RotationTurnsTowardsTheVelocityAtAngularSpeed) {
  NavMeshAgent* a = agent({-20.f, 0.f, -20.f});  // facing +z
  a->setAngularSpeed(90.f);
  ASSERT_TRUE(a->setDestination({20.f, 0.f, -20.f}));  // along +x
  Quat before = a->transform().rotation();
  for (int i = 0; i < 90; ++i) {
    frames(1);
    const Quat now = a->transform().rotation();
    // At 90 degrees per second a frame of 1/60 s may turn 1.5 degrees; the small extra absorbs
    // rounding.
    EXPECT_LE(angleDegrees(before * kForward, now * kForward), 90.f / 60.f + 1e-2f) << "frame " << i;
    before = now;
  }
  // The 90 frames allow 135 degrees of turning and only 90 are needed, so the body has had time to
  // line up with its velocity.
  EXPECT_LT(angleDegrees(a->transform().forward(), a->velocity()), 2.f);
  // Turning is about the vertical axis only, so the body stays upright.
  EXPECT_NEAR(a->transform().up().y, 1.f, 1e-5f);

  NavMeshAgent* still = agent({-20.f, 0.f, -25.f});
  still->setUpdateRotation(false);
  ASSERT_TRUE(still->setDestination({20.f, 0.f, -25.f}));
  frames(30);
  EXPECT_EQ(still->transform().rotation(), identityRotation());
}

TEST_F(NavAgent, StoppingDistanceHaltsItShortOfTheEnd) {
  NavMeshAgent* a = agent({-20.f, 0.f, -20.f});
  a->setStoppingDistance(3.f);
  ASSERT_TRUE(a->setDestination({20.f, 0.f, -20.f}));
  frames(20 * 60);
  const float left = distance(a->nextPosition(), a->destination());
  // Braking from 3.5 m/s at 8 m/s² takes about 0.8 m, so an agent that starts to slow at the 3 m
  // line still ends well above this lower bound.
  EXPECT_GT(left, 1.5f);
  EXPECT_LE(left, 3.1f);
  EXPECT_LT(glm::length(a->velocity()), 0.05f);
  // Halting at the stopping distance does not end the path.
  EXPECT_TRUE(a->hasPath());
}

TEST_F(NavAgent, IsStoppedHoldsTheAgentOnItsPath) {
  NavMeshAgent* a = agent({-20.f, 0.f, -20.f});
  ASSERT_TRUE(a->setDestination({20.f, 0.f, -20.f}));
  frames(30);
  a->setStopped(true);
  frames(60);  // decelerates at 8 m/s², from 3.5 m/s
  // Stopping from 3.5 m/s takes about 0.44 s, so after 60 frames the agent is at rest and this
  // position can serve as the reference.
  const Vec3 held = a->nextPosition();
  frames(30);
  EXPECT_LT(distance(a->nextPosition(), held), 1e-3f);
  EXPECT_TRUE(a->hasPath());
  // Clearing the flag is enough to go on; the destination is not set again.
  a->setStopped(false);
  EXPECT_LT(walk(a, 20.f), 20 * 60);
}

TEST_F(NavAgent, VelocityOverrideIsCappedAtSpeedAndSteeredBack) {
  NavMeshAgent* a = agent({-20.f, 0.f, -20.f});
  ASSERT_TRUE(a->setDestination({20.f, 0.f, -20.f}));
  frames(30);
  a->setVelocity({0.f, 0.f, 100.f});
  // Read back before a frame runs, so the cap applies in the setter and not only in the simulation
  // step.
  EXPECT_NEAR(glm::length(a->velocity()), a->speed(), 1e-4f);
  const Vec3 before = a->nextPosition();
  frames(1);
  // The cap also bounds the movement: one frame at 3.5 m/s is about 0.06 m, where 100 m/s would
  // have jumped 1.7 m.
  EXPECT_LE(distance(a->nextPosition(), before), a->speed() / 60.f + 1e-3f);
  EXPECT_LT(walk(a, 20.f), 20 * 60);  // still arrives
}

TEST_F(NavAgent, WarpAndResetPathDropThePath) {
  NavMeshAgent* a = agent({-20.f, 0.f, -20.f});
  ASSERT_TRUE(a->setDestination({20.f, 0.f, -20.f}));
  frames(10);
  ASSERT_TRUE(a->warp({20.f, 0.f, 20.f}));
  EXPECT_FALSE(a->hasPath());
  // The body is at the new place before a frame runs.
  EXPECT_NEAR(a->transform().position().x, 20.f, 1e-3f);
  EXPECT_NEAR(a->transform().position().z, 20.f, 1e-3f);
  frames(30);
  EXPECT_NEAR(a->transform().position().x, 20.f, 1e-3f);  // nowhere to go
  EXPECT_FALSE(a->warp({0.f, 0.f, 0.f}));                 // the hole: nothing near
  // A failed warp leaves the agent where it was.
  EXPECT_NEAR(a->nextPosition().x, 20.f, 1e-3f);

  ASSERT_TRUE(a->setDestination({-20.f, 0.f, 20.f}));
  a->resetPath();
  EXPECT_FALSE(a->hasPath());
  // Without a path the remaining distance reads as zero, so zero alone does not mean arrival;
  // hasPath() tells the two apart.
  EXPECT_EQ(a->remainingDistance(), 0.f);
  EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::Invalid);
}

TEST_F(NavAgent, MovingTheTransformTakesTheAgentAlong) {
  NavMeshAgent* a = agent({-20.f, 0.f, -20.f});
  ASSERT_TRUE(a->setDestination({20.f, 0.f, -20.f}));
  frames(5);
  a->transform().setPosition({-20.f, 0.f, 20.f});  // a jump to the other side of the building
  // One frame is needed for the agent to pick up a transform that was moved from outside.
  frames(1);
  EXPECT_LT(distance(a->nextPosition(), Vec3(-20.f, 0.f, 20.f)), 0.3f);
  EXPECT_TRUE(a->hasPath());  // still going to its destination
  // The path now starts from the new place but still ends at the destination set earlier.
  EXPECT_NEAR(distance(a->pathEndPosition(), a->destination()), 0.f, 0.2f);
  EXPECT_LT(walk(a, 30.f), 30 * 60);
}

TEST_F(NavAgent, AnAgentOffTheMeshSaysSoAndDoesNothing) {
  NavMeshAgent* a = agent({500.f, 0.f, 500.f});
  EXPECT_FALSE(a->isOnNavMesh());
  EXPECT_FALSE(a->isOnOffMeshLink());
  EXPECT_FALSE(a->setDestination({20.f, 0.f, 20.f}));
  EXPECT_FALSE(a->hasPath());
  EXPECT_FALSE(a->pathPending());
  EXPECT_EQ(a->remainingDistance(), 0.f);
  EXPECT_EQ(a->velocity(), Vec3(0.f));
  NavMeshHit hit;
  EXPECT_FALSE(a->findClosestEdge(hit));
  EXPECT_TRUE(isInfinite(hit.position));
  // Neither setter may bring the agent onto the mesh, even with a target that is on it; only the
  // warp below does that.
  a->setNextPosition({20.f, 0.f, 20.f});
  a->setVelocity({1.f, 0.f, 0.f});
  frames(10);
  EXPECT_EQ(a->transform().position(), Vec3(500.f, 0.f, 500.f));
  // An agent that found no mesh at its position takes no place in the crowd.
  EXPECT_EQ(nav().agentCount(), 0);

  ASSERT_TRUE(a->warp({20.f, 0.f, 20.f}));
  EXPECT_TRUE(a->isOnNavMesh());
  EXPECT_EQ(nav().agentCount(), 1);
}

TEST_F(NavAgent, AgentsWaitForAMeshAndSurviveItsRebuild) {
  // The mesh from SetUp goes with its geometry.
  for (auto* g : world.findObjectsOfType<NavMeshGeometry>()) world.destroy(&g->gameObject());
  frames(1);
  // The failed build matters: it leaves the world without a mesh, so the agent made next has
  // nothing to stand on.
  ASSERT_FALSE(NavMesh::build());
  NavMeshAgent* a = agent({-20.f, 0.f, -20.f});
  EXPECT_FALSE(a->isOnNavMesh());
  block();
  ASSERT_TRUE(NavMesh::build());
  // The agent is placed by the build itself, as no frame has run since.
  ASSERT_TRUE(a->isOnNavMesh());
  ASSERT_TRUE(a->setDestination({20.f, 0.f, 20.f}));
  frames(30);
  const Vec3 at = a->nextPosition();
  ASSERT_TRUE(NavMesh::build());  // a rebuild keeps place and destination
  EXPECT_TRUE(a->isOnNavMesh());
  EXPECT_LT(distance(a->nextPosition(), at), 0.2f);
  EXPECT_TRUE(a->hasPath());
  EXPECT_LT(walk(a, 30.f), 30 * 60);
}

TEST_F(NavAgent, FindClosestEdgeFromTheAgent) {
  NavMeshAgent* a = agent({0.f, 0.f, -13.f});
  NavMeshHit hit;
  ASSERT_TRUE(a->findClosestEdge(hit));
  // From z = -13 the nearest edge is the hole's side at -10.5, which is 2.5 m away; its normal
  // points back towards the agent.
  EXPECT_NEAR(hit.position.z, -10.5f, 0.3f);
  EXPECT_NEAR(hit.distance, 2.5f, 0.3f);
  EXPECT_LT(hit.normal.z, -0.95f);
}

TEST_F(NavAgent, ClonesArePlacedByThemselvesWithTheTemplatesSettings) {
  GameObject* tmpl = world.createTemplate("Walker");
  NavMeshAgent* t = tmpl->addComponent<NavMeshAgent>();
  t->setSpeed(7.f);
  t->setStoppingDistance(1.f);
  EXPECT_FALSE(t->isOnNavMesh());  // templates stay out of the crowd
  GameObject* one = world.instantiate(*tmpl, {-20.f, 0.f, -20.f}, identityRotation());
  GameObject* two = world.instantiate(*tmpl, {20.f, 0.f, 20.f}, identityRotation());
  NavMeshAgent* a = one->getComponent<NavMeshAgent>();
  NavMeshAgent* b = two->getComponent<NavMeshAgent>();
  ASSERT_TRUE(a->isOnNavMesh());
  ASSERT_TRUE(b->isOnNavMesh());
  EXPECT_EQ(a->speed(), 7.f);
  EXPECT_EQ(b->stoppingDistance(), 1.f);
  EXPECT_EQ(nav().agentCount(), 2);
  ASSERT_TRUE(a->setDestination({20.f, 0.f, -20.f}));
  // Clones share settings but not paths: sending one off leaves the other without a destination.
  EXPECT_FALSE(b->hasPath());
  // Reaching 7 m/s takes 0.875 s, just inside these 60 frames.
  frames(60);  // up to speed at 8 m/s²
  EXPECT_NEAR(b->nextPosition().x, 20.f, 1e-3f);
  EXPECT_NEAR(glm::length(a->velocity()), 7.f, 0.1f);

  world.destroy(one);
  frames(1);
  EXPECT_EQ(nav().agentCount(), 1);
  b->setEnabled(false);
  // Disabling takes the agent out of the crowd at once, with no frame in between.
  EXPECT_EQ(nav().agentCount(), 0);
  EXPECT_FALSE(b->isOnNavMesh());
  b->setEnabled(true);
  EXPECT_TRUE(b->isOnNavMesh());
}

// The agent's own polygon and its neighbours answer points over them; the
// rest goes to the mesh search. Either way the answer is the mesh search's.
TEST_F(NavAgent, SamplePositionFromTheAgentMatchesTheMeshSearch) {
  ground({40.f, 3.f, 0.f}, 10.f, 10.f);  // a raised terrace beside the square, its own mesh
  // SetUp has built the mesh already, so the terrace counts only after this second build.
  ASSERT_TRUE(NavMesh::build());
  NavMeshAgent* a = agent({0.f, 0.f, -13.f});
  ASSERT_TRUE(a->isOnNavMesh());
  const Vec3 at = a->nextPosition();
  struct Case {
    const char* what;
    Vec3 point;
    float reach;
  };
  // The cases cover both ways of answering: points over or near the agent's polygon, and points
  // such as the terrace that lie on another piece of mesh. The one 0.9 m up with a reach of 0.5 m
  // has to miss in both.
  for (const Case& k :
       {Case{"at the agent", at, 1.f}, Case{"above it", at + Vec3(0.1f, 0.6f, 0.f), 1.f},
        Case{"too high for the reach", at + Vec3(0.f, 0.9f, 0.f), 0.5f},
        Case{"a few metres away", at + Vec3(3.f, 0.f, 1.f), 1.f},
        Case{"beside the mesh", {0.f, 0.f, -10.3f}, 1.f}, Case{"inside the building", {0.f, 0.f, 0.f}, 1.f},
        Case{"on the terrace", {40.f, 3.f, 0.f}, 1.f}}) {
    SCOPED_TRACE(k.what);
    NavMeshHit fromAgent, fromMesh;
    const bool found = a->samplePosition(k.point, fromAgent, k.reach);
    ASSERT_EQ(found, NavMesh::samplePosition(k.point, fromMesh, k.reach));
    EXPECT_EQ(fromAgent.hit, fromMesh.hit);
    // Exact equality also works for misses, because infinities compare equal to each other.
    EXPECT_EQ(fromAgent.position, fromMesh.position);
    EXPECT_EQ(fromAgent.normal, fromMesh.normal);
    EXPECT_EQ(fromAgent.distance, fromMesh.distance);
    EXPECT_EQ(fromAgent.mask, fromMesh.mask);
  }
  // A ring of points around the agent, most over polygons next to its own.
  for (float r : {0.7f, 1.5f, 3.f, 6.f})
    for (int k = 0; k < 12; ++k) {
      // Steps of about 30 degrees, so twelve of them close the circle. The agent stands 2.5 m from
      // the hole: on the 3 m ring the point towards the building is still within reach of the
      // mesh, while on the 6 m ring it lies 3.5 m from the edge and both searches miss.
      const float t = static_cast<float>(k) * 0.5236f;
      const Vec3 p = at + Vec3(r * std::cos(t), 0.05f, r * std::sin(t));
      SCOPED_TRACE(::testing::Message() << "ring " << r << " m, step " << k);
      NavMeshHit fromAgent, fromMesh;
      ASSERT_EQ(a->samplePosition(p, fromAgent, 1.f), NavMesh::samplePosition(p, fromMesh, 1.f));
      EXPECT_EQ(fromAgent.position, fromMesh.position);
      EXPECT_EQ(fromAgent.normal, fromMesh.normal);
      EXPECT_EQ(fromAgent.distance, fromMesh.distance);
    }
}

// The agent keeps its last answer for the same question; a question that
// differs only in its reach, or a mesh built anew, is answered afresh.
TEST_F(NavAgent, ARepeatedSampleStillMatchesTheMeshSearch) {
  NavMeshAgent* a = agent({0.f, 0.f, -13.f});
  ASSERT_TRUE(a->isOnNavMesh());
  // 0.6 m above the agent lies between the two reaches asked below, so 1 m finds the mesh and 0.5
  // m does not.
  const Vec3 above = a->nextPosition() + Vec3(0.f, 0.6f, 0.f);
  auto expectSame = [&](const char* what, float reach) {
    SCOPED_TRACE(what);
    NavMeshHit fromAgent, fromMesh;
    ASSERT_EQ(a->samplePosition(above, fromAgent, reach), NavMesh::samplePosition(above, fromMesh, reach));
    EXPECT_EQ(fromAgent.hit, fromMesh.hit);
    EXPECT_EQ(fromAgent.position, fromMesh.position);
    EXPECT_EQ(fromAgent.distance, fromMesh.distance);
  };
  expectSame("first asked", 1.f);
  expectSame("asked again", 1.f);
  // An answer kept without its reach would return the earlier hit here, and asking for the first
  // reach again checks the opposite mistake.
  expectSame("a reach too short", 0.5f);
  expectSame("the first reach again", 1.f);

  // The ground rises 0.3 m: the agent's polygon may keep its id on the new mesh.
  world.find("Ground")->transform().setPosition({0.f, 0.3f, 0.f});
  ASSERT_TRUE(NavMesh::build());
  ASSERT_TRUE(a->isOnNavMesh());
  expectSame("on the new mesh", 1.f);
  NavMeshHit hit;
  ASSERT_TRUE(a->samplePosition(above, hit, 1.f));
  EXPECT_GT(hit.position.y, 0.2f);  // the new surface (in whole voxels), not the old one at 0
}

// Repeating the destination keeps the path being followed; a dropped path,
// a new destination or replan() plan again.
TEST_F(NavAgent, RepeatingTheDestinationKeepsThePathUntilItIsDropped) {
  NavMeshAgent* a = agent({-20.f, 0.f, -15.f});
  const Vec3 goal{20.f, 0.f, 15.f};
  ASSERT_TRUE(a->setDestination(goal));
  frames(60);
  const float left = a->remainingDistance();
  ASSERT_TRUE(a->setDestination(goal));
  // No frame has run, so a kept path gives exactly the same number, while a newly planned one
  // could differ slightly.
  EXPECT_EQ(a->remainingDistance(), left) << "the corridor is the one being followed";
  a->resetPath();
  ASSERT_FALSE(a->hasPath());
  ASSERT_TRUE(a->setDestination(goal));
  EXPECT_TRUE(a->hasPath());
  a->resetPath();
  // Dropping the path does not forget the destination, so replan() can work without being given
  // one.
  ASSERT_TRUE(a->replan());
  EXPECT_TRUE(a->hasPath());
  EXPECT_EQ(a->destination(), goal);
  ASSERT_TRUE(a->setDestination({20.f, 0.f, -15.f}));
  EXPECT_LT(distance(a->pathEndPosition(), Vec3(20.f, 0.f, -15.f)), 0.2f);
}
