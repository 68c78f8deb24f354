/*
 * Checks that a terrain's sampled heights, its collision surface and its height data agree. A
 * fixture builds a seeded bumpy terrain, and rays, sphere sweeps and overlap checks then probe the
 * collider that comes with the terrain component. Height edits go into the shared data object and
 * are looked for in the collider after a physics step.
 */
#include "platform/physics/terrain.h"

#include "physics_fixture.h"
#include "platform/physics/terrain_collider.h"

namespace physics_test {
namespace {

class Terrains : public PhysicsWorld {
 protected:
  // 5 × 5 samples over 8 × 8 m at (10, 2, -3), bumpy, seeded.
  GameObject* bumpy(const std::string& name = "Terrain") {
    // Reseeding on every call gives each bumpy terrain the same 25 heights, so the probe points
    // below meet the same slopes in every run.
    Random::seed(11);
    std::vector<float> h(25);
    for (float& v : h) v = Random::range(0.f, 3.f);
    GameObject* g = world.createObject(name);
    g->transform().setPosition({10.f, 2.f, -3.f});
    // The height list holds resolution squared values, 5 × 5 = 25, spaced 8 / 4 = 2 m apart. In
    // world space the terrain spans x 10 to 18 and z -3 to 5.
    g->addComponent<Terrain>()->terrainData = std::make_shared<TerrainData>(5, Vec2(8.f, 8.f), h);
    return g;
  }
};

// Characters are put at sampleHeight and must stand on the collider itself.
TEST_F(Terrains, SampledHeightIsTheColliderSurface) {
  GameObject* g = bumpy();
  const Terrain* terrain = g->getComponent<Terrain>();
  ASSERT_NE(g->getComponent<TerrainCollider>(), nullptr);
  step();
  // Cell centres, points either side of a cell's diagonal, grid vertices.
  const std::vector<Vec2> points = {{11.f, -2.f},  {13.3f, 0.4f}, {13.7f, 0.8f}, {12.1f, 0.9f},
                                    {17.9f, 4.9f}, {14.f, 1.f},   {10.f, -3.f},  {16.5f, 3.2f}};
  for (const Vec2& xz : points) {
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({xz.x, 50.f, xz.y}, {0.f, -1.f, 0.f}, hit)) << xz.x << ", " << xz.y;
    EXPECT_NEAR(hit.point.y, terrain->sampleHeight({xz.x, 0.f, xz.y}), 1e-3f) << xz.x << ", " << xz.y;
    // A small sphere dropped onto the same spot comes to rest just above it.
    const auto swept = Physics::sphereCastAll({xz.x, 50.f, xz.y}, 0.1f, {0.f, -1.f, 0.f}, 100.f);
    ASSERT_FALSE(swept.empty());
    // 50 minus the distance minus the radius is the height of the sphere's lowest point. On a
    // slope the sphere touches beside that point and stops higher, by 0.1 × (sqrt(1 + s²) - 1) on
    // a plane of slope s, so the 0.1 allowed covers slopes up to sqrt(3).
    EXPECT_GE(50.f - swept[0].distance - 0.1f, hit.point.y - 1e-3f);
    EXPECT_LE(50.f - swept[0].distance - 0.1f, hit.point.y + 0.1f);
  }
  // Beyond the edges the height of the nearest edge point holds.
  EXPECT_FLOAT_EQ(terrain->sampleHeight({5.f, 0.f, -10.f}), terrain->sampleHeight({10.f, 0.f, -3.f}));
  EXPECT_FLOAT_EQ(terrain->sampleHeight({30.f, 0.f, 1.f}), terrain->sampleHeight({18.f, 0.f, 1.f}));
  // The ground is solid below its surface.
  EXPECT_TRUE(Physics::checkSphere({14.f, terrain->sampleHeight({14.f, 0.f, 1.f}) - 1.f, 1.f}, 0.1f));
}

TEST_F(Terrains, ActiveTerrainIsTheFirstEnabledOneOrNone) {
  EXPECT_EQ(Terrain::activeTerrain(), nullptr);
  GameObject* first = bumpy("First");
  GameObject* second = bumpy("Second");
  EXPECT_EQ(Terrain::activeTerrain(), first->getComponent<Terrain>());
  first->setActive(false);
  EXPECT_EQ(Terrain::activeTerrain(), second->getComponent<Terrain>());
  world.destroy(second);
  // A destroy request is carried out at the end of the frame, so a step comes before the check;
  // the setActive changes are seen without one.
  step();
  EXPECT_EQ(Terrain::activeTerrain(), nullptr);
  first->setActive(true);
  EXPECT_EQ(Terrain::activeTerrain(), first->getComponent<Terrain>());
}

TEST_F(Terrains, EditedHeightsReachTheColliderAndBadDataIsRefused) {
  GameObject* g = world.createObject("Flat");
  auto* terrain = g->addComponent<Terrain>();
  terrain->terrainData = std::make_shared<TerrainData>(3, Vec2(4.f, 4.f));
  step();
  RaycastHit hit;
  ASSERT_TRUE(Physics::raycast({2.f, 10.f, 2.f}, {0.f, -1.f, 0.f}, hit));
  EXPECT_NEAR(hit.point.y, 0.f, 1e-4f);
  // Samples are 4 / 2 = 2 m apart, so sample (1, 1) lies at x = 2, z = 2, right under the ray.
  terrain->terrainData->setHeight(1, 1, 2.f);
  step();
  ASSERT_TRUE(Physics::raycast({2.f, 10.f, 2.f}, {0.f, -1.f, 0.f}, hit));
  EXPECT_NEAR(hit.point.y, 2.f, 1e-4f);
  EXPECT_FLOAT_EQ(terrain->sampleHeight({2.f, 0.f, 2.f}), 2.f);

  ScopedCapture log;
  // Two values cannot fill 3 × 3 = 9 samples; the call returns false and the old heights stay.
  EXPECT_FALSE(terrain->terrainData->setHeights({1.f, 2.f}));
  EXPECT_FLOAT_EQ(terrain->sampleHeight({2.f, 0.f, 2.f}), 2.f);
  const TerrainData bad(1, Vec2(4.f, 4.f));
  EXPECT_EQ(bad.resolution(), 2);
  // One error comes from the refused heights, the other from raising resolution 1 to 2.
  EXPECT_EQ(log->count(LogLevel::Error), 2u);
}

}  // namespace
}  // namespace physics_test
