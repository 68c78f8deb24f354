// The crowd's steering: avoidance where neighbours meet and nowhere else,
// agents without a path standing, and the same crowd on any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "nav_fixture.h"
#include "platform/jobs/jobs.h"

using namespace engine;
using engine::testing::NavScene;

namespace {

class NavSteering : public NavScene, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    NavScene::SetUp();
    ground({0.f, 0.f, 0.f}, 60.f, 60.f);
    ASSERT_TRUE(NavMesh::build());
    nav().setReferenceSteering(GetParam());
  }
};

}  // namespace

// A walker setting off samples until it is up to speed (3.5 m/s at 8 m/s²).
constexpr int kSettingOff = 30;  // frames

// Two walkers head-on along one line: they pass without overlapping and
// reach their goals; once up to speed the steering samples only while they meet.
TEST_P(NavSteering, HeadOnWalkersPassWithoutOverlapping) {
  NavMeshAgent* a = agent({-12.f, 0.f, 0.f});
  NavMeshAgent* b = agent({12.f, 0.f, 0.f});
  ASSERT_TRUE(a->setDestination({12.f, 0.f, 0.f}));
  ASSERT_TRUE(b->setDestination({-12.f, 0.f, 0.f}));
  float closest = 1e9f;
  int sampledFrames = 0, firstSample = -1, lastSample = -1;
  for (int f = 0; f < 20 * 60; ++f) {
    frames(1);
    closest = std::min(closest, distance(a->nextPosition(), b->nextPosition()));
    if (f >= kSettingOff && nav().avoidanceSampled() > 0) {
      ++sampledFrames;
      if (firstSample < 0) firstSample = f;
      lastSample = f;
    }
  }
  EXPECT_GT(closest, 0.9f);  // two radii of 0.5 m
  EXPECT_LT(distance(a->nextPosition(), {12.f, 0.f, 0.f}), 0.3f);
  EXPECT_LT(distance(b->nextPosition(), {-12.f, 0.f, 0.f}), 0.3f);
  if (GetParam()) {
    EXPECT_EQ(sampledFrames, 0);  // the reference reports nothing of its own
    return;
  }
  EXPECT_GT(sampledFrames, 0);
  // Not from the start (24 m apart, 7 m/s closing: beyond the horizon) and
  // not to the end: once past each other nothing threatens.
  EXPECT_GT(firstSample, kSettingOff);
  EXPECT_LT(lastSample, 10 * 60);
}

// A lone walker samples only while setting off and when turned aside from
// its way; with its path dropped it stands.
TEST_P(NavSteering, ALoneWalkerGoesStraightAndStandsWithoutAPath) {
  NavMeshAgent* a = agent({-20.f, 0.f, 5.f});
  ASSERT_TRUE(a->setDestination({20.f, 0.f, 5.f}));
  for (int f = 0; f < 3 * 60; ++f) {
    frames(1);
    if (f >= kSettingOff) {
      EXPECT_EQ(nav().avoidanceSampled(), 0) << "frame " << f;
    }
    EXPECT_NEAR(a->nextPosition().z, 5.f, 1e-3f) << "frame " << f;
  }
  if (!GetParam()) {
    // Turned aside, as a body stepping round a car does: it samples until back on its way.
    a->setVelocity({0.f, 0.f, 3.f});
    frames(1);
    EXPECT_EQ(nav().avoidanceSampled(), 1);
    frames(60);
    EXPECT_EQ(nav().avoidanceSampled(), 0);
  }
  a->resetPath();
  frames(30);
  const Vec3 stood = a->nextPosition();
  frames(120);
  if (GetParam()) return;  // DetourCrowd's own update keeps the old desired velocity
  EXPECT_LT(distance(a->nextPosition(), stood), 1e-3f);
  EXPECT_LT(glm::length(a->velocity()), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Steering, NavSteering, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "DetourCrowd" : "Crowd"; });

namespace {

// Four hundred agents crossing a small city, walking into each other, on `threads` threads.
std::vector<Vec3> crowdRun(int threads) {
  Jobs::setThreads(threads);
  auto world = std::make_unique<World>();
  world->system<NavigationSystem>().setReferenceSteering(false);  // the lean steering's passes
  Random::seed(5);
  GameObject* g = world->createObject("Ground");
  g->addComponent<NavMeshGeometry>()->setBox({0.f, -0.1f, 0.f}, {80.f, 0.2f, 80.f});
  for (int i = 0; i < 4; ++i) {
    GameObject* b = world->createObject("Building");
    b->transform().setPosition({-20.f + 40.f * (i % 2), 0.f, -20.f + 40.f * (i / 2)});
    auto* geo = b->addComponent<NavMeshGeometry>();
    geo->kind = NavGeometryKind::Obstacle;
    geo->setBox({0.f, 5.f, 0.f}, {24.f, 10.f, 24.f});
  }
  NavMesh::build();
  std::vector<NavMeshAgent*> agents;
  auto point = [] {
    for (;;) {
      NavMeshHit hit;
      if (NavMesh::samplePosition({Random::range(-38.f, 38.f), 0.f, Random::range(-38.f, 38.f)}, hit, 0.5f))
        return hit.position;
    }
  };
  for (int i = 0; i < 400; ++i) {
    GameObject* o = world->createObject("Walker");
    o->transform().setPosition(point());
    agents.push_back(o->addComponent<NavMeshAgent>());
    agents.back()->setDestination(point());
  }
  int sampled = 0;
  for (int i = 0; i < 240; ++i) {
    world->frame(1.f / 60.f);
    sampled += world->system<NavigationSystem>().avoidanceSampled();
  }
  EXPECT_GT(sampled, 0);
  std::vector<Vec3> out;
  for (NavMeshAgent* a : agents) out.push_back(a->transform().position());
  Jobs::setThreads(1);
  return out;
}

}  // namespace

TEST(NavSteeringThreads, OneSeedGivesTheSameCrowdOnOneAndFourThreads) {
  Debug::setConsoleEnabled(false);
  const auto one = crowdRun(1);
  const auto four = crowdRun(4);
  ASSERT_EQ(one.size(), four.size());
  for (std::size_t i = 0; i < one.size(); ++i) EXPECT_EQ(one[i], four[i]) << "agent " << i;
}
