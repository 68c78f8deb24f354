#pragma once
// The window loop of cardrive: the city, one car driven from the keyboard or
// a script, the chase camera, and a line of driving facts on screen.
#include <optional>
#include <string>
#include <vector>

#include "platform/math/math.h"
#include "platform/render/input_script.h"
#include "platform/vehicle/car_definition.h"

namespace cardrive {

struct DriveSetup {
  engine::CarDefinition car;
  engine::Vec3 start{2.f, 0.f, -40.f};  // on the north-south street at x = 0, right-hand lane
  float headingDegrees = 0.f;           // 0 faces north (+z)
  int width = 1280, height = 720;
  std::string screenshotPath;  // with no script: written after `frames` frames
  int frames = 3;
  std::optional<engine::InputScript> script;
  std::string statePath;  // JSON of the car when the window closes
  bool manual = false;    // start with the manual gearbox

  // x, z: the self-driving player drives there and stops.
  std::optional<engine::Vec2> autopilot;
};

const std::vector<engine::ScriptCommandSpec>& scriptCommands();
int runDriveView(const DriveSetup& setup);

}  // namespace cardrive
