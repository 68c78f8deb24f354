/*
 * Small helpers over the event system, the time scale and the audio pause. A dialog pairs
 * focusPanel with restoreFocus, keeping the returned object in between; a screen pairs setBackKey
 * with clearBackKey.
 */
#include "game/menus/screen_start.h"

#include "platform/audio/audio_source.h"
#include "platform/core/world.h"
#include "platform/loop/time.h"
#include "platform/ui/event_system.h"
#include "platform/ui/selectable.h"

void resumeGameTime() {
  engine::Time::setTimeScale(1.f);
  engine::AudioListener::setPause(false);
}

void setBackKey(engine::World& world, std::function<void()> fn) {
  world.system<engine::ui::EventSystem>().onBack = std::move(fn);
}

void clearBackKey(engine::World& world) {
  // findSystem can come back null; with no event system there is no callback to drop.
  if (auto* events = world.findSystem<engine::ui::EventSystem>()) events->onBack = nullptr;
}

engine::Ref<engine::GameObject> focusPanel(engine::World& world, engine::GameObject* panel) {
  auto& events = world.system<engine::ui::EventSystem>();
  engine::Ref<engine::GameObject> previous = events.selected();
  // Without a panel, or without a pressable button in it, the focus stays put and the caller still
  // gets its holder.
  if (!panel) return previous;
  for (engine::ui::Button* b : panel->getComponentsInChildren<engine::ui::Button>())
    if (b->isInteractable()) {
      events.setSelected(&b->gameObject());
      break;
    }
  return previous;
}

void restoreFocus(engine::World& world, const engine::Ref<engine::GameObject>& object) {
  if (object.alive() && object->activeInHierarchy())
    world.system<engine::ui::EventSystem>().setSelected(object.get());
}
