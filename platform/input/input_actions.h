#pragma once
// Input as actions: devices, on-screen controls, scripts and the self-driving
// player write actions; the car, the widgets and the game read them. Each
// writer is a source; several sources combine, so a pad and the keyboard can
// drive at once and neither cancels the other.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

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
constexpr int kActionCount = static_cast<int>(Action::Count);

std::string_view actionName(Action a);

// Source numbers in use; any other int works as well.
namespace input_source {
constexpr int kDefault = 0;
constexpr int kKeyboard = 1;
constexpr int kOnScreen = 2;
constexpr int kScript = 3;
constexpr int kAutopilot = 4;
constexpr int kPadFirst = 16;  // pad n writes as kPadFirst + n
}  // namespace input_source

class InputActions : public WorldSystem {
 public:
  explicit InputActions(World&) {}
  InputActions() = default;

  // The combined value: of all sources, the one of largest magnitude (on a
  // tie the lowest source number). Buttons read 0 or 1.
  float axis(Action a) const;
  // Held: the combined magnitude is at least a half.
  bool held(Action a) const;
  // Went from not held to held since the last endFrame, even when it was let
  // go again within the same frame.
  bool pressed(Action a) const;
  // Went from held to not held since the last endFrame.
  bool released(Action a) const;

  void setAxis(Action a, float value, int source = input_source::kDefault);
  void press(Action a, int source = input_source::kDefault);
  void release(Action a, int source = input_source::kDefault);
  // Lets go of everything one source holds (a pad unplugged, focus lost).
  void releaseSource(int source);
  // What one source alone writes for an action.
  float sourceValue(Action a, int source) const;

  // Clears the edges. The world calls it at the end of every frame, so input
  // written between frames (the window's events) is seen by the next frame
  // and then cleared; a loop owner may call it as well.
  void endFrame();
  void frameEnd() override { endFrame(); }

 private:
  struct Entry {
    int source;
    float value;
  };
  void write(Action a, int source, float value);
  float combined(int a) const;

  std::array<std::vector<Entry>, kActionCount> values_;
  std::array<bool, kActionCount> pressed_{};
  std::array<bool, kActionCount> released_{};
};

}  // namespace engine
