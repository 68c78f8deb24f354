// The car's look animates as a vehicle drives it; the bay's paint shows its
// halves and its open entry; the finish marker builds its parts.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/graphics/car_model.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/graphics/road_marking.h"

namespace {

using engine::Vec3;

Vec3 worldPoint(engine::Transform& t, const Vec3& local) {
  return t.position() + t.rotation() * (local * t.lossyScale());
}

TEST(CarModelTest, WheelsDoorAndLightsMoveAsTheVehicleAsks) {
  engine::World world;
  engine::GameObject* car = world.createObject("Car");
  auto* look = car->addComponent<engine::CarModel>();
  look->build({.taxi = true});
  for (const char* part : {"Body", "Cabin", "Glass", "Head lights", "Brake lights", "Reverse lights",
                           "Taxi sign", "Door R", "Wheel FL", "Wheel FR", "Wheel RL", "Wheel RR"})
    EXPECT_NE(car->transform().find(part), nullptr) << part;

  // Steering right turns the front wheels' forward towards +X; the rear ones stay.
  look->setSteering(20.f);
  EXPECT_GT(car->transform().find("Wheel FL")->forward().x, 0.3f);
  EXPECT_NEAR(car->transform().find("Wheel RL")->forward().x, 0.f, 1e-4f);
  look->setSteering(90.f);
  EXPECT_EQ(look->steeringDegrees(), engine::CarModel::kMaxSteerDegrees);

  // Rolling forward a quarter turn brings the top of the tyre forward.
  engine::Transform* tyre = car->transform().find("Wheel RR")->find("Tyre");
  const float r = look->options().wheelRadius;
  look->rollWheels(r * 1.5707963f);
  EXPECT_NEAR(look->wheelSpinDegrees(), 90.f, 0.1f);
  // The tyre's own X is its rim direction after it is laid on the axle.
  const Vec3 rimPoint = tyre->rotation() * Vec3(0.f, 0.f, -1.f);
  EXPECT_NEAR(std::abs(rimPoint.y), 1.f, 1e-3f) << "a quarter turn moves a rim point to the top or bottom";

  // The right-hand door swings its rear edge out to the right.
  engine::Transform* door = car->transform().find("Door R");
  const Vec3 rearEdgeClosed = worldPoint(*door, Vec3(0.f, 0.5f, -1.f));
  look->setDoorOpen(1.f);
  const Vec3 rearEdgeOpen = worldPoint(*door, Vec3(0.f, 0.5f, -1.f));
  EXPECT_GT(rearEdgeOpen.x, rearEdgeClosed.x + 0.5f);

  auto lamp = [&](const char* group) {
    return car->transform().find(group)->child(0).gameObject().getComponent<engine::MeshRenderer>();
  };
  EXPECT_EQ(lamp("Brake lights")->surface, engine::Surface::Matte);
  look->setBrakeLights(true);
  look->setReverseLights(true);
  EXPECT_EQ(lamp("Brake lights")->surface, engine::Surface::Emissive);
  EXPECT_EQ(lamp("Reverse lights")->surface, engine::Surface::Emissive);
  look->setBrakeLights(false);
  EXPECT_EQ(lamp("Brake lights")->surface, engine::Surface::Matte);
  EXPECT_EQ(lamp("Reverse lights")->surface, engine::Surface::Emissive);

  // Building again replaces the parts instead of doubling them.
  look->build({.taxi = false});
  world.frame(1.f / 60.f);
  int bodies = 0;
  for (std::size_t i = 0; i < car->transform().childCount(); ++i)
    bodies += car->transform().child(i).gameObject().name() == "Body";
  EXPECT_EQ(bodies, 1);
  EXPECT_EQ(car->transform().find("Taxi sign"), nullptr);
}

TEST(BayMarkingTest, TheEntryEndIsOpenAndTheHatchIsInTheOtherHalf) {
  for (const engine::BayEntry entry : {engine::BayEntry::Back, engine::BayEntry::Front}) {
    SCOPED_TRACE(entry == engine::BayEntry::Back ? "entry at the back" : "entry at the front");
    const engine::BayMarkingOptions o{.length = 6.f, .width = 2.8f, .entry = entry};
    const engine::BayMarkingMeshes m = engine::buildBayMarkingMeshes(o);
    const float in = entry == engine::BayEntry::Back ? 1.f : -1.f;
    // Paint across the middle of the closed end, none across the middle of the entry.
    auto paintNear = [&](const engine::TriangleMesh& mesh, float x, float z) {
      // Any painted triangle covering a point within 8 cm of (x, z).
      for (float dz = -0.08f; dz <= 0.08f; dz += 0.04f)
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
          const Vec3 a = mesh.vertices[mesh.indices[t]], b = mesh.vertices[mesh.indices[t + 1]],
                     c = mesh.vertices[mesh.indices[t + 2]];
          auto side = [&](const Vec3& p, const Vec3& q) {
            return (q.x - p.x) * (z + dz - p.z) - (q.z - p.z) * (x - p.x);
          };
          const float s0 = side(a, b), s1 = side(b, c), s2 = side(c, a);
          if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0)) return true;
        }
      return false;
    };
    EXPECT_TRUE(paintNear(*m.lines, 0.f, in * 2.95f));
    EXPECT_FALSE(paintNear(*m.lines, 0.f, -in * 2.95f));
    EXPECT_TRUE(paintNear(*m.lines, -1.f, 0.f)) << "a line between the halves";
    const engine::BoundingBox hatch = m.frontHatch->bounds(), arrows = m.arrows->bounds();
    ASSERT_FALSE(hatch.empty());
    ASSERT_FALSE(arrows.empty());
    EXPECT_GT(hatch.center().z * in, 0.f) << "hatching in the half at the closed end";
    EXPECT_LT(arrows.center().z * in, 0.f) << "arrows in the entry half";
    for (const auto* mesh : {&*m.lines, &*m.frontHatch, &*m.arrows})
      for (const Vec3& v : mesh->vertices) EXPECT_GT(v.y, 0.f) << "paint lies above the ground";
  }
}

TEST(FinishMarkerTest, BuildsItsGlowingPartsOnce) {
  engine::World world;
  engine::GameObject* g = world.createObject("Finish");
  g->addComponent<engine::FinishMarker>();
  world.frame(1.f / 60.f);
  world.frame(1.f / 60.f);
  for (const char* part : {"Marker ring", "Marker beam", "Marker arrow"}) {
    engine::Transform* t = g->transform().find(part);
    ASSERT_NE(t, nullptr) << part;
    EXPECT_EQ(t->gameObject().getComponent<engine::MeshRenderer>()->surface, engine::Surface::Emissive);
  }
  EXPECT_EQ(g->transform().childCount(), 3u);
}

}  // namespace
