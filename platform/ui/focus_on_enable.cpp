/*
 * Selects the first interactable button through setSelected, so it shows as focused; when none is
 * found, the earlier selection stays.
 */
#include "platform/ui/focus_on_enable.h"

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/ui/event_system.h"
#include "platform/ui/selectable.h"

namespace engine::ui {

void FocusOnEnable::onEnable() {
  for (Button* b : gameObject().getComponentsInChildren<Button>())
    if (b->isInteractable()) {
      world().system<EventSystem>().setSelected(&b->gameObject());
      return;
    }
}

}  // namespace engine::ui
