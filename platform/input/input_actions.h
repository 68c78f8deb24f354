#pragma once
// What the player asks for, independent of the device: steering, pedals,
// gears, camera, pause and the interface's focus moves. Devices, on-screen
// controls, scripts and the self-driving player all write here; the car and
// the widgets read from here.
#include <array>
#include <cstdint>

#include "platform/core/world.h"

namespace engine {

enum class Action : std::uint8_t {
  Steer,     // axis -1 (left) .. 1 (right)
  Throttle,  // axis 0..1
  Brake,     // axis 0..1 (also reverses once stopped)
  Handbrake,
  GearUp,
  GearDown,
  ResetCar,
  NextCamera,
  Pause,
  Confirm,
  Back,
  FocusUp,
  FocusDown,
  FocusLeft,
  FocusRight,
  FocusNext,
  FocusPrev,
  Count
};

class InputActions : public WorldSystem {  // world.system<InputActions>()
 public:
  static constexpr int kSources = 8;  // source ids 0..7

  explicit InputActions(World&) {}

  float axis(Action a) const;  // buttons read 0 or 1
  bool held(Action a) const;
  bool pressed(Action a) const;  // went down this frame (edge)
  // Several sources combine: the largest magnitude wins for an axis, and a
  // button is held while any source holds it.
  void setAxis(Action a, float value, int source = 0);
  void press(Action a, int source = 0);
  void release(Action a, int source = 0);
  void endFrame();  // clears edges; called once per frame by the loop owner

 private:
  static constexpr int kActions = static_cast<int>(Action::Count);
  std::array<std::array<float, kSources>, kActions> values_{};
  std::array<bool, kActions> pressedEdge_{};
};

}  // namespace engine
