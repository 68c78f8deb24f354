/*
 * Prepares the splash scene: shared services first, then the layout, then the component that holds
 * the next scene and the wait.
 */
#include "content/menus/menu_layout.h"
#include "content/menus/menu_scenes.h"
#include "game/menus/tallo_splash_screen.h"
#include "platform/core/world.h"

namespace content {

void buildSplashScreen(engine::World& world) {
  ensureShellServices(world);
  loadMenuLayout(world, "splash.json");
  auto* splash = world.createObject("SplashScreen")->addComponent<Tallo_SplashScreen>();
  splash->NextScene = Scenes::MainMenu;
  splash->WaitTime = 2.f;
}

}  // namespace content
