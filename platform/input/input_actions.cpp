#include "platform/input/input_actions.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {
int clampSource(int source) { return std::clamp(source, 0, InputActions::kSources - 1); }
}  // namespace

float InputActions::axis(Action a) const {
  const auto& v = values_[static_cast<int>(a)];
  float best = 0.f;
  for (float x : v)
    if (std::fabs(x) > std::fabs(best)) best = x;
  return best;
}

bool InputActions::held(Action a) const { return axis(a) != 0.f; }

bool InputActions::pressed(Action a) const { return pressedEdge_[static_cast<int>(a)]; }

void InputActions::setAxis(Action a, float value, int source) {
  const bool was = held(a);
  values_[static_cast<int>(a)][clampSource(source)] =
      std::isfinite(value) ? std::clamp(value, -1.f, 1.f) : 0.f;
  if (!was && held(a)) pressedEdge_[static_cast<int>(a)] = true;
}

void InputActions::press(Action a, int source) { setAxis(a, 1.f, source); }

void InputActions::release(Action a, int source) { setAxis(a, 0.f, source); }

void InputActions::endFrame() { pressedEdge_.fill(false); }

}  // namespace engine
