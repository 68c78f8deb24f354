#pragma once
// Devices to actions, with no device library in sight: the window's SDL
// events are translated to these plain key and pad events (render/sdl_input),
// and tests feed the same events directly.
//
// Keyboard: arrows and WASD steer, throttle and brake (arrows also move the
// focus), space handbrake, R reset, C next camera, Q/E gear down/up, Esc (and
// Android's back key) pause and back, Enter confirm, Tab/Shift-Tab focus.
// Pad: triggers throttle/brake, left stick steers, A confirm, B back, D-pad
// focus, X handbrake, Y camera, shoulders gear down/up, Start pause.
#include <array>
#include <cstdint>

#include "platform/input/input_actions.h"

namespace engine {

enum class InputKey : std::uint8_t {
  Left,
  Right,
  Up,
  Down,
  W,
  A,
  S,
  D,
  Space,
  R,
  C,
  Q,
  E,
  Escape,
  Enter,
  Tab,
  AndroidBack,
  Count
};

struct KeyEvent {
  InputKey key;
  bool down = true;
  bool shift = false;   // a shift key is held (Shift-Tab)
  bool repeat = false;  // the system's auto-repeat: ignored
};

// In the order of SDL's game-controller buttons and axes.
enum class PadButton : std::uint8_t {
  A,
  B,
  X,
  Y,
  Back,
  Guide,
  Start,
  LeftStick,
  RightStick,
  LeftShoulder,
  RightShoulder,
  DpadUp,
  DpadDown,
  DpadLeft,
  DpadRight,
  Count
};
enum class PadAxis : std::uint8_t { LeftX, LeftY, RightX, RightY, TriggerLeft, TriggerRight, Count };

class KeyboardMapping {
 public:
  explicit KeyboardMapping(int source = input_source::kKeyboard) : source_(source) {}
  void handle(const KeyEvent& e, InputActions& out);
  // Everything let go (the window lost the keyboard).
  void releaseAll(InputActions& out);
  int source() const { return source_; }

 private:
  void update(InputActions& out);
  int source_;
  std::array<bool, static_cast<int>(InputKey::Count)> down_{};
  std::array<int, kActionCount> buttonCount_{};  // keys holding each button action
  bool tabWasShifted_ = false;
};

class PadMapping {
 public:
  // Stick and trigger positions below this fraction of full travel read 0.
  static constexpr float kStickDeadZone = 0.2f;
  static constexpr float kTriggerDeadZone = 0.05f;

  explicit PadMapping(int source) : source_(source) {}
  void button(PadButton b, bool down, InputActions& out);
  // Stick axes -1..1 (SDL's -32768..32767 divided by 32767), triggers 0..1.
  void axis(PadAxis a, float value, InputActions& out);
  void releaseAll(InputActions& out);
  int source() const { return source_; }

 private:
  int source_;
  std::array<bool, static_cast<int>(PadButton::Count)> down_{};
};

}  // namespace engine
