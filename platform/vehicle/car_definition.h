#pragma once
// A car as data: one JSON file per car. Units are SI (m, kg, N·m, N/m, s)
// unless a field's name says otherwise (rpm, degrees, km/h).
//
// The car's frame: x right, y up, z forward; its origin is on the ground
// under the middle of the car with the wheels at rest, so a car placed at a
// point stands there.
#include <optional>
#include <string>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/math.h"

namespace engine {

struct WheelDefinition {
  Vec3 position{0.f};                  // wheel centre at rest, car frame (m)
  float radius = 0.33f;                // m
  float width = 0.22f;                 // m, for the look
  float suspensionRestLength = 0.3f;   // m, from the mount down to the wheel centre, unloaded
  float suspensionTravel = 0.2f;       // m, the most the spring compresses
  float suspensionStiffness = 30000;   // N/m
  float suspensionDamping = 3500;      // N·s/m while extending
  float suspensionCompression = 2500;  // N·s/m while compressing
  float frictionSlip = 1.5f;           // grip: friction impulse per unit of load
  float rollInfluence = 0.1f;          // 0..1: how much side forces roll the body
  bool steered = false;
  bool driven = false;
  bool handbrake = false;  // the handbrake locks it
};

struct TorquePoint {
  float rpm = 0.f;
  float torque = 0.f;  // N·m at the crankshaft
};

struct CarDefinition {
  std::string name;
  Color paint{0.85f, 0.86f, 0.88f, 1.f};  // the body's colour, "#rrggbb" in the file
  bool taxiSign = false;                  // the look: a sign on the roof ("look.taxiSign")
  float mass = 1200.f;                    // kg
  Vec3 centreOfMass{0.f, 0.5f, 0.f};      // car frame (m)
  Vec3 bodyCenter{0.f, 0.8f, 0.f};        // the body's box, car frame (m)
  Vec3 bodySize{1.8f, 1.1f, 4.2f};        // full edge lengths (m)
  std::vector<WheelDefinition> wheels;    // four

  std::vector<TorquePoint> torqueCurve;  // by rising rpm; torque is interpolated between points
  float idleRpm = 900.f;
  float revLimit = 6500.f;    // rpm; no drive above it
  float upshiftRpm = 5500.f;  // automatic gearbox
  float downshiftRpm = 2200.f;
  float engineBraking =
      0.25f;  // off the throttle: share of peak torque holding the car back at the rev limit
  std::vector<float> gearRatios;  // forward gears, first to top
  float reverseRatio = 3.2f;      // magnitude
  float finalDrive = 3.9f;
  float drivetrainEfficiency = 0.85f;

  float brakeTorque = 1500.f;      // N·m per wheel at full brake
  float handbrakeTorque = 2500.f;  // N·m per handbrake wheel
  float steerLock = 35.f;          // degrees at rest
  float steerLockAtSpeed = 8.f;    // degrees at steerSpeedKmh and above
  float steerSpeedKmh = 120.f;
  float steerRate = 3.f;            // steering input units per second (smoothing)
  float antiRoll = 8000.f;          // N per m of difference in compression across an axle
  float dragCoefficient = 0.4f;     // N per (m/s)^2: air drag
  float rollingResistance = 12.f;   // N per (m/s): tyres and bearings
  float topSpeedKmh = 0.f;          // 0: limited only by drag and the rev limit
  float reverseTopSpeedKmh = 30.f;  // automatic and manual alike
};

// Reads and checks one definition. Nothing when the file cannot be read or is
// not a valid car: `error` (when given) then names the file and, for JSON
// syntax errors, the position.
std::optional<CarDefinition> loadCarDefinition(const std::string& path, std::string* error);
// The car catalogue: a JSON file {"cars": ["taxi.json", ...]} naming car files
// in the same folder, the starter car first. The paths of those files, or
// nothing with `error` set. Names are plain file names: a name with a folder
// in it, or "..", is refused, so the catalogue never reaches outside its folder.
std::optional<std::vector<std::string>> loadCarCatalogue(const std::string& path, std::string* error);
// The checks of the loader, for definitions made in code: empty when valid.
std::string validateCarDefinition(const CarDefinition& def);

// Crankshaft torque at `rpm` from the curve (0 outside it).
float engineTorqueAt(const CarDefinition& def, float rpm);
// Seconds from rest to `kmh` on flat ground at full throttle, with ideal
// shifts and no wheel spin beyond the tyres' grip: what the definition
// promises, for tests and the selection screen.
float idealTimeTo(const CarDefinition& def, float kmh);

}  // namespace engine
