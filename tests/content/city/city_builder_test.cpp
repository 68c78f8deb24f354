// The city as scene objects: looks, navigation roles, and the water's
// colliders cloned from their template.
#include "content/city/city_builder.h"

#include <gtest/gtest.h>

#include "content/city/city_physics.h"
#include "platform/engine.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/nav/nav_mesh_geometry.h"
#include "platform/physics/box_collider.h"

using content::CityPieceKind;
using content::CitySurface;
using engine::GameObject;

namespace {

// Each test gets a fresh world with the shipped city built into it, and keeps the layout beside it
// so that scene objects can be compared with the data they came from. The tests find pieces
// through their CitySurface component, then check the renderer, collider and navigation component
// on the same object.
class CityBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Debug::setConsoleEnabled(false);
    std::string error;
    auto l = content::loadCityLayout(content::defaultCityLayoutPath(), error);
    // A failed load leaves SetUp here, so the empty optional is not dereferenced on the next line.
    ASSERT_TRUE(l) << error;
    layout = *l;
    root = content::buildCity(world, layout);
  }
  // Keeps the order in which findObjectsOfType returns the surfaces. The water test depends on it:
  // it pairs surface i with box i of the layout.
  std::vector<CitySurface*> surfaces(CityPieceKind kind) const {
    std::vector<CitySurface*> out;
    for (CitySurface* s : world.findObjectsOfType<CitySurface>())
      if (s->kind == kind) out.push_back(s);
    return out;
  }
  engine::World world;
  content::CityLayout layout;
  GameObject* root = nullptr;
};

}  // namespace

TEST_F(CityBuilderTest, WaterIsMadeOfClonesOfTheWaterColliderTemplate) {
  const auto water = surfaces(CityPieceKind::Water);
  // Fatal on a mismatch, because the loop below uses one index for both lists and would read past
  // the boxes if there were more surfaces.
  ASSERT_EQ(water.size(), layout.waterColliderBoxes.size());
  for (std::size_t i = 0; i < water.size(); ++i) {
    const GameObject& g = water[i]->gameObject();
    EXPECT_EQ(g.name(), "WaterCollider(Clone)");
    EXPECT_FALSE(g.isTemplate());
    const auto* trigger = g.getComponent<engine::BoxCollider>();
    ASSERT_TRUE(trigger) << "water clone " << i << " has no collider";
    EXPECT_TRUE(trigger->isTrigger);
    const auto* r = g.getComponent<engine::MeshRenderer>();
    ASSERT_TRUE(r);
    const engine::BoundingBox b = r->worldBounds(), want = layout.waterColliderBoxes[i];
    EXPECT_NEAR(glm::distance(b.min, want.min), 0.f, 1e-3f);
    EXPECT_NEAR(glm::distance(b.max, want.max), 0.f, 1e-3f);
  }
  // The template itself stays out of the scene: only clones are found by name.
  EXPECT_EQ(world.find("WaterCollider"), nullptr);
  EXPECT_NE(world.find("WaterCollider(Clone)"), nullptr);
}

TEST_F(CityBuilderTest, EveryPieceIsDrawnWithItsRolesForPhysicsAndNavigation) {
  std::size_t pieces = 0;
  for (CitySurface* s : world.findObjectsOfType<CitySurface>()) {
    ++pieces;
    const GameObject& g = s->gameObject();
    ASSERT_TRUE(g.getComponent<engine::MeshRenderer>()) << g.name();
    EXPECT_EQ(s->walkable, content::isWalkable(s->kind)) << g.name();
    EXPECT_EQ(s->obstacle, content::isObstacle(s->kind)) << g.name();
    // Water is left out because its collider is a trigger, which the test above checks.
    if (s->kind != CityPieceKind::Water) {
      const auto* collider = g.getComponent<engine::BoxCollider>();
      // Checks both directions: a solid kind without a collider fails, and so does a collider on a
      // kind that is not solid.
      EXPECT_EQ(collider != nullptr, content::isSolid(s->kind)) << g.name();
      EXPECT_FALSE(collider && collider->isTrigger) << g.name();
    }
    const auto* nav = g.getComponent<engine::NavMeshGeometry>();
    if (s->walkable || s->obstacle) {
      ASSERT_TRUE(nav) << g.name() << " has no navigation geometry";
      EXPECT_EQ(nav->kind,
                s->walkable ? engine::NavGeometryKind::Walkable : engine::NavGeometryKind::Obstacle);
    } else {
      EXPECT_FALSE(nav) << g.name() << " must not take part in the walkable mesh";
    }
  }
  // Catches pieces that were dropped or built twice. The water boxes are counted on top of the
  // layout's own pieces.
  EXPECT_EQ(pieces, layout.pieces.size() + layout.waterColliderBoxes.size());
  // Every piece hangs under the city's root, grouped by kind.
  EXPECT_EQ(surfaces(CityPieceKind::Building).front()->transform().parent()->gameObject().name(),
            "Buildings");
  EXPECT_EQ(&surfaces(CityPieceKind::Road).front()->transform().root(), &root->transform());
}

TEST_F(CityBuilderTest, APieceIsDrawnWhereTheLayoutPutsIt) {
  // Samples pieces 0, 97, 194 and so on. Each lookup walks the surfaces of the whole world, so
  // testing every piece would grow with the square of their number.
  for (std::size_t i = 0; i < layout.pieces.size(); i += 97) {
    const content::CityPiece& p = layout.pieces[i];
    if (p.kind == CityPieceKind::Water) continue;
    GameObject* found = nullptr;
    // A piece is recognised by its kind and its centre; if two matched, the later one would be
    // used.
    for (CitySurface* s : surfaces(p.kind))
      if (glm::distance(s->transform().position(), p.center) < 1e-4f) found = &s->gameObject();
    ASSERT_TRUE(found) << kindName(p.kind) << " " << i;
    const engine::BoundingBox b = found->getComponent<engine::MeshRenderer>()->worldBounds();
    EXPECT_NEAR(glm::distance(b.extent(), p.size), 0.f, 1e-3f);
  }
}
