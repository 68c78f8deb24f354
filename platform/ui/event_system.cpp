/*
 * Keeps the hover, press and focus state of the widgets and turns pointer positions and navigation
 * actions into clicks, slider values and focus changes. Pointer calls begin with raycast over the
 * laid-out widgets, while navigate starts from selected_ and compares the widgets' order or screen
 * rectangles. Both ways write selected_, and pointerFocus_ records which did so last. A press has
 * to come before its release, because pointerUp clicks what pointerDown left in pressed_.
 */
#include "platform/ui/event_system.h"

#include <cmath>
#include <limits>

#include "platform/core/game_object.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_layout.h"

namespace engine::ui {
namespace {

// A selectable counts even when none of its graphics takes raycasts.
bool isRaycastTarget(const LaidOutWidget& w) {
  return (w.image && w.image->raycastTarget) || (w.text && w.text->raycastTarget) ||
         (w.renderTexture && w.renderTexture->raycastTarget) || w.selectable;
}

// The selectable an object belongs to: its own, or the nearest above it.
Selectable* owningSelectable(GameObject& g) {
  // Starts at the object itself, so a label inside a button resolves to that button. A disabled
  // selectable is passed over and the search goes on upwards.
  for (Transform* t = &g.transform(); t; t = t->parent())
    for (Selectable* s : t->gameObject().getComponents<Selectable>())
      if (s->enabled()) return s;
  return nullptr;
}

}  // namespace

void EventSystem::setSelected(GameObject* g) {
  selected_ = g;
  pointerFocus_ = false;
}

// Looks at the selected object alone, not its parents, unlike the pointer's search for an owner.
Selectable* EventSystem::selectedSelectable() const {
  GameObject* g = selected_.get();
  if (!g) return nullptr;
  for (Selectable* s : g->getComponents<Selectable>())
    if (s->enabled()) return s;
  return nullptr;
}

SelectionState EventSystem::stateOf(const Selectable& s) const { return stateOf(s, s.isInteractable()); }

// The first match wins, so the order is the priority: a widget focused by keyboard and also
// hovered shows Selected, but one focused by the pointer shows Highlighted while hovered.
SelectionState EventSystem::stateOf(const Selectable& s, bool interactable) const {
  if (s.previewState) return *s.previewState;
  if (!interactable) return SelectionState::Disabled;
  if (pressed_.get() == &s) return SelectionState::Pressed;
  if (!pointerFocus_ && selected_.get() == &s.gameObject()) return SelectionState::Selected;
  if (hovered_.get() == &s) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

PointerHit EventSystem::raycast(Vec2 p) {
  const auto widgets = world_->system<UiLayout>().layout();
  // Later widgets lie on top, so the walk runs backwards and the first hit ends it. A plain image
  // with no selectable therefore still covers a button beneath it.
  for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
    const LaidOutWidget& w = *it;
    if (!w.blocksRaycasts || !isRaycastTarget(w) || !w.contains(p)) continue;
    PointerHit hit;
    hit.object = w.object;
    hit.selectable = owningSelectable(*w.object);
    hit.selectableInteractable = hit.selectable && hit.selectable->isInteractable();
    return hit;
  }
  return {};
}

bool EventSystem::isPointerOverUi(Vec2 p) { return raycast(p).object != nullptr; }

void EventSystem::pointerMove(Vec2 p) {
  const PointerHit hit = raycast(p);
  hovered_ = hit.selectableInteractable ? hit.selectable : nullptr;
  // The pressed slider follows the pointer even after the pointer has left it, since pressed_
  // decides here and not the hit.
  if (auto* slider = dynamic_cast<Slider*>(pressed_.get())) dragSlider(*slider, p);
}

void EventSystem::pointerDown(Vec2 p) {
  const PointerHit hit = raycast(p);
  // Cleared before the hit is judged, so a press that lands on nothing leaves no earlier widget
  // pressed.
  pressed_.reset();
  if (!hit.selectableInteractable) {
    // A press on nothing or on a dead widget drops the focus, as players expect.
    if (!hit.selectable) selected_.reset();
    return;
  }
  hovered_ = hit.selectable;
  pressSelectable(*hit.selectable, p);
}

void EventSystem::pressSelectable(Selectable& s, Vec2 p) {
  pressed_ = &s;
  selected_ = &s.gameObject();
  pointerFocus_ = true;
  if (auto* slider = dynamic_cast<Slider*>(&s)) dragSlider(*slider, p);
}

void EventSystem::pointerUp(Vec2 p) {
  Selectable* was = pressed_.get();
  // Released before click() runs, so the button's handler already sees the pointer as free.
  pressed_.reset();
  if (!was) return;
  auto* button = dynamic_cast<Button*>(was);
  if (!button) return;
  // The release is tested afresh: sliding off a button before letting go cancels the click.
  const PointerHit hit = raycast(p);
  if (hit.selectable == button && hit.selectableInteractable) button->click();
}

bool EventSystem::click(Vec2 p) {
  pointerMove(p);
  // Read before the press, because the button's handler may change the widgets under the point.
  const bool taken = raycast(p).selectableInteractable;
  pointerDown(p);
  pointerUp(p);
  return taken;
}

void EventSystem::dragSlider(Slider& s, Vec2 p) {
  // Both callers have just run raycast, so the last layout is read instead of asking for another.
  for (const LaidOutWidget& w : world_->system<UiLayout>().lastLayout()) {
    if (w.selectable != &s) continue;
    if (w.size.x <= 0.f) return;
    // A press 50 units into a slider 200 wide gives 0.25. Left of the slider the fraction is
    // negative and is passed on as it is.
    s.setNormalizedValue(w.toLocal(p).x / w.size.x);
    return;
  }
}

Selectable* EventSystem::nextInOrder(Selectable* from, int step) {
  std::vector<Selectable*> order;
  int at = -1;
  for (const LaidOutWidget& w : world_->system<UiLayout>().layout()) {
    if (!w.selectable || !w.selectable->isInteractable()) continue;
    if (w.selectable == from) at = static_cast<int>(order.size());
    order.push_back(w.selectable);
  }
  if (order.empty()) return nullptr;
  const int n = static_cast<int>(order.size());
  // With no usable starting widget, a forward step begins at the first and a backward step at the
  // last.
  if (at < 0) return step >= 0 ? order.front() : order.back();
  // The added n keeps the index positive: with n = 3, at = 0 and step = -1, the remainder -1
  // becomes 2, the last widget.
  return order[static_cast<std::size_t>(((at + step) % n + n) % n)];
}

Selectable* EventSystem::nearestInDirection(Selectable* from, Vec2 dir) {
  const auto widgets = world_->system<UiLayout>().layout();
  Vec2 origin{0.f};
  bool found = false;
  for (const LaidOutWidget& w : widgets)
    if (w.selectable == from) {
      origin = w.screenRect().center();
      found = true;
    }
  if (!found) return nextInOrder(nullptr, 1);
  Selectable* best = nullptr;
  float bestScore = std::numeric_limits<float>::infinity();
  for (const LaidOutWidget& w : widgets) {
    if (!w.selectable || w.selectable == from || !w.selectable->isInteractable()) continue;
    const Vec2 d = w.screenRect().center() - origin;
    const float along = glm::dot(d, dir);
    // Drops widgets behind or level with the origin, which also keeps the division below away from
    // zero.
    if (along <= 0.5f) continue;
    // Nearest first, and straight ahead before off to the side.
    const float score = glm::dot(d, d) / along;
    // Moving right, a widget at (100, 0) scores 10000 / 100 = 100 and beats a nearer one at (60,
    // 60), which scores 7200 / 60 = 120.
    if (score < bestScore) {
      bestScore = score;
      best = w.selectable;
    }
  }
  return best;
}

void EventSystem::navigate(Action action) {
  Selectable* current = selectedSelectable();
  // A focused widget that can no longer be pressed counts as no focus, so the next move starts
  // over in layout order.
  if (current && !current->isInteractable()) current = nullptr;
  auto focus = [&](Selectable* s) {
    // No widget in that direction: the focus stays where it is.
    if (!s) return;
    selected_ = &s->gameObject();
    pointerFocus_ = false;
  };
  switch (action) {
    case Action::Confirm:
      // Without a focus, Confirm selects the first widget and presses nothing; a second Confirm is
      // needed to click it.
      if (!current) {
        focus(nextInOrder(nullptr, 1));
      } else if (auto* b = dynamic_cast<Button*>(current)) {
        pointerFocus_ = false;
        b->click();
      }
      break;
    case Action::Back:
      if (onBack) onBack();
      break;
    case Action::FocusNext: focus(nextInOrder(current, 1)); break;
    case Action::FocusPrev: focus(nextInOrder(current, -1)); break;
    case Action::FocusLeft:
    case Action::FocusRight: {
      const float sign = action == Action::FocusRight ? 1.f : -1.f;
      if (auto* slider = dynamic_cast<Slider*>(current); slider) {
        // A range of 0 to 5 moves by 0.5 a step, or by 1 with whole numbers. The slider uses up
        // left and right, so the focus leaves it by the other moves.
        const float step = slider->wholeNumbers ? 1.f : (slider->maxValue - slider->minValue) * 0.1f;
        slider->setValue(slider->value + sign * step);
        break;
      }
      focus(current ? nearestInDirection(current, Vec2(sign, 0.f)) : nextInOrder(nullptr, 1));
      break;
    }
    case Action::FocusUp:
    case Action::FocusDown: {
      const Vec2 dir(0.f, action == Action::FocusDown ? 1.f : -1.f);  // screen y grows downwards
      focus(current ? nearestInDirection(current, dir) : nextInOrder(nullptr, 1));
      break;
    }
    default: break;
  }
}

void EventSystem::frameStep(float) {
  if (!readInputActions) return;
  const InputActions* in = world_->findSystem<InputActions>();
  if (!in) return;
  static constexpr Action kMoves[] = {Action::FocusNext, Action::FocusPrev, Action::FocusUp,
                                      Action::FocusDown, Action::FocusLeft, Action::FocusRight,
                                      Action::Confirm,   Action::Back};
  // Actions pressed in the same frame run in the table's order, so Confirm acts on the widget a
  // move has just focused.
  for (Action a : kMoves)
    if (in->pressed(a)) navigate(a);
}

}  // namespace engine::ui
