/*
 * Creates the two services the menu scenes share, ads with event logging and the popup canvas,
 * each behind a check of its own instance pointer, so that existing ones are left alone. The popup
 * canvas comes from a layout file, whose panels are then wired into the control.
 */
#include "content/menus/menu_layout.h"
#include "content/menus/menu_scenes.h"
#include "game/menus/popup_control.h"
#include "game/services/ads_manager.h"
#include "game/services/log_events.h"
#include "platform/core/world.h"
#include "platform/math/math.h"  // before graphic.h, which uses Vec2 without including it
#include "platform/ui/graphic.h"
#include "platform/ui/selectable.h"

namespace content {

void ensureShellServices(engine::World& world) {
  if (!AdsManager::instance) {
    engine::GameObject* ads = world.createObject("AdsManager");
    world.dontDestroyOnLoad(ads);
    ads->addComponent<AdsManager>();
    ads->addComponent<LogEvents>();
  }
  if (!PopupControl::instance) {
    // Built inactive so the component finds its panels wired on creation.
    engine::GameObject* root = loadMenuLayout(world, "popups.json");
    if (!root) root = world.createObject("PopupCanvas");
    root->setActive(false);
    auto* popups = root->addComponent<PopupControl>();
    // A panel missing from the layout is skipped, which shifts the indices: with only Popup2
    // present, it becomes popupPanel[0].
    for (const char* name : {"Popup1", "Popup2"})
      if (engine::GameObject* p = part(root, name)) popups->popupPanel.emplace_back(p);
    popups->LoadingPanel = part(root, "LoadingPanel");
    popups->loadingSlider = widget<engine::ui::Slider>(root, "LoadingPanel/Slider");
    popups->loadingText = widget<engine::ui::Text>(root, "LoadingPanel/LoadingText");
    root->setActive(true);
  }
}

}  // namespace content
