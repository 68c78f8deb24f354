#pragma once
// The look of a car, built from procedural meshes as child objects of the
// car, so a vehicle attaches it once and then only animates it:
//
//   auto* look = car->addComponent<engine::CarModel>();
//   look->build({.paint = yellow, .taxi = true});
//   each frame: look->rollWheels(speed * dt); look->setSteering(degrees);
//               look->setBrakeLights(braking); look->setReverseLights(reversing);
//   at a stop:  look->setDoorOpen(0..1);
//
// The car's origin is on the ground under the middle of the car, +Z forward,
// +X to the right. Parts (children, by name): "Body", "Cabin", "Glass",
// "Head lights", "Brake lights", "Reverse lights", "Taxi sign" (taxis only),
// "Door R" (hinged at its front edge) and four wheel pivots "Wheel FL", "Wheel
// FR", "Wheel RL", "Wheel RR" (the front ones steer), each with a child "Tyre"
// that spins. Nothing here collides: colliders belong to the vehicle.
#include <memory>

#include "platform/core/component.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/math/color.h"

namespace engine {

class GameObject;

struct CarModelOptions {
  Color paint{0.85f, 0.1f, 0.1f, 1.f};
  bool taxi = false;    // a roof sign; the taxi's usual paint is the caller's choice
  float length = 4.4f;  // metres
  float width = 1.8f;
  float height = 1.45f;
  float wheelRadius = 0.33f;
  float wheelWidth = 0.22f;
  float wheelBase = 2.6f;  // between the axles
};

// The meshes of a car's look, in the car's space (see above).
struct CarMeshes {
  std::shared_ptr<const TriangleMesh> body, cabin, glass, door;
};
CarMeshes buildCarMeshes(const CarModelOptions& options);

class CarModel : public Component {
 public:
  static constexpr float kDoorOpenDegrees = 70.f;
  static constexpr float kMaxSteerDegrees = 35.f;

  // Makes the parts as children of this object (again: the old ones go).
  void build(const CarModelOptions& options);

  // Turns the wheels as a car that moved `metres` forward (negative: back).
  void rollWheels(float metres);
  // Front wheels, positive to the right; clamped to kMaxSteerDegrees.
  void setSteering(float degrees);
  void setBrakeLights(bool on);
  void setReverseLights(bool on);
  // 0 closed .. 1 open; the right-hand door swings out about its front edge.
  void setDoorOpen(float fraction);

  const CarModelOptions& options() const { return options_; }
  float wheelSpinDegrees() const { return spin_; }
  float steeringDegrees() const { return steer_; }
  float doorOpen() const { return door_; }
  bool brakeLights() const { return brake_; }
  bool reverseLights() const { return reverse_; }

 private:
  // Parts are found by name, so a clone of a built car animates its own copies.
  GameObject* part(const char* name) const;
  void applyWheels();
  void paintLights(const char* name, bool on, Color off, Color lit);
  CarModelOptions options_;
  float spin_ = 0.f, steer_ = 0.f, door_ = 0.f;
  bool brake_ = false, reverse_ = false;
};

}  // namespace engine
