// The steering's corridor move ends where dtPathCorridor::movePosition ends,
// on the same polygons, bit for bit, over random moves on a mesh of many
// polygons, including corridors that come back through the polygons they
// started on; and its corners are dtPathCorridor::findCorners', bit for bit.
#include "platform/nav/detail/corridor_move.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/nav/detail/corridor_corners.h"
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

// Ground across four tiles with a field of pillars: many small polygons.
NavMeshPtr pillarField() {
  BuildGeometry g;
  g.add({-24.f, 0.f, -24.f}, {24.f, 0.f, 24.f}, {24.f, 0.f, -24.f}, 0, Volume::None);
  g.add({-24.f, 0.f, -24.f}, {-24.f, 0.f, 24.f}, {24.f, 0.f, 24.f}, 0, Volume::None);
  for (float x = -20.f; x <= 20.f; x += 5.f)
    for (float z = -20.f; z <= 20.f; z += 5.f) box(g, x + 0.7f * std::sin(z), z, 0.8f, 3.f);
  NavMeshBuildSettings settings;
  settings.buildThreads = 1;
  NavMeshBuildReport report;
  NavMeshPtr mesh = buildNavMesh(g, settings, report);
  EXPECT_GT(report.polygons, 200);
  return mesh;
}

}  // namespace

