// The crowd at scale: paths for many agents at once, growth, its limit,
// paths longer than a crowd corridor, and reproducible runs.
#include <memory>
#include <vector>

#include "nav_fixture.h"

using namespace engine;
using engine::testing::NavScene;

namespace {

// Loads the navigation system with large crowds and checks that paths and positions hold up. The
// NavCrowd fixture seeds the random generator, builds a city mesh and spawns agents with goals at
// random mesh points; expectFullPaths then compares each agent with the goal of the same index.
// Tests call it before and after running frames, so a path must exist as soon as setDestination
// returns and must survive simulation. The long lane uses the plain NavScene, and the determinism
// test builds its own worlds so that nothing carries over between its two runs.
constexpr float kCityHalf = 100.f;  // m: 5 x 5 blocks of 40 m with 24 m buildings

class NavCrowd : public NavScene {
 protected:
  void SetUp() override {
    NavScene::SetUp();
    // Seeded before the mesh points are drawn, so a failure names the same agent index on the next
    // run.
    Random::seed(1234);
    city(5, 40.f, 24.f);
    ASSERT_TRUE(NavMesh::build());
  }
  // Agents and goals share an index only if `goals` comes in empty, because both lists are
  // appended to in step. With a null `goals` the agents join the crowd without a destination. The
  // check inside is an EXPECT because gtest's ASSERT macros need a function returning void.
  std::vector<NavMeshAgent*> spawn(int n, std::vector<Vec3>* goals) {
    std::vector<NavMeshAgent*> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(agent(randomMeshPoint(kCityHalf - 1.f)));
      if (goals) {
        goals->push_back(randomMeshPoint(kCityHalf - 1.f));
        EXPECT_TRUE(out.back()->setDestination(goals->back())) << "agent " << i;
      }
    }
    return out;
  }
};

// Every path reaches its goal, is no shorter than the straight line, and is
// already the crowd's to follow.
void expectFullPaths(const std::vector<NavMeshAgent*>& agents, const std::vector<Vec3>& goals) {
  for (std::size_t i = 0; i < agents.size(); ++i) {
    const NavMeshAgent* a = agents[i];
    ASSERT_TRUE(a->hasPath()) << "agent " << i;
    EXPECT_FALSE(a->pathPending()) << "agent " << i;
    EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::Complete) << "agent " << i;
    // Goals are themselves mesh points, so a complete path has to end on them within a small
    // tolerance.
    EXPECT_LT(distance(a->pathEndPosition(), goals[i]), 0.2f) << "agent " << i;
    const float straight = distance(a->nextPosition(), goals[i]);
    EXPECT_GE(a->remainingDistance(), straight - 0.2f) << "agent " << i;
    // A loose ceiling on detours: a goal 10 m away may cost up to 80 m of walking round buildings.
    EXPECT_LT(a->remainingDistance(), 3.f * straight + 50.f) << "agent " << i;
  }
}

}  // namespace

TEST_F(NavCrowd, AThousandAgentsHaveFullPathsAtOnce) {
  std::vector<Vec3> goals;
  const auto agents = spawn(1000, &goals);
  EXPECT_EQ(nav().agentCount(), 1000);
  expectFullPaths(agents, goals);
  frames(1);
  expectFullPaths(agents, goals);
  frames(30);  // nothing the crowd does on its own replaces them
  expectFullPaths(agents, goals);
}

TEST_F(NavCrowd, GrowingKeepsEveryAgentsPlaceAndPath) {
  std::vector<Vec3> goals;
  const auto first = spawn(60, &goals);
  frames(10);
  // Read after the first 60 agents are in, so the 300 that follow have to push the crowd past it.
  const int capacity = nav().crowdCapacity();
  std::vector<Vec3> at, ends;
  for (NavMeshAgent* a : first) {
    at.push_back(a->nextPosition());
    ends.push_back(a->pathEndPosition());
  }
  spawn(300, nullptr);
  EXPECT_GT(nav().crowdCapacity(), capacity);
  EXPECT_EQ(nav().agentCount(), 360);
  for (std::size_t i = 0; i < first.size(); ++i) {
    // Compared exactly: no frame runs between recording and checking, so growth alone could have
    // changed these values.
    EXPECT_EQ(first[i]->nextPosition(), at[i]) << "agent " << i;
    EXPECT_EQ(first[i]->pathEndPosition(), ends[i]) << "agent " << i;
  }
  expectFullPaths(first, goals);
  frames(60);
  for (std::size_t i = 0; i < first.size(); ++i)
    EXPECT_LT(distance(first[i]->nextPosition(), goals[i]), distance(at[i], goals[i])) << "agent " << i;

  // A wider agent than the crowd was sized for grows it too.
  first[0]->setRadius(1.5f);
  EXPECT_EQ(first[0]->pathEndPosition(), ends[0]);
  frames(1);
  EXPECT_TRUE(first[0]->hasPath());
}

