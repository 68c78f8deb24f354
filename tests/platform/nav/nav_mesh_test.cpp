// The walkable mesh built from geometry components, and the queries on it.
#include <string>
#include <vector>

#include "nav_fixture.h"

using namespace engine;
using engine::testing::isInfinite;
using engine::testing::NavScene;

namespace {

// Checks how the walkable mesh is built from scene geometry and what its static queries answer.
// Each test puts ground, buildings or raw triangles into the fixture's world, builds, then queries
// points whose answers follow from the dimensions: mesh edges lie 0.5 m from walls and from the
// ground's border. The mesh does not follow later scene edits by itself, so tests build again
// after a change and run a frame after destroying objects. This helper states what a missed query
// leaves in its result: no hit, with position and distance infinite.
void expectMiss(const NavMeshHit& hit) {
  EXPECT_FALSE(hit.hit);
  EXPECT_TRUE(isInfinite(hit.position));
  EXPECT_TRUE(std::isinf(hit.distance));
}

}  // namespace

TEST_F(NavScene, SettingsCountIsOneOnlyWhileAMeshExists) {
  EXPECT_EQ(NavMesh::getSettingsCount(), 0);
  EXPECT_FALSE(NavMesh::build());  // nothing in the scene
  EXPECT_EQ(NavMesh::getSettingsCount(), 0);

  block();
  EXPECT_TRUE(NavMesh::build());
  EXPECT_EQ(NavMesh::getSettingsCount(), 1);
  EXPECT_GT(NavMesh::lastBuild().polygons, 0);
  EXPECT_EQ(NavMesh::lastBuild().errors, 0);

  world.destroy(world.find("Ground"));
  frames(1);
  // A failed build also discards the mesh built before it, which is why the sample below misses at
  // a point that was pavement a moment ago.
  EXPECT_FALSE(NavMesh::build());  // a building alone has nothing to walk on
  EXPECT_EQ(NavMesh::getSettingsCount(), 0);
  NavMeshHit hit;
  EXPECT_FALSE(NavMesh::samplePosition({0.f, 0.f, -15.f}, hit, 1.f));
}

TEST_F(NavScene, SceneLoadBuildsTheMeshOfTheNewScene) {
  // The scene's builder ignores its parameter because block() already works on the fixture's
  // world. The second scene has no builder, so it loads empty.
  world.scenes().setBuildList({{"Block", [this](World&) { block(); }}, {"Empty", {}}});
  // No explicit build follows: loading the scene has to produce the mesh by itself, and loading
  // the empty one has to remove it.
  world.scenes().loadNow(0);
  EXPECT_EQ(NavMesh::getSettingsCount(), 1);
  NavMeshHit hit;
  EXPECT_TRUE(NavMesh::samplePosition({0.f, 0.f, -15.f}, hit, 1.f));

  world.scenes().loadNow(1);
  EXPECT_EQ(NavMesh::getSettingsCount(), 0);
  EXPECT_FALSE(NavMesh::samplePosition({0.f, 0.f, -15.f}, hit, 1.f));
}

// Answers are kept for repeated questions: a new mesh must answer afresh.
TEST_F(NavScene, SamplePositionRepeatedAcrossARebuildAnswersFromTheNewMesh) {
  ground({0.f, 0.f, 0.f}, 60.f, 60.f);
  ASSERT_TRUE(NavMesh::build());
  NavMeshHit first, again;
  ASSERT_TRUE(NavMesh::samplePosition({1.f, 0.5f, 1.f}, first, 1.f));
  // The same arguments as before, so that a kept answer can be used; it has to equal the first one
  // exactly.
  ASSERT_TRUE(NavMesh::samplePosition({1.f, 0.5f, 1.f}, again, 1.f));
  EXPECT_EQ(again.position, first.position);
  EXPECT_EQ(again.distance, first.distance);

  building({0.f, 0.f, 0.f}, 2 * kHalfBuilding, 2 * kHalfBuilding);
  ASSERT_TRUE(NavMesh::build());
  NavMeshHit after;
  // Again the same question. The hole now reaches to 10.5 m, so the nearest mesh is about 9.5 m
  // away and a reach of 1 m finds nothing.
  EXPECT_FALSE(NavMesh::samplePosition({1.f, 0.5f, 1.f}, after, 1.f));  // under the building now
  EXPECT_FALSE(after.hit);
}

