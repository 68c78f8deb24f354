#include "platform/input/input_actions.h"

#include <cmath>

namespace engine {
namespace {

bool validSource(int source) { return source >= 0 && source < InputActions::kMaxSources; }

}  // namespace

float InputActions::axis(Action a) const {
  const auto i = static_cast<std::size_t>(a);
  if (i >= slots_.size()) return 0.f;
  float best = 0.f;
  for (int s = 0; s < kMaxSources; ++s) {
    const float v = slots_[i].buttons[s] ? 1.f : slots_[i].axes[s];
    if (std::fabs(v) > std::fabs(best)) best = v;
  }
  return best;
}

// An axis pushed past half way counts as held, so a pad's trigger works as a button.
bool InputActions::held(Action a) const {
  const auto i = static_cast<std::size_t>(a);
  if (i >= slots_.size()) return false;
  for (int s = 0; s < kMaxSources; ++s)
    if (slots_[i].buttons[s]) return true;
  return std::fabs(axis(a)) >= 0.5f;
}

bool InputActions::pressed(Action a) const {
  const auto i = static_cast<std::size_t>(a);
  return i < slots_.size() && slots_[i].pressed;
}

void InputActions::setAxis(Action a, float value, int source) {
  const auto i = static_cast<std::size_t>(a);
  if (i >= slots_.size() || !validSource(source)) return;
  if (!std::isfinite(value)) value = 0.f;
  const bool wasHeld = held(a);
  slots_[i].axes[source] = value < -1.f ? -1.f : (value > 1.f ? 1.f : value);
  if (!wasHeld && held(a)) slots_[i].pressed = true;
}

void InputActions::press(Action a, int source) {
  const auto i = static_cast<std::size_t>(a);
  if (i >= slots_.size() || !validSource(source)) return;
  if (!held(a)) slots_[i].pressed = true;
  slots_[i].buttons[source] = true;
}

void InputActions::release(Action a, int source) {
  const auto i = static_cast<std::size_t>(a);
  if (i >= slots_.size() || !validSource(source)) return;
  slots_[i].buttons[source] = false;
}

void InputActions::endFrame() {
  for (Slot& s : slots_) s.pressed = false;
}

}  // namespace engine