TEST_F(NavCrowd, RefusesAgentsBeyondItsLimitWithAnError) {
  const int limit = NavigationSystem::kMaxAgents;
  std::vector<NavMeshAgent*> agents;
  agents.reserve(limit);
  for (int i = 0; i < limit; ++i) agents.push_back(agent(randomMeshPoint(kCityHalf - 1.f)));
  ASSERT_EQ(nav().agentCount(), limit);
  // The capture starts after the crowd is full, so the single error counted below belongs to the
  // extra agent.
  ScopedCapture log;
  NavMeshAgent* extra = agent(randomMeshPoint(kCityHalf - 1.f), "Extra");
  EXPECT_FALSE(extra->isOnNavMesh());
  EXPECT_EQ(nav().agentCount(), limit);
  EXPECT_TRUE(log->contains("\"Extra\": the crowd already holds 16383 agents"));
  EXPECT_EQ(log->count(LogLevel::Error), 1u);

  world.destroy(&agents.front()->gameObject());
  frames(1);
  // Warping to where it already stands gives the refused agent a place once another has left; the
  // count is then back at the limit.
  EXPECT_TRUE(extra->warp(extra->transform().position()));
  EXPECT_TRUE(extra->isOnNavMesh());
  EXPECT_EQ(nav().agentCount(), limit);
}

TEST_F(NavScene, FollowsAPathLongerThanTheCrowdsCorridor) {
  // A 1.2 km lane cut into 4 m tiles: a path along it crosses ~300 polygons.
  NavMesh::buildSettings().tileSize = 16;
  ground({0.f, 0.f, 0.f}, 1200.f, 4.f);
  ASSERT_TRUE(NavMesh::build());
  ASSERT_GT(NavMesh::lastBuild().polygons, 255);
  NavMeshAgent* a = agent({-595.f, 0.f, 0.f});
  a->setSpeed(20.f);
  a->setAcceleration(40.f);
  const Vec3 goal(595.f, 0.f, 0.f);
  ASSERT_TRUE(a->setDestination(goal));
  EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::Complete);
  EXPECT_LT(distance(a->pathEndPosition(), goal), 0.2f);
  EXPECT_NEAR(a->remainingDistance(), 1190.f, 2.f);

  float lastLeft = a->remainingDistance();
  int frame = 0;
  // At 20 m/s the 1190 m take about 60 s, so the cap of 90 s ends the loop only if the agent gets
  // stuck.
  for (; frame < 90 * 60 && distance(a->nextPosition(), goal) > 0.3f; ++frame) {
    frames(1);
    if (frame % 60 == 0) {
      const float left = a->remainingDistance();
      EXPECT_LT(left, lastLeft) << "frame " << frame;
      EXPECT_NEAR(left, distance(a->nextPosition(), goal), 1.f) << "frame " << frame;  // a straight lane
      lastLeft = left;
    }
  }
  EXPECT_LT(distance(a->nextPosition(), goal), 0.3f) << "stuck at x = " << a->nextPosition().x;
}

namespace {

// Fifty agents crossing a block; the final positions of one seeded run.
std::vector<Vec3> seededRun() {
  // Each run owns its world and destroys it on return, so the second run starts from fresh
  // objects.
  auto world = std::make_unique<World>();
  Random::seed(99);
  GameObject* g = world->createObject("Ground");
  g->addComponent<NavMeshGeometry>()->setBox({0.f, -0.1f, 0.f}, {60.f, 0.2f, 60.f});
  NavMesh::build();
  std::vector<NavMeshAgent*> agents;
  for (int i = 0; i < 50; ++i) {
    GameObject* o = world->createObject("Walker");
    // Braced lists are evaluated left to right, so x is drawn before z and the sequence of random
    // numbers is fixed.
    o->transform().setPosition({Random::range(-25.f, 25.f), 0.f, Random::range(-25.f, 25.f)});
    agents.push_back(o->addComponent<NavMeshAgent>());
    agents.back()->setDestination({Random::range(-25.f, 25.f), 0.f, Random::range(-25.f, 25.f)});
  }
  for (int i = 0; i < 300; ++i) world->frame(1.f / 60.f);
  std::vector<Vec3> out;
  for (NavMeshAgent* a : agents) out.push_back(a->transform().position());
  return out;
}

}  // namespace

TEST(NavDeterminism, TheSameSeedGivesTheSameCrowd) {
  // This is a plain TEST, so no fixture SetUp has switched the console off.
  Debug::setConsoleEnabled(false);
  const auto a = seededRun();
  const auto b = seededRun();
  ASSERT_EQ(a.size(), b.size());
  // Exact equality on purpose: a tolerance would hide small differences in the order of the
  // simulation's arithmetic.
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << "agent " << i;
}
