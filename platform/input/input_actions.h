#pragma once
// Input as actions: devices, on-screen controls, scripts and the self-driving
// player write actions; the car, the menus and the widgets read them. Several
// sources combine: for an axis the largest magnitude wins, and a button is
// held while any source holds it.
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

class InputActions : public WorldSystem {
 public:
  static constexpr int kMaxSources = 8;  // sources outside 0..7 are ignored

  explicit InputActions(World&) {}

  float axis(Action a) const;  // buttons read 0 or 1
  bool held(Action a) const;
  bool pressed(Action a) const;  // went down this frame (edge)

  void setAxis(Action a, float value, int source = 0);
  void press(Action a, int source = 0);
  void release(Action a, int source = 0);
  void endFrame();  // clears edges; called once per frame by the loop owner

 private:
  static constexpr int kActions = static_cast<int>(Action::Count);
  struct Slot {
    std::array<float, kMaxSources> axes{};
    std::array<bool, kMaxSources> buttons{};
    bool pressed = false;
  };
  std::array<Slot, kActions> slots_{};
};

}  // namespace engine
