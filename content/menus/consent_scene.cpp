/*
 * Builds the consent screen: shared services first, then the layout, then a GetConsent component
 * wired to the layout's parts. If the layout fails to load, the lookups give nothing and the scene
 * is still built, without its panel.
 */
#include "content/menus/menu_layout.h"
#include "content/menus/menu_scenes.h"
#include "game/services/get_consent.h"
#include "platform/core/world.h"
#include "platform/math/math.h"  // before graphic.h, which uses Vec2 without including it
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"

namespace content {

void buildConsentScene(engine::World& world) {
  ensureShellServices(world);
  engine::GameObject* ui = loadMenuLayout(world, "consent.json");
  auto* consent = world.createObject("GetConsent")->addComponent<GetConsent>();
  consent->ConsentPanel = part(ui, "ConsentPanel");
  consent->BG = part(ui, "BG");
  consent->mainText = widget<engine::ui::Text>(ui, "ConsentPanel/MainText");
  world.system<engine::ui::EventSystem>().setSelected(part(ui, "ConsentPanel/Yes"));
}

}  // namespace content
