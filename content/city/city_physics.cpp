#include "content/city/city_physics.h"

#include "platform/core/game_object.h"
#include "platform/nav/nav_mesh_geometry.h"
#include "platform/physics/box_collider.h"

namespace content {
namespace {

CitySurface& surfaceOf(engine::GameObject& object, CityPieceKind kind) {
  CitySurface* s = object.getComponent<CitySurface>();
  if (!s) {
    s = object.addComponent<CitySurface>();
    s->kind = kind;
  }
  return *s;
}

// Pieces are unit shapes scaled by their transform, so the navigation box is the unit box.
void addNavBox(engine::GameObject& object, engine::NavGeometryKind kind) {
  auto* geometry = object.addComponent<engine::NavMeshGeometry>();
  geometry->kind = kind;
  geometry->setBox(engine::Vec3(0.f), engine::Vec3(1.f));
}

}  // namespace

// Without a rigid body a collider is static; the unit box scales with the object.
void addStaticBoxCollider(engine::GameObject& object, CityPieceKind kind) {
  surfaceOf(object, kind).solid = true;
  object.addComponent<engine::BoxCollider>();
}

void addWalkableGround(engine::GameObject& object, CityPieceKind kind) {
  surfaceOf(object, kind).walkable = true;
  addNavBox(object, engine::NavGeometryKind::Walkable);
}

// Round obstacles (trees, the fountain) cut their bounding box: a little more
// than their shape, which the agents' radius widens anyway.
void addObstacle(engine::GameObject& object, CityPieceKind kind) {
  surfaceOf(object, kind).obstacle = true;
  addNavBox(object, engine::NavGeometryKind::Obstacle);
}

// On the template, so every clone ("WaterCollider(Clone)") carries its own trigger.
void addWaterTrigger(engine::GameObject& waterTemplate) {
  surfaceOf(waterTemplate, CityPieceKind::Water);
  waterTemplate.addComponent<engine::BoxCollider>()->isTrigger = true;
}

}  // namespace content
