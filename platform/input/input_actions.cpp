/*
 * Keeps, for each action, a list of the non-zero values its sources hold, and works out the
 * combined value from it on demand. The public writers all go through write, which edits the list
 * and compares the combined value before and after to latch the pressed and released edges. Those
 * edges stay set until endFrame, while axis and held follow the list at once.
 */
#include "platform/input/input_actions.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr std::string_view kNames[kActionCount] = {
    "Steer",     "Throttle",   "Brake",      "Handbrake", "GearUp",   "GearDown",
    "ResetCar",  "NextCamera", "Pause",      "Confirm",   "Back",     "FocusUp",
    "FocusDown", "FocusLeft",  "FocusRight", "FocusNext", "FocusPrev"};

float clampFor(Action a, float v) {
  // NaN or an infinity counts as 0, which write then treats as letting go.
  if (!std::isfinite(v)) return 0.f;
  return a == Action::Steer ? std::clamp(v, -1.f, 1.f) : std::clamp(v, 0.f, 1.f);
}
}  // namespace

std::string_view actionName(Action a) {
  const int i = static_cast<int>(a);
  return i >= 0 && i < kActionCount ? kNames[i] : std::string_view("?");
}

// With Steer at -0.7 from source 1 and 0.7 from source 16, the strict comparison keeps -0.7.
float InputActions::combined(int a) const {
  float best = 0.f;
  for (const Entry& e : values_[a])  // kept sorted by source, so a tie keeps the lowest
    if (std::fabs(e.value) > std::fabs(best)) best = e.value;
  return best;
}

float InputActions::axis(Action a) const {
  const int i = static_cast<int>(a);
  return i >= 0 && i < kActionCount ? combined(i) : 0.f;
}

bool InputActions::held(Action a) const { return std::fabs(axis(a)) >= 0.5f; }

bool InputActions::pressed(Action a) const {
  const int i = static_cast<int>(a);
  return i >= 0 && i < kActionCount && pressed_[i];
}

bool InputActions::released(Action a) const {
  const int i = static_cast<int>(a);
  return i >= 0 && i < kActionCount && released_[i];
}

void InputActions::write(Action a, int source, float value) {
  const int i = static_cast<int>(a);
  if (i < 0 || i >= kActionCount) return;
  // Must be read before the edit. When a second source presses an action that is already held, the
  // combined value stays held and no new edge is raised.
  const bool wasHeld = std::fabs(combined(i)) >= 0.5f;
  auto& list = values_[i];
  auto it =
      std::lower_bound(list.begin(), list.end(), source, [](const Entry& e, int s) { return e.source < s; });
  const float v = clampFor(a, value);
  if (it != list.end() && it->source == source) {
    // Zeros are not stored, so the list holds just the sources in use.
    if (v == 0.f)
      list.erase(it);
    else
      it->value = v;
  } else if (v != 0.f) {
    list.insert(it, Entry{source, v});
  }
  const bool nowHeld = std::fabs(combined(i)) >= 0.5f;
  if (nowHeld && !wasHeld) pressed_[i] = true;
  if (wasHeld && !nowHeld) released_[i] = true;
}

void InputActions::setAxis(Action a, float value, int source) { write(a, source, value); }
void InputActions::press(Action a, int source) { write(a, source, 1.f); }
void InputActions::release(Action a, int source) { write(a, source, 0.f); }

// Going through write raises the released edge, unless another source still holds the action.
void InputActions::releaseSource(int source) {
  for (int i = 0; i < kActionCount; ++i) write(static_cast<Action>(i), source, 0.f);
}

float InputActions::sourceValue(Action a, int source) const {
  const int i = static_cast<int>(a);
  if (i < 0 || i >= kActionCount) return 0.f;
  for (const Entry& e : values_[i])
    if (e.source == source) return e.value;
  return 0.f;
}

void InputActions::endFrame() {
  pressed_.fill(false);
  released_.fill(false);
}

}  // namespace engine
