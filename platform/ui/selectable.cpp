/*
 * Decides whether a widget can be operated, which tint its state calls for, and what a click or a
 * new slider value sets off. Clicks pass through the interactable check first; slider changes do
 * not, and both setters end in the same clamping and notifying path.
 */
#include "platform/ui/selectable.h"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/handler_registry.h"

namespace engine::ui {

bool Selectable::isInteractable() const {
  if (!interactable || !isActiveAndEnabled()) return false;
  // Starts at the widget's own object; a single enabled group that refuses is enough, however far
  // up.
  for (const Transform* t = &transform(); t; t = t->parent())
    for (const CanvasGroup* g : t->gameObject().getComponents<CanvasGroup>())
      if (g->enabled() && !g->interactable) return false;
  return true;
}

Color Selectable::tint(SelectionState s) const {
  switch (s) {
    case SelectionState::Highlighted: return highlightedColor;
    case SelectionState::Pressed: return pressedColor;
    case SelectionState::Selected: return selectedColor;
    case SelectionState::Disabled: return disabledColor;
    case SelectionState::Normal: break;
  }
  return normalColor;
}

bool Button::click() {
  if (!isInteractable()) return false;
  // Counted before the listeners run, so they already see this click in clickCount.
  ++clicks_;
  // A copy: a listener may add or remove listeners.
  const auto listeners = onClick;
  for (const auto& fn : listeners)
    if (fn) fn();
  if (!handler.empty()) world().system<HandlerRegistry>().call(handler);
  return true;
}

void Slider::setValue(float v) {
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  // NaN and both infinities become the low end.
  if (!std::isfinite(v)) v = lo;
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  // Compared after clamping and rounding: with wholeNumbers and value 3, setting 3.2 notifies
  // nobody.
  if (v == value) return;
  value = v;
  if (onValueChanged) onValueChanged(v);
}

float Slider::normalizedValue() const {
  const float span = maxValue - minValue;
  // Works for a reversed range too: from 10 to 0, value 2 gives -8 / -10 = 0.8. An empty range
  // gives 0 instead of dividing by zero.
  return span == 0.f ? 0.f : clamp01((value - minValue) / span);
}

void Slider::setNormalizedValue(float t) { setValue(lerp(minValue, maxValue, clamp01(t))); }

}  // namespace engine::ui
