#pragma once
// Gearbox and engine of one car, apart from Bullet: from the driver's pedals
// and the car's speed to the gear, the engine's revs and what the wheels get.
#include "platform/vehicle/car_definition.h"

namespace engine::vehicle {

struct DrivetrainState {
  int gear = 1;  // -1 R, 0 N, 1..
  float rpm = 0.f;
  float shiftTimer = 0.f;  // s until the automatic box may shift again
};

struct DrivetrainInput {
  float throttle = 0.f, brake = 0.f;  // 0..1
  float forwardSpeed = 0.f;           // m/s along the car, negative backwards
  bool manual = false;                // shifts only on shiftUp / shiftDown
  bool neutral = false;               // no drive at all
  bool shiftUp = false, shiftDown = false;
};

struct DrivetrainOutput {
  float wheelForce = 0.f;   // N at each driven wheel, negative backwards
  float engineBrake = 0.f;  // N at each driven wheel, holding the car back
  float brake = 0.f;        // 0..1 pedal on the brakes (in reverse the throttle brakes)
  bool hold = false;        // standing still with nothing pressed: the brakes hold it
};

// One physics step of `dt` seconds.
DrivetrainOutput stepDrivetrain(const CarDefinition& def, DrivetrainState& state, const DrivetrainInput& in,
                                float dt);

}  // namespace engine::vehicle
