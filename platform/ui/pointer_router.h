#pragma once
// Where each pointer (the mouse, each finger) goes: a press over an
// interactable widget goes to the EventSystem; otherwise to an on-screen
// control under it (the driving controls), unless a widget that is not part
// of that control covers it. A pointer stays with whoever took its press
// until it is released, so several fingers can steer and brake at once.
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/core/world.h"
#include "platform/math/math.h"

namespace engine::ui {

class PointerTarget {
 public:
  // The object whose subtree holds the control's widgets.
  virtual GameObject& pointerRoot() = 0;
  // True when the control takes this press (then it gets the moves and the release).
  virtual bool pointerDown(int id, Vec2 screenPx) = 0;
  virtual void pointerMove(int id, Vec2 screenPx) = 0;
  virtual void pointerUp(int id, Vec2 screenPx) = 0;
  // Where the mouse is, pressed or not (tilt steering follows it).
  virtual void mouseAt(Vec2 /*screenPx*/) {}

 protected:
  ~PointerTarget() = default;
};

class PointerRouter : public WorldSystem {  // world.system<ui::PointerRouter>()
 public:
  static constexpr int kMouse = 0;  // fingers are 1, 2, ...

  explicit PointerRouter(World& world) : world_(&world) {}

  void add(PointerTarget* t);
  void remove(PointerTarget* t);

  // True when the interface took the press (a widget, a control, or a panel
  // covering the screen there): the 3D view should leave it alone.
  bool down(int id, Vec2 screenPx);
  void move(int id, Vec2 screenPx);
  void up(int id, Vec2 screenPx);
  void mouseAt(Vec2 screenPx);
  // Lets go of every pointer (the window lost focus).
  void cancelAll();

  // The device's accelerometer in m/s² (x right, y up, z towards the
  // player) when it has one; written by the window each frame.
  std::optional<Vec3> accelerometer;

 private:
  struct Owner {
    PointerTarget* target = nullptr;  // none: the EventSystem
  };
  World* world_;
  std::vector<PointerTarget*> targets_;
  std::unordered_map<int, Owner> owners_;
};

}  // namespace engine::ui
