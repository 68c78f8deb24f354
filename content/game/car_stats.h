#pragma once
// The vehicle-selection screen's stat bars, measured from the cars' physics:
// each car drives alone on flat ground in a world of its own (full throttle
// for the top speed and the 0-100 km/h time, full lock at walking pace for
// the turning circle), and the figures map onto the 0-100 bars by fixed
// scales. The tool app/carstats writes them into content/menus/vehicles.json;
// a test re-measures, so the bars never claim what the car cannot do.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/vehicle/car_definition.h"

namespace content {

struct CarMeasurement {
  std::string name;
  float topSpeedKmh = 0.f;
  float zeroToHundredSeconds = 0.f;  // kMaxRun when the car never reaches 100 km/h
  float turningCircleMetres = 0.f;   // diameter of the path of the car's centre at full lock
};

struct StatBars {
  int Speed = 0, Handling = 0, Acceleration = 0;  // 0-100
};

// Simulated seconds a full-throttle run may take at most.
inline constexpr float kMaxRun = 120.f;

CarMeasurement measureCar(const engine::CarDefinition& car);

// The scales: top speed against 250 km/h; 0-100 km/h between 20 s (empty
// bar) and 4 s (full); the turning circle between 16 m (empty) and 9 m (full).
StatBars barsFor(const CarMeasurement& m);

// The vehicle list's text with the bars of each measured car (its entry
// found by "Name") in place of the old ones: only those numbers change, so
// every other member and the file's layout stay as they are. None, with the
// reason, when the text is not a vehicle list or a car has no entry.
std::optional<std::string> rewriteBars(const std::string& vehicleListText,
                                       const std::vector<CarMeasurement>& cars, std::string& error);

// Where the list's bars differ from the measured ones by more than
// `tolerance`: one line per bar ("Van: Speed 50, measured 60"), or the reason
// the list cannot be read. Empty when the list tells the truth.
std::vector<std::string> barsOffBy(const std::string& vehicleListText,
                                   const std::vector<CarMeasurement>& cars, int tolerance);

std::filesystem::path defaultVehicleListPath();

}  // namespace content
