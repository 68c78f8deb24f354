#pragma once
// Routes the player's input to the widgets: the pointer (mouse or touch) to
// the topmost widget that takes it, and the focus moves of the keyboard and
// pad (Tab, arrows, D-pad; Enter or A presses, Esc or B goes back) between
// buttons and sliders, so every screen works without a mouse.
#include <functional>

#include "platform/core/handle.h"
#include "platform/core/world.h"
#include "platform/input/input_actions.h"
#include "platform/math/math.h"
#include "platform/ui/selectable.h"

namespace engine::ui {

struct LaidOutWidget;

struct PointerHit {
  GameObject* object = nullptr;      // the topmost raycast target under the point
  Selectable* selectable = nullptr;  // the selectable it belongs to (itself or above it)
  bool selectableInteractable = false;
};

class EventSystem : public WorldSystem {  // world.system<ui::EventSystem>()
 public:
  explicit EventSystem(World& world) : world_(&world) {}

  GameObject* selected() const { return selected_.get(); }
  void setSelected(GameObject* g);
  Selectable* selectedSelectable() const;
  // The look a selectable has now.
  SelectionState stateOf(const Selectable& s) const;
  // The same when whether it can be pressed is already known (the layout pass knows).
  SelectionState stateOf(const Selectable& s, bool interactable) const;

  // Pointer input in screen pixels (origin top left). A press and a release
  // over the same interactable button click it; a press on a slider sets
  // its value and a move while held drags it.
  void pointerMove(Vec2 screenPx);
  void pointerDown(Vec2 screenPx);
  void pointerUp(Vec2 screenPx);
  // Press and release at one point; true when an interactable widget took it.
  bool click(Vec2 screenPx);
  // Whether the pointer is over a widget that blocks it (then the 3D view
  // and the driving controls leave that input alone).
  bool isPointerOverUi(Vec2 screenPx);
  bool pointerCaptured() const { return pressed_.exists(); }
  PointerHit raycast(Vec2 screenPx);

  // One focus move or press: FocusNext/FocusPrev cycle, FocusUp/Down/Left/
  // Right go to the nearest selectable that way (Left/Right step a focused
  // slider), Confirm presses the focused button, Back calls onBack.
  void navigate(Action action);
  // Called for Back (Esc, pad B, Android back); none: nothing happens.
  std::function<void()> onBack;
  // Read the focus moves from the world's InputActions in each frame step.
  bool readInputActions = true;

  void frameStep(float dt) override;

 private:
  void pressSelectable(Selectable& s, Vec2 screenPx);
  void dragSlider(Slider& s, Vec2 screenPx);
  Selectable* nextInOrder(Selectable* from, int step);
  Selectable* nearestInDirection(Selectable* from, Vec2 direction);

  World* world_;
  Ref<GameObject> selected_;
  Ref<Selectable> hovered_;
  Ref<Selectable> pressed_;
  bool pointerFocus_ = false;  // the selection came from the pointer: the focus ring stays hidden
};

}  // namespace engine::ui
