/*
 * Turns key and pad events into presses, releases and axis values on InputActions, each under the
 * mapping's own source. Both mappings remember what is down, so a repeated report changes nothing.
 * The keyboard counts the keys holding each action and works out its axes anew from the held keys.
 * The pad needs no counts, as no two of its buttons share an action, and it passes its axes
 * straight on.
 */
#include "platform/input/device_mapping.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace engine {

namespace {

// The button actions of each key; driving axes are worked out from the held keys.
std::vector<Action> buttonActionsOf(InputKey k, bool shift) {
  // The arrows give a focus action here and also feed the axes in update(). W, A, S and D fall to
  // the default, so they only drive.
  switch (k) {
    case InputKey::Left: return {Action::FocusLeft};
    case InputKey::Right: return {Action::FocusRight};
    case InputKey::Up: return {Action::FocusUp};
    case InputKey::Down: return {Action::FocusDown};
    case InputKey::Space: return {Action::Handbrake};
    case InputKey::R: return {Action::ResetCar};
    case InputKey::C: return {Action::NextCamera};
    case InputKey::Q: return {Action::GearDown};
    case InputKey::E: return {Action::GearUp};
    case InputKey::Escape:
    case InputKey::AndroidBack: return {Action::Pause, Action::Back};
    case InputKey::Enter: return {Action::Confirm};
    case InputKey::Tab: return {shift ? Action::FocusPrev : Action::FocusNext};
    default: return {};
  }
}

float deadZoned(float v, float zone) {
  // NaN and infinity read as centred. With a zone of 0.2, 0.6 gives 0.4 / 0.8 = 0.5, and anything
  // past full travel is held at 1 with its sign.
  if (!std::isfinite(v)) return 0.f;
  const float m = std::fabs(v);
  if (m <= zone) return 0.f;
  // Rescaled so the edge of the dead zone is 0 and full travel still 1.
  return std::copysign(std::min((m - zone) / (1.f - zone), 1.f), v);
}

}  // namespace

void KeyboardMapping::handle(const KeyEvent& e, InputActions& out) {
  const int k = static_cast<int>(e.key);
  if (k < 0 || k >= static_cast<int>(InputKey::Count) || e.repeat) return;
  if (down_[k] == e.down) return;  // a second down without an up, or an up never seen down
  down_[k] = e.down;
  // Tab lets go of the action it pressed, whatever Shift does in between.
  bool shift = e.shift;
  // If Shift is let go before Tab, the key's release must still end FocusPrev; going by the
  // current Shift would aim at FocusNext, which was never pressed.
  if (e.key == InputKey::Tab) {
    if (e.down)
      tabWasShifted_ = e.shift;
    else
      shift = tabWasShifted_;
  }
  for (Action a : buttonActionsOf(e.key, shift)) {
    // Escape and AndroidBack share Pause and Back. With both held the count is 2, and only the
    // second release brings it to 0 and lets the action go.
    int& n = buttonCount_[static_cast<int>(a)];
    if (e.down && ++n == 1) out.press(a, source_);
    if (!e.down && n > 0 && --n == 0) out.release(a, source_);
  }
  update(out);
}

void KeyboardMapping::update(InputActions& out) {
  auto isDown = [this](std::initializer_list<InputKey> keys) {
    for (InputKey k : keys)
      if (down_[static_cast<int>(k)]) return true;
    return false;
  };
  const float right = isDown({InputKey::Right, InputKey::D}) ? 1.f : 0.f;
  const float left = isDown({InputKey::Left, InputKey::A}) ? 1.f : 0.f;
  // Opposite keys cancel: left and right together steer 0, and letting one go leaves the other in
  // force.
  out.setAxis(Action::Steer, right - left, source_);
  out.setAxis(Action::Throttle, isDown({InputKey::Up, InputKey::W}) ? 1.f : 0.f, source_);
  out.setAxis(Action::Brake, isDown({InputKey::Down, InputKey::S}) ? 1.f : 0.f, source_);
}

void KeyboardMapping::releaseAll(InputActions& out) {
  // Keys still held physically now count as up, so their later release is ignored instead of being
  // counted twice.
  down_.fill(false);
  buttonCount_.fill(0);
  out.releaseSource(source_);
}

void PadMapping::button(PadButton b, bool down, InputActions& out) {
  const int i = static_cast<int>(b);
  if (i < 0 || i >= static_cast<int>(PadButton::Count) || down_[i] == down) return;
  // Noted before the switch, so buttons without an action are tracked too and then leave by the
  // default.
  down_[i] = down;
  Action a;
  switch (b) {
    case PadButton::A: a = Action::Confirm; break;
    case PadButton::B: a = Action::Back; break;
    case PadButton::X: a = Action::Handbrake; break;
    case PadButton::Y: a = Action::NextCamera; break;
    case PadButton::Start: a = Action::Pause; break;
    case PadButton::LeftShoulder: a = Action::GearDown; break;
    case PadButton::RightShoulder: a = Action::GearUp; break;
    case PadButton::DpadUp: a = Action::FocusUp; break;
    case PadButton::DpadDown: a = Action::FocusDown; break;
    case PadButton::DpadLeft: a = Action::FocusLeft; break;
    case PadButton::DpadRight: a = Action::FocusRight; break;
    default: return;
  }
  if (down)
    out.press(a, source_);
  else
    out.release(a, source_);
}

void PadMapping::axis(PadAxis a, float value, InputActions& out) {
  switch (a) {
    case PadAxis::LeftX: out.setAxis(Action::Steer, deadZoned(value, kStickDeadZone), source_); break;
    case PadAxis::TriggerRight:
      // Triggers never go below 0. With the zone of 0.05, a value of 0.525 gives 0.475 / 0.95 =
      // 0.5.
      out.setAxis(Action::Throttle, std::max(0.f, deadZoned(value, kTriggerDeadZone)), source_);
      break;
    case PadAxis::TriggerLeft:
      out.setAxis(Action::Brake, std::max(0.f, deadZoned(value, kTriggerDeadZone)), source_);
      break;
    default: break;
  }
}

void PadMapping::releaseAll(InputActions& out) {
  down_.fill(false);
  out.releaseSource(source_);
}

}  // namespace engine
