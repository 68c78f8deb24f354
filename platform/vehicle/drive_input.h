#pragma once
// What the driver asks of the car in one physics step, when the car does not
// read the input actions itself (the self-driving player, tests).
namespace engine {

struct DriveInput {
  float steer = 0, throttle = 0, brake = 0;  // -1..1 (right positive), 0..1, 0..1
  bool handbrake = false;
  bool gearUp = false, gearDown = false;  // a shift happens when one turns true
};

}  // namespace engine
