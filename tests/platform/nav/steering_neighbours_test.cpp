// The steering's neighbour lists are the nearest agents within the query
// range and within half the two heights vertically, nearest first and ties
// by slot: checked against every pair, over a crowd dense enough to fill the
// lists, with ties on a lattice, agents above others and empty slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "platform/nav/detail/crowd.h"
#include "platform/nav/detail/mesh_builder.h"

using namespace engine;
using namespace engine::nav;

TEST(SteeringNeighbours, AreTheNearestInRangeAndHeightTiesBySlot) {
  BuildGeometry g;
  g.add({-40.f, 0.f, -40.f}, {40.f, 0.f, 40.f}, {40.f, 0.f, -40.f}, 0, Volume::None);
  g.add({-40.f, 0.f, -40.f}, {-40.f, 0.f, 40.f}, {40.f, 0.f, 40.f}, 0, Volume::None);
  NavMeshBuildSettings settings;
  settings.buildThreads = 1;
  NavMeshBuildReport report;
  NavMeshPtr mesh = buildNavMesh(g, settings, report);
  ASSERT_TRUE(mesh);
  Crowd crowd(*mesh);

  std::mt19937 rng(9);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  std::vector<int> slots;
  for (int k = 0; k < 900; ++k) {
    dtCrowdAgentParams p{};
    p.radius = uni(0.2f, 0.5f);
    p.height = uni(1.f, 2.f);
    p.maxAcceleration = 8.f;
    p.maxSpeed = 1.4f;
    p.collisionQueryRange = k % 3 ? uni(1.5f, 6.f) : 12.f * p.radius;
    p.separationWeight = 2.f;
    // Half on a 0.5 m lattice (many equal distances), half scattered; a few
    // far out, alone in their cells.
    float pos[3] = {uni(-15.f, 15.f), 0.f, uni(-15.f, 15.f)};
    if (k % 2 == 0) {
      pos[0] = -6.f + 0.5f * static_cast<float>(k % 24);
      pos[2] = -6.f + 0.5f * static_cast<float>((k / 24) % 24);
    } else if (k % 50 == 1) {
      pos[0] = uni(-38.f, 38.f);
      pos[2] = 36.f;
    }
    const int slot = crowd.add(pos, p);
    ASSERT_GE(slot, 0);
    slots.push_back(slot);
  }
  for (int k = 0; k < 900; k += 37) crowd.remove(slots[static_cast<std::size_t>(k)]);

  int full = 0, checked = 0, heightCut = 0;
  for (int frame = 0; frame < 6; ++frame) {
    // Some agents stand a floor up, or half one: the height rule cuts them off.
    for (int i = 0; i < crowd.capacity(); ++i)
      if (crowd.agent(i).active && (i + frame) % 11 == 0) crowd.agent(i).npos[1] = (i % 2 ? 3.f : 1.2f);
    std::vector<std::array<float, 4>> at(static_cast<std::size_t>(crowd.capacity()));
    for (int i = 0; i < crowd.capacity(); ++i) {
      const dtCrowdAgent& ag = crowd.agent(i);
      at[static_cast<std::size_t>(i)] = {ag.npos[0], ag.npos[1], ag.npos[2], ag.params.height};
    }
    crowd.update(1.f / 60.f, false);
    for (int i = 0; i < crowd.capacity(); ++i) {
      const dtCrowdAgent& ag = crowd.agent(i);
      if (!ag.active || ag.state != DT_CROWDAGENT_STATE_WALKING) continue;
      const auto& self = at[static_cast<std::size_t>(i)];
      const float range2 = ag.params.collisionQueryRange * ag.params.collisionQueryRange;
      std::vector<std::pair<float, int>> expected;
      for (int j = 0; j < crowd.capacity(); ++j) {
        if (j == i || !crowd.agent(j).active) continue;
        const auto& other = at[static_cast<std::size_t>(j)];
        const float dx = self[0] - other[0], dz = self[2] - other[2];
        const float d2 = dx * dx + dz * dz;
        if (d2 > range2) continue;
        if (!(std::abs(self[1] - other[1]) < (self[3] + other[3]) * 0.5f)) {
          ++heightCut;
          continue;
        }
        expected.emplace_back(d2, j);
      }
      std::sort(expected.begin(), expected.end());
      expected.resize(std::min<std::size_t>(expected.size(), DT_CROWDAGENT_MAX_NEIGHBOURS));
      ASSERT_EQ(ag.nneis, static_cast<int>(expected.size())) << "frame " << frame << " slot " << i;
      for (int k = 0; k < ag.nneis; ++k) {
        EXPECT_EQ(ag.neis[k].idx, expected[static_cast<std::size_t>(k)].second) << frame << " " << i << " " << k;
        EXPECT_EQ(ag.neis[k].dist, expected[static_cast<std::size_t>(k)].first) << frame << " " << i << " " << k;
      }
      ++checked;
      full += ag.nneis == DT_CROWDAGENT_MAX_NEIGHBOURS;
    }
  }
  // Full lists (and with them last frame's bound), short ones and the height rule all came up.
  EXPECT_GT(full, checked / 2);
  EXPECT_LT(full, checked);
  EXPECT_GT(heightCut, 1000);
}
