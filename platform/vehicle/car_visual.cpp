#include "platform/vehicle/car_visual.h"

#include <string>

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/vehicle/car_controller.h"

namespace engine {
namespace {

GameObject& part(GameObject& parent, const std::string& name, PrimitiveShape shape, const Vec3& localPos,
                 const Vec3& size, const Color& color) {
  GameObject* g = parent.world().createObject(name);
  g->transform().setParent(&parent.transform(), false);
  g->transform().setLocalPosition(localPos);
  auto* r = g->addComponent<MeshRenderer>();
  r->shape = shape;
  r->size = size;
  r->color = color;
  return *g;
}

}  // namespace

void buildCarVisual(GameObject& root, const CarDefinition& def) {
  const Vec3 com = def.centreOfMass;
  const Color paint = def.paint;
  const Color glass{0.15f, 0.18f, 0.22f, 1.f};
  // The lower body is the collision box less a little at the top; the cabin sits on its rear two thirds.
  const float lower = def.bodySize.y * 0.55f;
  const Vec3 bodyBase = def.bodyCenter - Vec3(0.f, def.bodySize.y * 0.5f, 0.f);
  // A little narrower than the collision box, so the wheels show beside it.
  part(root, "Body", PrimitiveShape::Box, bodyBase + Vec3(0.f, lower * 0.5f, 0.f) - com,
       Vec3(def.bodySize.x * 0.9f, lower, def.bodySize.z), paint);
  const Vec3 cabinSize(def.bodySize.x * 0.8f, def.bodySize.y - lower, def.bodySize.z * 0.55f);
  part(root, "Cabin", PrimitiveShape::Box,
       bodyBase + Vec3(0.f, lower + cabinSize.y * 0.5f, -def.bodySize.z * 0.08f) - com, cabinSize, glass);
  const float front = def.bodyCenter.z + def.bodySize.z * 0.5f;
  for (float side : {-1.f, 1.f}) {
    part(root, side < 0.f ? "HeadlightL" : "HeadlightR", PrimitiveShape::Box,
         Vec3(side * def.bodySize.x * 0.33f, bodyBase.y + lower * 0.6f, front) - com,
         Vec3(0.35f, 0.12f, 0.05f), Color{1.f, 0.97f, 0.85f, 1.f});
  }
  for (std::size_t i = 0; i < def.wheels.size(); ++i) {
    const WheelDefinition& w = def.wheels[i];
    GameObject& wheel = part(root, "Wheel" + std::to_string(i), PrimitiveShape::Cylinder, w.position - com,
                             Vec3(w.radius * 2.f, w.width, w.radius * 2.f), Color{0.08f, 0.08f, 0.09f, 1.f});
    // The cylinder's axis is y: laid along the axle (x).
    wheel.transform().setLocalRotation(angleAxisDegrees(90.f, Vec3(0.f, 0.f, 1.f)));
    // A hub stripe that shows the wheel turning.
    part(wheel, "Hub", PrimitiveShape::Box, Vec3(0.f), Vec3(w.radius * 1.2f, w.width * 1.05f, 0.08f),
         Color{0.75f, 0.75f, 0.78f, 1.f});
  }
  root.addComponent<CarWheelVisuals>();
}

void CarWheelVisuals::lateUpdate() {
  const CarController* car = gameObject().getComponent<CarController>();
  if (!car) return;
  for (int i = 0; i < car->wheelCount(); ++i) {
    Transform* t = transform().find("Wheel" + std::to_string(i));
    if (!t) continue;
    const WheelState s = car->wheelState(i);
    t->setLocalPosition(s.localCenter);
    // Steer about up, roll about the axle, then lay the cylinder's axis (y) along x.
    t->setLocalRotation(angleAxisDegrees(s.steerDegrees, kUp) * angleAxisDegrees(s.spinDegrees, kRight) *
                        angleAxisDegrees(90.f, Vec3(0.f, 0.f, 1.f)));
  }
}

}  // namespace engine