TEST(CorridorMove, MatchesDetoursMovePositionBitForBit) {
  NavMeshPtr mesh = pillarField();
  ASSERT_TRUE(mesh);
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

TEST(CorridorCorners, MatchDetoursFindCornersBitForBit) {
  NavMeshPtr mesh = pillarField();
  ASSERT_TRUE(mesh);
  std::unique_ptr<dtNavMeshQuery, QueryDeleter> query(dtAllocNavMeshQuery());
  ASSERT_TRUE(dtStatusSucceed(query->init(mesh.get(), 2048)));
  dtQueryFilter filter;
  std::mt19937 rng(5);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  const float extents[3] = {2.f, 4.f, 2.f};
  auto randomPoint = [&](dtPolyRef& ref, float* pt) {
    do {
      const float c[3] = {uni(-23.f, 23.f), 0.f, uni(-23.f, 23.f)};
      query->findNearestPoly(c, extents, &filter, &ref, pt);
    } while (!ref);
  };

  int calls = 0, broken = 0, pruned = 0, nearPortal = 0;
  int counts[DT_CROWDAGENT_MAX_CORNERS + 1] = {};
  dtPathCorridor corridor;
  ASSERT_TRUE(corridor.init(kCrowdCorridorSize));
  // A new goal from where the corridor stands. Some corridors lose a polygon
  // midway (not linked to the next) or hold one that is no polygon at all;
  // some end off their last polygon.
  auto newGoal = [&](int plan) {
    dtPolyRef start = corridor.getFirstPoly(), end = 0;
    float startPos[3], endPos[3];
    if (start)
      dtVcopy(startPos, corridor.getPos());
    else
      randomPoint(start, startPos);
    randomPoint(end, endPos);
    dtPolyRef polys[kCrowdCorridorSize];
    int n = 0;
    query->findPath(start, end, startPos, endPos, &filter, polys, &n, kCrowdCorridorSize);
    if (n < 1) polys[n++] = start;
    if (plan % 9 == 1 && n > 3) {
      std::memmove(polys + n / 2, polys + n / 2 + 1, sizeof(dtPolyRef) * static_cast<std::size_t>(n - n / 2 - 1));
      --n;
      ++broken;
    } else if (plan % 9 == 2 && n > 1) {
      polys[n / 2 + 1 < n ? n / 2 + 1 : n - 1] ^= 0x7fffu;
      ++broken;
    } else if (plan % 9 == 3) {
      endPos[0] += uni(-3.f, 3.f);
      endPos[2] += uni(-3.f, 3.f);
    }
    corridor.reset(start, startPos);
    corridor.setCorridor(endPos, polys, n);
  };

  for (int plan = 0; plan < 1000; ++plan) {
    newGoal(plan);
    const int maxCorners = plan % 7 == 0 ? 1 + plan % 3 : DT_CROWDAGENT_MAX_CORNERS;
    for (int step = 0; step < 60; ++step) {
      // Stale entries beyond the count stay as they were, as in Detour's.
      float oursV[DT_CROWDAGENT_MAX_CORNERS * 3], theirsV[DT_CROWDAGENT_MAX_CORNERS * 3];
      unsigned char oursF[DT_CROWDAGENT_MAX_CORNERS], theirsF[DT_CROWDAGENT_MAX_CORNERS];
      dtPolyRef oursP[DT_CROWDAGENT_MAX_CORNERS], theirsP[DT_CROWDAGENT_MAX_CORNERS];
      for (int k = 0; k < DT_CROWDAGENT_MAX_CORNERS; ++k) {
        oursV[k * 3] = oursV[k * 3 + 1] = oursV[k * 3 + 2] = theirsV[k * 3] = theirsV[k * 3 + 1] =
            theirsV[k * 3 + 2] = static_cast<float>(k) + 0.5f;
        oursF[k] = theirsF[k] = static_cast<unsigned char>(0xa0 + k);
        oursP[k] = theirsP[k] = 0xdead0000u + static_cast<dtPolyRef>(k);
      }
      const int theirs = corridor.findCorners(theirsV, theirsF, theirsP, maxCorners, query.get(), &filter);
      const int ours = findCorridorCorners(corridor, oursV, oursF, oursP, maxCorners, query.get());
      ++calls;
      ++counts[theirs];
      ASSERT_EQ(ours, theirs) << plan << " " << step;
      ASSERT_EQ(std::memcmp(oursV, theirsV, sizeof oursV), 0) << plan << " " << step;
      ASSERT_EQ(std::memcmp(oursF, theirsF, sizeof oursF), 0) << plan << " " << step;
      ASSERT_EQ(std::memcmp(oursP, theirsP, sizeof oursP), 0) << plan << " " << step;
      if (theirs == 0 || (theirs == 1 && (theirsF[0] & DT_STRAIGHTPATH_END) &&
                          dtVdist2DSqr(theirsV, corridor.getPos()) < 0.25f))
        break;  // at the goal, or as near as the corridor comes
      // Walk towards the first corner, sometimes right onto it (the next
      // call drops it), sometimes off the first polygon, as after a push.
      const float* pos = corridor.getPos();
      float npos[3];
      dtVcopy(npos, pos);
      float cross[3 * 3];
      int ncross = 0;
      if (step % 4 == 1 && corridor.getPathCount() > 1)
        query->findStraightPath(pos, corridor.getTarget(), corridor.getPath(), corridor.getPathCount(), cross,
                                nullptr, nullptr, &ncross, 3, DT_STRAIGHTPATH_ALL_CROSSINGS);
      if (step % 4 == 3) {
        dtVcopy(npos, theirsV);
      } else if (ncross > 1) {
        // Half a millimetre short of the first portal, where Detour's funnel
        // passes that portal by.
        const float dx = pos[0] - cross[3], dz = pos[2] - cross[5];
        const float len = std::sqrt(dx * dx + dz * dz);
        if (len > 0.f) {
          npos[0] = cross[3] + dx / len * 5e-4f;
          npos[2] = cross[5] + dz / len * 5e-4f;
        }
        ++nearPortal;
      } else {
        const float dx = theirsV[0] - pos[0], dz = theirsV[2] - pos[2];
        const float len = std::sqrt(dx * dx + dz * dz);
        const float stride = std::min(len, uni(0.1f, 1.5f));
        if (len > 0.f) {
          npos[0] += dx / len * stride + uni(-0.3f, 0.3f);
          npos[2] += dz / len * stride + uni(-0.3f, 0.3f);
        }
      }
      if (step % 9 == 8 || ncross > 1) {
        if (ncross <= 1) {
          npos[0] += uni(-2.f, 2.f);
          npos[2] += uni(-2.f, 2.f);
        }
        const std::vector<dtPolyRef> path(corridor.getPath(), corridor.getPath() + corridor.getPathCount());
        float target[3];
        dtVcopy(target, corridor.getTarget());
        corridor.reset(path[0], npos);
        corridor.setCorridor(target, path.data(), static_cast<int>(path.size()));
      } else {
        corridor.movePosition(npos, query.get(), &filter);
        if (dtVdist2DSqr(corridor.getPos(), theirsV) <= 1e-4f) ++pruned;
      }
    }
  }
  // Corners of every count, broken corridors, corners reached and starts
  // just short of a portal all came up.
  EXPECT_GT(calls, 10000);
  EXPECT_GT(nearPortal, 1000);
  for (const int c : counts) EXPECT_GT(c, 200);
  EXPECT_GT(broken, 60);
  EXPECT_GT(pruned, 1000);
}
