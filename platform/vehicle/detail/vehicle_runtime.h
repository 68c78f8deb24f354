#pragma once
// The Bullet side of one car: its raycast vehicle, the wheel rays through the
// physics layer's queries, and the action that runs the car inside Bullet's step.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/handle.h"
#include "platform/physics/detail/bullet.h"
#include "platform/physics/physics.h"
#include "platform/vehicle/drive_input.h"
#include "platform/vehicle/drivetrain.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#pragma GCC diagnostic pop

namespace engine {

class CarController;
class PhysicsSystem;
class Rigidbody;

namespace vehicle {

// Wheel rays see what the car's layer meets, never triggers, never the car itself.
class WheelRaycaster : public btVehicleRaycaster {
 public:
  WheelRaycaster(PhysicsSystem& physics, Rigidbody& own, LayerMask mask)
      : physics_(physics), own_(&own), mask_(mask) {}
  void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override;

 private:
  PhysicsSystem& physics_;
  Rigidbody* own_;
  LayerMask mask_;
  std::vector<RaycastHit> hits_;  // reused: no allocation per ray
};

// Bullet calls it once per step, after integrating; it drives the car.
struct TickAction : btActionInterface {
  explicit TickAction(CarController& c) : car(&c) {}
  void updateAction(btCollisionWorld*, btScalar dt) override;
  void debugDraw(btIDebugDraw*) override {}
  CarController* car;
};

struct VehicleRuntime {
  btDiscreteDynamicsWorld* world = nullptr;  // where `action` is registered
  std::unique_ptr<TickAction> action;
  btRigidBody* chassis = nullptr;  // the body `vehicle` was built for
  std::unique_ptr<WheelRaycaster> raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;
  std::vector<int> antiRollPartner;  // per wheel: the other wheel of its axle, or -1

  DriveInput input;  // the driver, as of the last physics-step call
  DriveInput given;  // from setDriveInput
  bool lastGearUp = false, lastGearDown = false;
  bool shiftUp = false, shiftDown = false, reset = false;  // edges waiting for the next step
  std::int64_t edgeFrame = -1;                             // frame whose input-action edges were taken

  float steer = 0.f;  // smoothed, -1..1
  float brake = 0.f;  // the brake pedal the last step applied, 0..1 (the look's brake lights)
  DrivetrainState drivetrain;
};

}  // namespace vehicle
}  // namespace engine
