// The steering's corridor move ends where dtPathCorridor::movePosition ends,
// on the same polygons, bit for bit, over random moves on a mesh of many
// polygons, including corridors that come back through the polygons they
// started on.
#include "platform/nav/detail/corridor_move.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/nav/detail/mesh_builder.h"

using namespace engine;
using namespace engine::nav;

namespace {

void box(BuildGeometry& g, float x, float z, float half, float height) {
  const Vec3 p[8] = {{x - half, 0.f, z - half},    {x + half, 0.f, z - half},    {x + half, 0.f, z + half},
                     {x - half, 0.f, z + half},    {x - half, height, z - half}, {x + half, height, z - half},
                     {x + half, height, z + half}, {x - half, height, z + half}};
  const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                            {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  for (const auto& f : faces) g.add(p[f[0]], p[f[1]], p[f[2]], 0, Volume::Obstacle);
}

struct QueryDeleter {
  void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};

}  // namespace

TEST(CorridorMove, MatchesDetoursMovePositionBitForBit) {
  // Ground across four tiles with a field of pillars: many small polygons.
  BuildGeometry g;
  g.add({-24.f, 0.f, -24.f}, {24.f, 0.f, 24.f}, {24.f, 0.f, -24.f}, 0, Volume::None);
  g.add({-24.f, 0.f, -24.f}, {-24.f, 0.f, 24.f}, {24.f, 0.f, 24.f}, 0, Volume::None);
  for (float x = -20.f; x <= 20.f; x += 5.f)
    for (float z = -20.f; z <= 20.f; z += 5.f) box(g, x + 0.7f * std::sin(z), z, 0.8f, 3.f);
  NavMeshBuildSettings settings;
  settings.buildThreads = 1;
  NavMeshBuildReport report;
  NavMeshPtr mesh = buildNavMesh(g, settings, report);
  ASSERT_TRUE(mesh);
  ASSERT_GT(report.polygons, 200);
  std::unique_ptr<dtNavMeshQuery, QueryDeleter> query(dtAllocNavMeshQuery());
  ASSERT_TRUE(dtStatusSucceed(query->init(mesh.get(), 2048)));
  dtQueryFilter filter;

  std::mt19937 rng(11);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  const float extents[3] = {2.f, 4.f, 2.f};
  auto randomPoint = [&](dtPolyRef& ref, float* pt) {
    do {
      const float c[3] = {uni(-23.f, 23.f), 0.f, uni(-23.f, 23.f)};
      query->findNearestPoly(c, extents, &filter, &ref, pt);
    } while (!ref);
  };
  auto findPath = [&](dtPolyRef a, const float* pa, dtPolyRef b, const float* pb, std::vector<dtPolyRef>& out) {
    dtPolyRef polys[kCrowdCorridorSize];
    int n = 0;
    query->findPath(a, b, pa, pb, &filter, polys, &n, kCrowdCorridorSize);
    out.assign(polys, polys + n);
  };

  int moves = 0, merged = 0, revisiting = 0;
  for (int trial = 0; trial < 300; ++trial) {
    dtPolyRef start = 0, end = 0, turn = 0;
    float startPos[3], endPos[3], turnPos[3];
    randomPoint(start, startPos);
    randomPoint(end, endPos);
    std::vector<dtPolyRef> path;
    findPath(start, startPos, end, endPos, path);
    if (path.empty()) continue;
    if (trial % 3 == 0) {
      // Out to a turning point, back past the start and on: the corridor
      // holds its first polygons twice.
      randomPoint(turn, turnPos);
      std::vector<dtPolyRef> out, back, on;
      findPath(start, startPos, turn, turnPos, out);
      findPath(turn, turnPos, start, startPos, back);
      if (out.empty() || back.empty()) continue;
      path = out;
      path.insert(path.end(), back.begin() + 1, back.end());
      path.insert(path.end(), path.begin() + 1, path.begin() + std::min<std::size_t>(path.size(), 6));
      path.resize(std::min<std::size_t>(path.size(), kCrowdCorridorSize - 1));
      ++revisiting;
    }
    dtPathCorridor ours, theirs;
    ASSERT_TRUE(ours.init(kCrowdCorridorSize));
    ASSERT_TRUE(theirs.init(kCrowdCorridorSize));
    for (dtPathCorridor* c : {&ours, &theirs}) {
      c->reset(start, startPos);
      c->setCorridor(endPos, path.data(), static_cast<int>(path.size()));
    }
    for (int step = 0; step < 60; ++step) {
      // Mostly a frame's walk, sometimes a long jump across several polygons,
      // sometimes off the mesh into a pillar.
      const float reach = step % 7 == 0 ? 4.f : 0.3f;
      const float* pos = theirs.getPos();
      const float npos[3] = {pos[0] + uni(-reach, reach), pos[1], pos[2] + uni(-reach, reach)};
      const int before = theirs.getPathCount();
      const bool okTheirs = theirs.movePosition(npos, query.get(), &filter);
      const bool okOurs = moveCorridorPosition(ours, kCrowdCorridorSize, npos, query.get(), &filter);
      ASSERT_EQ(okOurs, okTheirs);
      ++moves;
      merged += theirs.getPathCount() != before;
      ASSERT_EQ(std::memcmp(ours.getPos(), theirs.getPos(), sizeof(float) * 3), 0) << trial << " " << step;
      ASSERT_EQ(std::memcmp(ours.getTarget(), theirs.getTarget(), sizeof(float) * 3), 0);
      ASSERT_EQ(ours.getPathCount(), theirs.getPathCount()) << trial << " " << step;
      ASSERT_EQ(std::memcmp(ours.getPath(), theirs.getPath(), sizeof(dtPolyRef) * theirs.getPathCount()), 0);
    }
  }
  // The moves did merge corridors, and some of them revisiting ones.
  EXPECT_GT(moves, 10000);
  EXPECT_GT(merged, moves / 20);
  EXPECT_GT(revisiting, 50);
}

TEST(CorridorMove, ScansFindTheLastMatchAtEveryLengthAndPlace) {
  // Ids from a small range so that matches fall anywhere, lengths across the
  // lane blocks' remainders, and corridors with no match at all.
  std::mt19937 rng(3);
  std::vector<bool> wides = {false};
  if (corridorScanWideAvailable()) wides.push_back(true);
  int found = 0, none = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const int npath = static_cast<int>(rng() % (kCrowdCorridorSize + 1));
    const int nvisited = 1 + static_cast<int>(rng() % 16);
    const unsigned range = trial % 2 ? 40u : 4000u;
    std::vector<dtPolyRef> path(static_cast<std::size_t>(npath)), visited(static_cast<std::size_t>(nvisited));
    for (auto& p : path) p = 1 + rng() % range;
    for (auto& v : visited) v = 1 + rng() % range;
    int expected = -1;
    for (int i = npath - 1; i >= 0 && expected < 0; --i)
      for (const dtPolyRef v : visited)
        if (path[static_cast<std::size_t>(i)] == v) expected = i;
    (expected < 0 ? none : found) += 1;
    for (const bool wide : wides)
      ASSERT_EQ(lastCorridorMatch(path.data(), npath, visited.data(), nvisited, wide), expected)
          << trial << " " << wide;
  }
  EXPECT_GT(found, 1000);
  EXPECT_GT(none, 1000);
}
