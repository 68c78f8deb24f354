/*
 * Keeps a table from pointer id to whoever took its press, where an owner without a target stands
 * for the EventSystem. A press fills in the entry, moves and the release follow it, and the
 * release clears it; moves and releases for an id without an entry are dropped. Controls must be
 * added before they can be offered a press.
 */
#include "platform/ui/pointer_router.h"

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/ui/event_system.h"

namespace engine::ui {

void PointerRouter::add(PointerTarget* t) {
  if (std::find(targets_.begin(), targets_.end(), t) == targets_.end()) targets_.push_back(t);
}

void PointerRouter::remove(PointerTarget* t) {
  std::erase(targets_, t);
  // Pointers held by this control are forgotten too, so their later moves and releases do not
  // reach a removed target.
  std::erase_if(owners_, [t](const auto& o) { return o.second.target == t; });
}

bool PointerRouter::down(int id, Vec2 p) {
  if (owners_.contains(id)) up(id, p);  // a release that never arrived
  auto& events = world_->system<EventSystem>();
  const PointerHit hit = events.raycast(p);
  // While the EventSystem holds a pointer, another finger over a button falls through to the
  // controls.
  if (hit.selectableInteractable && !events.pointerCaptured()) {
    events.pointerDown(p);
    owners_[id] = Owner{};
    return true;
  }
  // Controls added last are on top.
  for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
    PointerTarget* t = *it;
    if (hit.object && !hit.object->transform().isChildOf(t->pointerRoot().transform()) &&
        hit.object != &t->pointerRoot())
      continue;  // covered by a widget that is not this control's
    if (t->pointerDown(id, p)) {
      owners_[id] = Owner{t};
      return true;
    }
  }
  // A press on empty space is owned as well, so its release reaches the EventSystem, though the
  // result is then false.
  if (id == kMouse || !events.pointerCaptured()) {
    events.pointerDown(p);
    owners_[id] = Owner{};
  }
  return hit.object != nullptr;
}

void PointerRouter::move(int id, Vec2 p) {
  const auto it = owners_.find(id);
  if (it == owners_.end()) return;
  if (it->second.target)
    it->second.target->pointerMove(id, p);
  else
    world_->system<EventSystem>().pointerMove(p);
}

void PointerRouter::up(int id, Vec2 p) {
  const auto it = owners_.find(id);
  if (it == owners_.end()) return;
  const Owner o = it->second;
  // Erased before the callback, which may itself change the table.
  owners_.erase(it);
  if (o.target)
    o.target->pointerUp(id, p);
  else
    world_->system<EventSystem>().pointerUp(p);
}

void PointerRouter::mouseAt(Vec2 p) {
  if (!owners_.contains(kMouse)) world_->system<EventSystem>().pointerMove(p);
  for (PointerTarget* t : targets_) t->mouseAt(p);
}

void PointerRouter::cancelAll() {
  // Iterates over a copy because up erases from owners_.
  const auto owners = owners_;
  for (const auto& [id, o] : owners) up(id, Vec2(-1e6f));
}

}  // namespace engine::ui
