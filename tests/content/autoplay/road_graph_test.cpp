// Routes on the shipped city's streets and on a small grid.
#include "content/autoplay/road_graph.h"

#include <gtest/gtest.h>

#include "platform/log/log.h"

using content::RoadGraph;
using engine::Vec2;

namespace {

// Two streets east-west at z = 0 and 50, two north-south at x = 0 and 50.
RoadGraph smallGrid() {
  return RoadGraph::fromStreets({{{-50, 0}, {100, 0}},
                                 {{-50, 50}, {100, 50}},
                                 {{0, -50}, {0, -4}},  // cut at the crossing street's edge
                                 {{0, 4}, {0, 46}},
                                 {{50, 4}, {50, 46}}},
                                8.f);
}

float length(const std::vector<Vec2>& pts) {
  float l = 0.f;
  for (std::size_t i = 1; i < pts.size(); ++i) l += glm::length(pts[i] - pts[i - 1]);
  return l;
}

}  // namespace

TEST(RoadGraphTest, CutStreetsMeetInJunctions) {
  const RoadGraph g = smallGrid();
  int junctions = 0;
  for (const auto& n : g.nodes())
    if (n.edges.size() >= 3) ++junctions;
  EXPECT_EQ(junctions, 4);  // (0,0) (0,50) (50,0) (50,50); (50,0) and (0,50) are T-junctions
  const auto p = g.nearest({3.f, 20.f});
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->p.x, 0.f, 1e-4f);
  EXPECT_NEAR(p->distance, 3.f, 1e-4f);
}

TEST(RoadGraphTest, RouteFollowsStreetsAndArrivesTheWayAsked) {
  const RoadGraph g = smallGrid();
  // From (0,20) heading north to (25,50): up the street and right along z = 50.
  auto r = g.route({0, 20}, {0, 1}, {25, 50});
  ASSERT_GE(r.size(), 3u);
  EXPECT_NEAR(length(r), 30.f + 25.f, 0.1f);
  // Asked to arrive travelling west, it comes along z = 50 from the east.
  r = g.route({0, 20}, {0, 1}, {25, 50}, Vec2{-1, 0});
  ASSERT_GE(r.size(), 3u);
  const Vec2 lastStep = r.back() - r[r.size() - 2];
  EXPECT_LT(lastStep.x, 0.f);
  EXPECT_NEAR(r.back().y, 50.f, 1e-4f);
}

TEST(RoadGraphTest, StartingAgainstTheHeadingCostsATurnRound) {
  const RoadGraph g = smallGrid();
  // Heading north at (0,40); the goal (0,10) is behind, only 30 m away. Turning
  // round is still cheaper than any loop round the block, so it is taken.
  const auto r = g.route({0, 40}, {0, 1}, {0, 10});
  ASSERT_EQ(r.size(), 2u);
  // Heading south, the same goal is straight ahead.
  EXPECT_EQ(g.route({0, 40}, {0, -1}, {0, 10}).size(), 2u);
}

TEST(RoadGraphTest, NeverTurnsBackAtTheFirstJunction) {
  const RoadGraph g = smallGrid();
  // Heading north at (0,40); the goal (0,-20) lies behind, beyond the junction at (0,0). Up to
  // (0,50) and straight back down would be shortest, but no car turns round inside a junction:
  // it turns round where it stands.
  const auto r = g.route({0, 40}, {0, 1}, {0, -20});
  ASSERT_GE(r.size(), 2u);
  for (const Vec2& p : r) EXPECT_LT(p.y, 40.5f) << p.x << "," << p.y;
  EXPECT_NEAR(length(r), 60.f, 0.1f);
}

TEST(RoadGraphTest, LaneRouteKeepsRightAndCutsCorners) {
  const RoadGraph g = smallGrid();
  const auto centre = g.route({0, 20}, {0, 1}, {25, 50});
  const auto lane = g.toLane(centre);
  ASSERT_EQ(lane.size(), centre.size());
  // Northbound keeps to the east side (x = +2), eastbound to the south side (z = 48).
  EXPECT_NEAR(lane.front().x, 2.f, 1e-4f);
  EXPECT_NEAR(lane.back().y, 48.f, 1e-4f);
  EXPECT_NEAR(lane[1].x, 2.f, 1e-4f);
  EXPECT_NEAR(lane[1].y, 48.f, 1e-4f);
}

TEST(RoadGraphTest, ShippedCityIsOneConnectedNetwork) {
  engine::Debug::setConsoleEnabled(false);
  std::string error;
  const auto city = content::loadCityLayout(content::defaultCityLayoutPath(), error);
  ASSERT_TRUE(city) << error;
  const RoadGraph g = RoadGraph::fromCity(*city);
  ASSERT_GT(g.nodes().size(), 20u);
  // Every junction reaches every other one.
  for (const auto& n : g.nodes()) {
    const auto r = g.route(g.nodes().front().p, {1, 0}, n.p);
    EXPECT_FALSE(r.empty() && glm::length(n.p - g.nodes().front().p) > 0.1f) << n.p.x << "," << n.p.y;
  }
}