TEST_F(NavScene, SamplePositionFindsTheNearestPointAndMissesOverTheHole) {
  block();
  ASSERT_TRUE(NavMesh::build());
  // `expected` is read only for rows that should be found; the others must come back as clean
  // misses.
  struct Case {
    const char* what;
    Vec3 point;
    float maxDistance;
    int mask;
    bool found;
    Vec3 expected;
  };
  // The rows follow from the hole's edge at 10.5 m. From z = -10.2 the mesh is 0.3 m away, within
  // the reach of 1 m; from z = -3 it is 7.5 m away, within the reach of 8 m; from the centre it is
  // 10.5 m away and out of reach. A roof gives no mesh, because the building is an obstacle and
  // not walkable ground.
  const Case cases[] = {
      {"on the pavement", {5.f, 0.f, -15.f}, 1.f, kAllAreas, true, {5.f, 0.f, -15.f}},
      {"just above the pavement", {5.f, 0.6f, -15.f}, 1.f, kAllAreas, true, {5.f, 0.f, -15.f}},
      {"inside the band eroded round the wall", {0.f, 0.f, -10.2f}, 1.f, kAllAreas, true, {0.f, 0.f, -10.5f}},
      {"over the hole under the building", {0.f, 0.f, 0.f}, 1.f, kAllAreas, false, {}},
      {"on the roof", {0.f, 10.f, 0.f}, 1.f, kAllAreas, false, {}},
      {"too far above the pavement", {5.f, 3.f, -15.f}, 1.f, kAllAreas, false, {}},
      {"outside the ground", {40.f, 0.f, 0.f}, 1.f, kAllAreas, false, {}},
      {"with a mask without the pavement's area", {5.f, 0.f, -15.f}, 1.f, 1 << 3, false, {}},
      {"with a negative distance", {5.f, 0.f, -15.f}, -1.f, kAllAreas, false, {}},
      {"reaching the pavement from the hole", {0.f, 0.f, -3.f}, 8.f, kAllAreas, true, {0.f, 0.f, -10.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NavMeshHit hit;
    const bool found = NavMesh::samplePosition(c.point, hit, c.maxDistance, c.mask);
    ASSERT_EQ(found, c.found);
    if (!found) {
      expectMiss(hit);
      continue;
    }
    EXPECT_TRUE(hit.hit);
    // The mesh lies up to one voxel (0.1 m) above the ground; edges snap to the 0.25 m grid.
    EXPECT_NEAR(hit.position.x, c.expected.x, 0.3f);
    EXPECT_NEAR(hit.position.z, c.expected.z, 0.3f);
    EXPECT_NEAR(hit.position.y, c.expected.y, 0.15f);
    // Measured against the position actually returned, so the grid's tolerance does not loosen
    // this check.
    EXPECT_NEAR(hit.distance, distance(c.point, hit.position), 1e-4f);
    EXPECT_LE(hit.distance, c.maxDistance);
    // The mask is a bit per area: the pavement is area 0, hence 1 << 0.
    EXPECT_EQ(hit.mask, 1);
    EXPECT_GT(hit.normal.y, 0.99f);
  }
}

TEST_F(NavScene, FindClosestEdgeOnThePavement) {
  block();
  ASSERT_TRUE(NavMesh::build());
  struct Case {
    const char* what;
    Vec3 point;
    Vec3 edge;
    Vec3 normal;
  };
  // Normals point from the edge back to the walkable side. For the outer border that is inwards:
  // the ground ends at x = -30, erosion moves the edge to -29.5, and the normal is +x.
  const Case cases[] = {
      {"north of the building", {0.f, 0.f, -13.f}, {0.f, 0.f, -10.5f}, {0.f, 0.f, -1.f}},
      {"east of the building", {12.f, 0.f, 2.f}, {10.5f, 0.f, 2.f}, {1.f, 0.f, 0.f}},
      {"near the block's outer edge", {-27.f, 0.f, 0.f}, {-29.5f, 0.f, 0.f}, {1.f, 0.f, 0.f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NavMeshHit hit;
    ASSERT_TRUE(NavMesh::findClosestEdge(c.point, hit));
    EXPECT_TRUE(hit.hit);
    EXPECT_NEAR(hit.position.x, c.edge.x, 0.3f);
    EXPECT_NEAR(hit.position.z, c.edge.z, 0.3f);
    // Each edge point differs from its query point along one axis only, so the sum of the two
    // differences is the distance.
    EXPECT_NEAR(hit.distance, std::abs(c.edge.x - c.point.x) + std::abs(c.edge.z - c.point.z), 0.3f);
    EXPECT_GT(glm::dot(hit.normal, c.normal), 0.95f);
  }
  NavMeshHit hit;
  EXPECT_FALSE(NavMesh::findClosestEdge({500.f, 0.f, 500.f}, hit));
  expectMiss(hit);
}

TEST_F(NavScene, RaycastStopsAtTheBuilding) {
  block();
  ASSERT_TRUE(NavMesh::build());
  NavMeshHit hit;
  // The return value is true when the ray is blocked, not when the way is clear.
  EXPECT_TRUE(NavMesh::raycast({-20.f, 0.f, 0.f}, {20.f, 0.f, 0.f}, hit));
  EXPECT_TRUE(hit.hit);
  EXPECT_NEAR(hit.position.x, -10.5f, 0.3f);
  // From x = -20 to the hole's edge at -10.5.
  EXPECT_NEAR(hit.distance, 9.5f, 0.3f);
  EXPECT_LT(hit.normal.x, -0.95f);

  EXPECT_FALSE(NavMesh::raycast({-20.f, 0.f, -15.f}, {20.f, 0.f, -15.f}, hit));
  EXPECT_FALSE(hit.hit);
  // An unobstructed ray still fills in the result, with its end point and the full length of 40 m.
  EXPECT_NEAR(hit.position.x, 20.f, 1e-3f);
  EXPECT_NEAR(hit.distance, 40.f, 1e-2f);

  // A ray that does not start on the mesh is blocked where it starts.
  EXPECT_TRUE(NavMesh::raycast({0.f, 0.f, 0.f}, {0.f, 0.f, -20.f}, hit));
  EXPECT_EQ(hit.distance, 0.f);
}

TEST_F(NavScene, CalculatePathGoesRoundTheBuilding) {
  block();
  ground({100.f, 0.f, 0.f}, 10.f, 10.f);  // an island nobody can walk to
  ASSERT_TRUE(NavMesh::build());
  NavMeshPath path;
  ASSERT_TRUE(NavMesh::calculatePath({-20.f, 0.f, 0.f}, {20.f, 0.f, 0.f}, kAllAreas, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::Complete);
  // A start, an end and at least one corner between them, since the straight line is blocked.
  ASSERT_GE(path.corners.size(), 3u);
  EXPECT_NEAR(path.corners.front().x, -20.f, 1e-3f);
  EXPECT_NEAR(path.corners.back().x, 20.f, 1e-3f);
  float length = 0.f;
  for (std::size_t i = 1; i < path.corners.size(); ++i) {
    const Vec3 a = path.corners[i - 1], b = path.corners[i];
    length += distance(a, b);
    // Corners alone could lie outside the building while a segment between them cuts through it,
    // so points along each segment are tested too.
    for (float t = 0.f; t <= 1.f; t += 0.01f) EXPECT_FALSE(insideBuilding(glm::mix(a, b, t), 0.2f));
  }
  EXPECT_GT(length, 45.f);  // round a corner pair of the 21 m hole, not through it
  // The shortest way is about 49 m: two legs of 14.2 m and one side of 21 m. The upper bound rules
  // out a path with a needless detour.
  EXPECT_LT(length, 55.f);

  // An unreachable goal is not a failure: the call succeeds with a partial path that stays on the
  // block, whose ground ends at x = 30.
  ASSERT_TRUE(NavMesh::calculatePath({-20.f, 0.f, 0.f}, {100.f, 0.f, 0.f}, kAllAreas, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::Partial);
  EXPECT_LT(path.corners.back().x, 30.f);

  EXPECT_FALSE(NavMesh::calculatePath({0.f, 0.f, 0.f}, {20.f, 0.f, 0.f}, kAllAreas, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::Invalid);
  // `path` still held the partial result, so a failed call has to clear it and not leave old
  // corners behind.
  EXPECT_TRUE(path.corners.empty());
}

TEST_F(NavScene, AreaMasksChooseWhichGroundIsWalked) {
  ground({-15.f, 0.f, 0.f}, 30.f, 30.f, 0);  // pavement
  // The two grounds meet at x = 0, so the mesh continues across and a path may change area there.
  ground({15.f, 0.f, 0.f}, 30.f, 30.f, 3);   // road
  ASSERT_TRUE(NavMesh::build());
  NavMeshHit hit;
  ASSERT_TRUE(NavMesh::samplePosition({15.f, 0.f, 0.f}, hit, 1.f));
  EXPECT_EQ(hit.mask, 1 << 3);
  EXPECT_FALSE(NavMesh::samplePosition({15.f, 0.f, 0.f}, hit, 1.f, 1 << 0));

  NavMeshPath path;
  ASSERT_TRUE(NavMesh::calculatePath({-20.f, 0.f, 0.f}, {20.f, 0.f, 0.f}, kAllAreas, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::Complete);
  ASSERT_TRUE(NavMesh::calculatePath({-20.f, 0.f, 0.f}, {-5.f, 0.f, 5.f}, 1 << 0, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::Complete);
  // A goal on an excluded area makes the call fail outright, unlike the unreachable island, which
  // gave a partial path.
  EXPECT_FALSE(NavMesh::calculatePath({-20.f, 0.f, 0.f}, {20.f, 0.f, 0.f}, 1 << 0, path));  // no road allowed
}

TEST_F(NavScene, ShapesFollowTheirObjectsTransform) {
  ground({0.f, 0.f, 0.f}, 60.f, 60.f);
  GameObject* b = building({0.f, 0.f, 0.f}, 20.f, 20.f);
  b->transform().setEulerAngles({0.f, 45.f, 0.f});  // its corner now reaches 14.1 m along z
  ASSERT_TRUE(NavMesh::build());
  NavMeshHit hit;
  // Turning swaps both answers. Unturned, the building ends at z = -10 and this point is open
  // pavement; turned, its corner reaches -14.1 and covers it.
  EXPECT_FALSE(NavMesh::samplePosition({0.f, 0.f, -13.f}, hit, 0.5f));
  // Unturned, this point lies inside the building's corner. Turned, it is about 12.7 m from the
  // centre along the diagonal while the face is at 10 m.
  EXPECT_TRUE(NavMesh::samplePosition({9.f, 0.f, -9.f}, hit, 0.5f));  // beside the turned face
}

TEST_F(NavScene, WalkableSolidsAreWalkedOnTopOnly) {
  ground({0.f, 0.f, 0.f}, 40.f, 40.f);
  GameObject* platform = world.createObject("Platform");
  // The box is centred at 1.5 m and is 3 m high, so it stands on the ground with its top at 3 m.
  platform->addComponent<NavMeshGeometry>()->setBox({0.f, 1.5f, 0.f}, {10.f, 3.f, 10.f});
  ASSERT_TRUE(NavMesh::build());
  EXPECT_TRUE(NavMesh::isOnNavMesh({0.f, 3.f, 0.f}));
  EXPECT_FALSE(NavMesh::isOnNavMesh({0.f, 0.f, 0.f}));  // inside the platform, though 3 m of head room
  EXPECT_TRUE(NavMesh::isOnNavMesh({0.f, 0.f, 10.f}));
}

TEST_F(NavScene, TrianglesAddedDirectlyComeInEitherWinding) {
  const std::vector<Vec3> quad = {
      {-10.f, 0.f, -10.f}, {10.f, 0.f, -10.f}, {10.f, 0.f, 10.f}, {-10.f, 0.f, 10.f}};
  const std::vector<int> tris = {0, 1, 2, 0, 3, 2};  // the second one winds the other way
  // The returned object owns the added shape; destroying it below removes the triangles from the
  // next build.
  GameObject* g = NavMesh::addTriangles(quad, tris);
  const std::vector<Vec3> cube = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1},
                                  {-1, 3, -1}, {1, 3, -1}, {1, 3, 1}, {-1, 3, 1}};
  const std::vector<int> cubeTris = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                                     1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0};
  NavMesh::addTriangles(cube, cubeTris, NavGeometryKind::Obstacle);
  ASSERT_TRUE(NavMesh::build());
  NavMeshHit hit;
  // The diagonal from (-10, -10) to (10, 10) splits the square, and this point and the next lie on
  // opposite sides of it, one in each winding.
  EXPECT_TRUE(NavMesh::samplePosition({6.f, 0.f, -6.f}, hit, 0.5f));  // in the first triangle
  EXPECT_TRUE(NavMesh::samplePosition({-6.f, 0.f, 6.f}, hit, 0.5f));  // in the second
  // The cube's half width of 1 m plus erosion puts the mesh 1.5 m away, beyond the reach of 1 m.
  EXPECT_FALSE(NavMesh::samplePosition({0.f, 0.f, 0.f}, hit, 1.f));   // under the obstacle
  world.destroy(g);
  frames(1);
  // Only the obstacle is left, and that gives nothing to walk on.
  EXPECT_FALSE(NavMesh::build());
}

TEST_F(NavScene, UnusableShapesAreLoggedAndLeftOut) {
  struct Case {
    const char* what;
    std::vector<Vec3> vertices;
    std::vector<int> indices;
    int area;
    const char* message;
  };
  const std::vector<Vec3> quad = {
      {-10.f, 0.f, -10.f}, {10.f, 0.f, -10.f}, {10.f, 0.f, 10.f}, {-10.f, 0.f, 10.f}};
  // Each row breaks one rule. The square has vertices 0 to 3, so index 4 is the first invalid one;
  // likewise 16 is the first area past the range 0..15.
  const Case cases[] = {
      {"index out of range", quad, {0, 1, 4}, 0, "index 4 is outside the vertex list"},
      {"negative index", quad, {0, -1, 2}, 0, "index -1 is outside the vertex list"},
      {"incomplete triangle", quad, {0, 1, 2, 0}, 0, "not a multiple of 3"},
      {"area beyond the flags", quad, {0, 1, 2}, 16, "area 16 is outside 0..15"},
      {"non-finite vertex", {{0.f, NAN, 0.f}, {1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}}, {0, 1, 2}, 0, "not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each row, so a message from an earlier one cannot satisfy the checks.
    ScopedCapture log;
    GameObject* g = world.createObject("Broken");
    auto* geo = g->addComponent<NavMeshGeometry>();
    geo->setTriangles(c.vertices, c.indices);
    geo->area = c.area;
    // The broken shape is the only geometry in the scene, so leaving it out makes the build fail;
    // the message has to name both the reason and the object.
    EXPECT_FALSE(NavMesh::build());
    EXPECT_TRUE(log->contains(c.message));
    EXPECT_TRUE(log->contains("\"Broken\""));
    // Removed before the next row, otherwise its message would be logged again there.
    world.destroy(g);
    frames(1);
  }
}
