// The grid behind the crowd's neighbour queries, held against a brute-force
// scan: the same items within a radius, in the same order once sorted by id,
// and the same nearest item with ties going to the smaller id.
#include "crowd/population/spatial_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "platform/random/random.h"

namespace {

using Crowd::SpatialGrid;
using engine::Vec3;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// What the grid should hold: id -> position.
using Model = std::map<std::uint32_t, Vec3>;

std::vector<std::uint32_t> bruteNear(const Model& model, const Vec3& c, float r) {
  std::vector<std::uint32_t> out;
  for (const auto& [id, p] : model)
    if (engine::distance(c, p) < r) out.push_back(id);
  return out;
}

// Visits everything once, and keeps what is nearer than r, sorted by id.
std::vector<std::uint32_t> gridNear(const SpatialGrid& grid, const Vec3& c, float r) {
  std::vector<std::uint32_t> seen, out;
  grid.visitNear(c, r, [&](std::uint32_t id, const Vec3& p) {
    seen.push_back(id);
    if (engine::distance(c, p) < r) out.push_back(id);
  });
  std::sort(seen.begin(), seen.end());
  EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end()) << "an item visited twice";
  std::sort(out.begin(), out.end());
  return out;
}

// Nearest item with an odd id (a filter, as the crowd's queries have), ties to the smaller id.
std::int64_t bruteNearest(const Model& model, const Vec3& c) {
  float best = std::numeric_limits<float>::infinity();
  std::int64_t at = -1;
  for (const auto& [id, p] : model) {
    const float d = engine::distance(c, p);
    if (id % 2 == 1 && d < best) {
      best = d;
      at = id;
    }
  }
  return at;
}

std::int64_t gridNearest(const SpatialGrid& grid, const Vec3& c) {
  float best = std::numeric_limits<float>::infinity();
  std::int64_t at = -1;
  grid.visitOutwards(
      c,
      [&](std::uint32_t id, const Vec3& p) {
        const float d = engine::distance(c, p);
        if (id % 2 == 1 && (d < best || (d == best && id < at))) {
          best = d;
          at = id;
        }
      },
      [&](float bound) { return bound <= best; });
  return at;
}

Vec3 randomPoint(float half) {
  return {engine::Random::range(-half, half), engine::Random::range(-1.f, 1.f),
          engine::Random::range(-half, half)};
}

// Centres at random, on cell borders and corners, a hair inside a border (so
// items two cells away lie barely more than a cell off), and far outside the cloud.
std::vector<Vec3> centres(float cell) {
  std::vector<Vec3> out{{0.f, 0.f, 0.f},          {cell, 0.f, -cell},   {-3.f * cell, 0.5f, 2.f * cell},
                        {cell - 1e-3f, 0.f, 0.f}, {-1e-3f, 0.f, -cell}, {cell * 3.f - 1e-3f, 0.f, cell * 5.f},
                        {500.f, 0.f, 500.f},      {-9000.f, 0.f, 3.f},  {1e6f, 0.f, 0.f}};
  for (int k = 0; k < 40; ++k) out.push_back(randomPoint(45.f));
  return out;
}

void expectMatches(const SpatialGrid& grid, const Model& model) {
  ASSERT_EQ(grid.size(), model.size());
  const float s = grid.cellSize();
  for (const Vec3& c : centres(s)) {
    for (float r : {0.f, 0.5f, s + 0.01f, 2.f * s + 0.01f, 4.f, 5.25f, 13.f, 200.f,
                    std::numeric_limits<float>::infinity()})
      EXPECT_EQ(gridNear(grid, c, r), bruteNear(model, c, r)) << "centre " << c.x << "," << c.z << " r " << r;
    EXPECT_EQ(gridNearest(grid, c), bruteNearest(model, c)) << "centre " << c.x << "," << c.z;
  }
}

// A seeded cloud with points on cell borders (also negative ones), several
// items on one spot, and points at equal distances in different cells.
Model cloud(SpatialGrid& grid) {
  engine::Random::seed(7);
  Model model;
  std::uint32_t id = 0;
  const auto add = [&](const Vec3& p) {
    grid.place(id, p);
    model[id++] = p;
  };
  for (int k = 0; k < 600; ++k) add(randomPoint(40.f));
  const float s = grid.cellSize();
  for (int i = -5; i <= 5; ++i)
    for (int j = -5; j <= 5; j += 5) add({s * static_cast<float>(i), 0.f, s * static_cast<float>(j)});
  for (int k = 0; k < 3; ++k) add({2.f * s, 0.f, 2.f * s});
  for (const Vec3& p : {Vec3{3.f, 0.f, 0.f}, Vec3{-3.f, 0.f, 0.f}, Vec3{0.f, 0.f, 3.f}, Vec3{0.f, 0.f, -3.f}})
    add(p);
  return model;
}

TEST(SpatialGrid, RangeAndNearestQueriesMatchABruteForceScan) {
  for (int log2 : {0, 2, 3}) {
    SpatialGrid grid(log2);
    const Model model = cloud(grid);
    expectMatches(grid, model);
  }
}

TEST(SpatialGrid, StaysExactAsItemsMoveLeaveAndGoOutOfReach) {
  SpatialGrid grid(2);
  Model model = cloud(grid);
  engine::Random::seed(11);
  for (auto it = model.begin(); it != model.end();) {
    const int roll = engine::Random::range(0, 10);
    if (roll == 0) {
      grid.remove(it->first);
      it = model.erase(it);
      continue;
    }
    Vec3 p = it->second;
    if (roll < 5)
      p += Vec3{engine::Random::range(-0.5f, 0.5f), 0.f, engine::Random::range(-0.5f, 0.5f)};
    else if (roll < 8)
      p = randomPoint(40.f);
    else if (roll == 8)
      p = {kNaN, 0.f, 1.f};  // not finite: visited by every walk
    else
      p = {70000.f, 0.f, -70000.f};  // too far out for exact cells
    grid.place(it->first, p);
    it->second = p;
    ++it;
  }
  expectMatches(grid, model);

  // Back within reach, the same items are bucketed again.
  for (auto& [id, p] : model) {
    if (std::isfinite(p.x) && std::fabs(p.x) < 1000.f) continue;
    p = randomPoint(40.f);
    grid.place(id, p);
  }
  expectMatches(grid, model);
}

TEST(SpatialGrid, ASparseCrowdIsWalkedOnceWhateverTheCentre) {
  SpatialGrid grid(2);
  Model model;
  const Vec3 spots[] = {
      {-30000.f, 0.f, -30000.f}, {30000.f, 0.f, 30000.f}, {0.5f, 0.f, 0.5f}, {4.f, 0.f, 4.f}};
  // Near spots first, then the far ones: the cells are found through a
  // table over the occupied box until it grows too large for one.
  for (std::uint32_t id : {2u, 3u, 0u, 1u}) {
    grid.place(id * 2 + 1, spots[id]);
    model[id * 2 + 1] = spots[id];
    expectMatches(grid, model);
  }
  grid.place(9, {-8.f, 0.f, 12.f});  // a new cell once the box is that large
  model[9] = {-8.f, 0.f, 12.f};
  expectMatches(grid, model);

  grid.clear();
  EXPECT_EQ(grid.size(), 0u);
  EXPECT_TRUE(gridNear(grid, {0.f, 0.f, 0.f}, 1e9f).empty());
}

}  // namespace
