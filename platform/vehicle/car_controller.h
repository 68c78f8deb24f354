#pragma once
// The drivable car: a component on the car's root object that owns Bullet's
// raycast vehicle for the object's rigid body. Each physics step it reads the
// driver (the input actions, or the last setDriveInput), runs the gearbox and
// the engine, and drives, brakes and steers the four wheels.
//
// The root object is the car's centre of mass; the body's box collider sits
// on it, so trigger volumes see the car, and children the game adds (markers,
// doors, seats) move with it.
#include <memory>

#include "platform/core/component.h"
#include "platform/math/math.h"
#include "platform/vehicle/car_definition.h"
#include "platform/vehicle/drive_input.h"

namespace engine {

class Rigidbody;
class World;

namespace vehicle {
struct VehicleRuntime;
}

// What the look (and the HUD) reads of one wheel.
struct WheelState {
  Vec3 localCenter{0.f};  // wheel centre in the root object's space (m)
  float steerDegrees = 0.f;
  float spinDegrees = 0.f;  // rolling angle about the axle
  bool inContact = false;
};

class CarController : public Component {
 public:
  CarController();
  CarController(const CarController& o);
  ~CarController() override;

  // A new car standing at `pos` (the ground point under its middle) facing
  // `rot`'s forward. Nothing, with an error in the debug log, for an invalid definition.
  static CarController* spawn(World& world, const CarDefinition& def, const Vec3& pos, const Quat& rot);

  bool readInputActions = true;  // true: reads world.system<InputActions>() each physics step
  void setDriveInput(const DriveInput& input);

  float speedKmh() const;  // along the car's forward axis; negative when reversing
  float engineRpm() const;
  int gear() const;                // -1 R, 0 N, 1.. forward
  bool semiAutomaticGear = false;  // the package's "semi-automatic" flag: true = manual shifting
  bool NGear = false;              // the package's "neutral gear" flag: true = no drive

  // Where it stands, heading kept, velocities zeroed.
  void resetUpright();
  // Moves the car to stand on `pos` (the ground point under its middle) facing `rot`, at rest.
  // Use it rather than moving the root, which is the centre of mass, not the ground point.
  void placeAt(const Vec3& pos, const Quat& rot);
  void setKinematic(bool kinematic);
  bool isKinematic() const;

  const CarDefinition& definition() const { return def_; }
  Rigidbody* body() const;
  int wheelCount() const { return static_cast<int>(def_.wheels.size()); }
  WheelState wheelState(int i) const;
  // The steering actually applied, -1..1 after smoothing.
  float steering() const;
  // The driver's brake pedal the last physics step applied, 0..1 (in automatic
  // reverse the throttle is the brake); 0 for a parked, disabled or frozen car.
  float brakePedal() const;

  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  void fixedUpdate() override;
  void update() override;

  // Called from inside the physics world's step (see car_controller.cpp).
  void physicsTick(float dt);

 private:
  void readDriver();
  void joinPhysics();  // registers the step action; the vehicle itself is built in the step
  void releaseVehicle();

  CarDefinition def_;
  std::unique_ptr<vehicle::VehicleRuntime> rt_;
};

}  // namespace engine
