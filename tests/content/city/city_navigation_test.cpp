// The pedestrians' mesh built from the city: pavements, crossings and plazas
// are walked on, roads and buildings are not.
#include <gtest/gtest.h>

#include "content/city/city_builder.h"
#include "platform/engine.h"
#include "platform/nav/nav_mesh.h"

using content::CityPieceKind;
using engine::NavMesh;
using engine::NavMeshHit;
using engine::NavMeshPath;
using engine::Vec3;

namespace {

float pathLength(const NavMeshPath& p) {
  float len = 0.f;
  for (std::size_t i = 1; i < p.corners.size(); ++i) len += engine::distance(p.corners[i - 1], p.corners[i]);
  return len;
}

class CityNavigationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine::Debug::setConsoleEnabled(false);
    std::string error;
    auto l = content::loadCityLayout(content::defaultCityLayoutPath(), error);
    ASSERT_TRUE(l) << error;
    layout = new content::CityLayout(*l);
    // Loading the city's scene builds its walkable mesh.
    world = new engine::World;
    world->scenes().setBuildList({content::citySceneEntry()});
    world->scenes().loadNow(0);
    built = world->find("City") && NavMesh::getSettingsCount() == 1;
  }
  static void TearDownTestSuite() {
    delete world;
    delete layout;
  }
  static inline engine::World* world = nullptr;
  static inline content::CityLayout* layout = nullptr;
  static inline bool built = false;
};

}  // namespace

TEST_F(CityNavigationTest, EveryAnchorAndMarketPlaceIsOnTheMesh) {
  ASSERT_TRUE(built);
  EXPECT_EQ(NavMesh::lastBuild().errors, 0);
  for (std::size_t i = 0; i < layout->anchors.size(); ++i)
    EXPECT_TRUE(NavMesh::isOnNavMesh(layout->anchors[i], 0.5f)) << "anchor " << i;
  for (const content::MarketPlace& m : layout->marketPlaces) {
    EXPECT_TRUE(NavMesh::isOnNavMesh(m.position, 0.5f));
    EXPECT_TRUE(NavMesh::isOnNavMesh(m.delivery, 0.5f));
  }
}

TEST_F(CityNavigationTest, RoadsAndBuildingsAreNotWalkable) {
  ASSERT_TRUE(built);
  int roads = 0, buildings = 0;
  for (const content::CityPiece& p : layout->pieces) {
    NavMeshHit hit;
    if (p.kind == CityPieceKind::LaneMarking && roads++ < 40) {
      // The middle of a lane is a half road's width from the nearest pavement.
      EXPECT_FALSE(NavMesh::samplePosition(p.center, hit, 1.f))
          << "road at " << p.center.x << "," << p.center.z;
    } else if (p.kind == CityPieceKind::Building && buildings++ < 40) {
      const Vec3 ground(p.center.x, layout->kerbHeight, p.center.z);
      EXPECT_FALSE(NavMesh::isOnNavMesh(ground, 1.f))
          << "inside a building at " << ground.x << "," << ground.z;
      const Vec3 roof(p.center.x, p.center.y + p.size.y * 0.5f, p.center.z);
      EXPECT_FALSE(NavMesh::isOnNavMesh(roof, 1.f)) << "on a roof at " << roof.x << "," << roof.z;
    }
  }
}

TEST_F(CityNavigationTest, StreetsAreCrossedAtTheCrossings) {
  ASSERT_TRUE(built);
  // A walking producer's delivery lies across the street from its stall,
  // away from a crossing: its path must walk round to one.
  for (const content::MarketPlace& m : layout->marketPlaces) {
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::calculatePath(m.position, m.delivery, engine::kAllAreas, path));
    EXPECT_EQ(path.status, engine::NavMeshPathStatus::Complete);
    EXPECT_GT(pathLength(path), 1.5f * engine::distance(m.position, m.delivery));
  }
  // Opposite ends of the anchors' tour are joined too.
  NavMeshPath path;
  ASSERT_TRUE(
      NavMesh::calculatePath(layout->anchors.front(), layout->anchors.back(), engine::kAllAreas, path));
  EXPECT_EQ(path.status, engine::NavMeshPathStatus::Complete);
}
