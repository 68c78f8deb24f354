#include "content/city/city_showcase.h"

#include <cmath>
#include <limits>

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/graphics/car_model.h"
#include "platform/graphics/light.h"
#include "platform/graphics/road_marking.h"

namespace content {
namespace {

using engine::Vec3;

// The piece of `kind` nearest to `to`, if any.
const CityPiece* nearest(const CityLayout& layout, CityPieceKind kind, const Vec3& to, bool longAlongX) {
  const CityPiece* best = nullptr;
  float bestD = std::numeric_limits<float>::max();
  for (const CityPiece& p : layout.pieces) {
    if (p.kind != kind || (longAlongX && p.size.x < p.size.z * 3.f)) continue;
    const float d = engine::distance(Vec3(p.center.x, 0.f, p.center.z), Vec3(to.x, 0.f, to.z));
    if (d < bestD) {
      bestD = d;
      best = &p;
    }
  }
  return best;
}

engine::GameObject* place(engine::World& world, const char* name, const Vec3& at, float yawDegrees) {
  engine::GameObject* g = world.createObject(name);
  g->transform().setPosition(at);
  g->transform().setRotation(engine::angleAxisDegrees(yawDegrees, Vec3(0.f, 1.f, 0.f)));
  return g;
}

}  // namespace

Showcase buildShowcase(engine::World& world, const CityLayout& layout, bool things) {
  Showcase s;
  engine::GameObject* sun = world.createObject("Directions");
  // Morning sun from the south-east, high enough for short shadows.
  sun->transform().setRotation(engine::lookRotation(-glm::normalize(Vec3(0.35f, 0.85f, -0.4f))));
  auto* light = sun->addComponent<engine::DirectionalLight>();
  light->intensity = 0.8f;
  light->color = engine::Color{1.f, 0.97f, 0.9f, 1.f};

  const engine::Vec2 mid2 = (layout.boundsMin + layout.boundsMax) * 0.5f;
  const Vec3 mid(mid2.x, 0.f, mid2.y);
  if (const CityPiece* p = nearest(layout, CityPieceKind::Plaza, mid, false)) s.plaza = p->center;
  if (const CityPiece* q = nearest(layout, CityPieceKind::Quay, mid, false)) s.quay = q->center;
  const CityPiece* road = nearest(layout, CityPieceKind::Road, mid, true);
  if (!road) return s;
  const float roadTop = road->center.y + road->size.y * 0.5f;
  const float lane = layout.roadWidth * 0.25f;
  // Half a block from the junction in the middle, clear of its crossings.
  s.street = Vec3(road->center.x + 30.f, roadTop, road->center.z + lane);
  s.bay = Vec3(road->center.x - 30.f, roadTop, road->center.z + layout.roadWidth * 0.5f - 1.7f);
  if (!things) return s;

  // A taxi driving west in the right-hand lane, its front wheels turned a little.
  engine::GameObject* taxi = place(world, "Taxi", s.street, -90.f);
  auto* look = taxi->addComponent<engine::CarModel>();
  look->build({.paint = engine::Color{0.98f, 0.76f, 0.05f, 1.f}, .taxi = true});
  look->setSteering(12.f);
  look->rollWheels(0.4f);
  look->setDoorOpen(0.8f);
  // A second car behind it, braking and reversing lights lit to show them.
  engine::GameObject* car = place(world, "Car", s.street + Vec3(9.f, 0.f, 0.f), -90.f);
  auto* carLook = car->addComponent<engine::CarModel>();
  carLook->build({.paint = engine::Color{0.12f, 0.3f, 0.7f, 1.f}});
  carLook->setBrakeLights(true);
  carLook->setReverseLights(true);

  // A bay by the kerb further west, entered from the west, with the marker over it.
  engine::GameObject* bay = place(world, "Bay", s.bay, 90.f);
  engine::addBayMarking(*bay, {.length = 6.f, .width = 2.6f});
  engine::GameObject* marker = place(world, "Finish", s.bay, 0.f);
  marker->addComponent<engine::FinishMarker>()->radius = 3.6f;
  return s;
}

std::optional<engine::OrbitCamera> showcaseView(const Showcase& s, const std::string& name) {
  engine::OrbitCamera c;
  c.minDistance = 1.f;
  if (name == "street") {
    // From the pavement ahead of the taxi, its shadow falling towards the eye.
    c.target = s.street + Vec3(-2.f, 0.7f, 0.f);
    c.distance = 9.f;
    c.yaw = 118.f;
    c.pitch = 13.f;
  } else if (name == "bay") {
    c.target = s.bay;
    c.distance = 16.f;
    c.yaw = 60.f;
    c.pitch = 38.f;
  } else if (name == "quay") {
    c.target = s.quay + Vec3(0.f, 1.f, 8.f);
    c.distance = 22.f;
    c.yaw = 10.f;
    c.pitch = 14.f;
  } else if (name == "plaza") {
    c.target = s.plaza + Vec3(0.f, 1.2f, 0.f);
    c.distance = 14.f;
    c.yaw = 30.f;
    c.pitch = 6.f;
  } else {
    return std::nullopt;
  }
  return c;
}

}  // namespace content
