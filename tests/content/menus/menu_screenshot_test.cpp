// Each menu screen rendered in a window of its own X server and written as a
// PNG (build/menu_screens/*.png), the way a player would first see it.
#include <gtest/gtest.h>

#include "content/menus/menu_scenes.h"
#include "game/menus/menu_fixture.h"
#include "game/menus/rate_us.h"
#include "platform/ui/handler_registry.h"
#include "support/screenshot_window.h"

namespace {

class MenuScreens : public MenuWorld {
 protected:
  void SetUp() override {
    MenuWorld::SetUp();
    if (const std::string why = shots.unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(shots.open());
    world->scenes().setBuildList(content::menuScenes());
  }

  // Renders a few frames of the world and writes the last one.
  void shoot(const std::string& name) { EXPECT_TRUE(shots.shoot(*world, name, {.frames = 3})); }

  test_support::ScreenshotWindow shots{"menu_screens"};
};

TEST_F(MenuScreens, EveryScreen) {
  consent->dialogNeeded = true;
  world->scenes().loadNow(0);
  run(1.2);
  shoot("consent");

  world->scenes().loadNow(1);
  run(0.5);
  shoot("splash");

  world->scenes().loadNow(2);
  run(0.5);
  shoot("main_menu_splash");
  run(5.0);
  shoot("main_menu");
  ASSERT_TRUE(press("Tallo_MainMenu.StoreBtn"));
  run(0.2);
  shoot("store");
  ASSERT_TRUE(press("Tallo_StoreManager.CloseStore"));
  ASSERT_TRUE(press("Tallo_MainMenu.ExitBtn"));
  run(0.2);
  shoot("exit_dialog");
  ASSERT_TRUE(press("Tallo_MainMenu.ExitNo"));
  ASSERT_TRUE(press("RateUs.Open"));
  run(0.5);
  ASSERT_TRUE(press("RateUs.OnclickStars:4"));
  run(1.0);
  shoot("rate_us");

  world->scenes().loadNow(4);
  run(0.5);
  shoot("vehicle_selection");
  ASSERT_TRUE(press("Tallo_PlayerSelection.Next"));
  ASSERT_TRUE(press("Tallo_PlayerSelection.Buy"));
  run(0.2);
  shoot("vehicle_purchase");
  ASSERT_TRUE(press("Tallo_PlayerSelection.ClosePurchase"));
  ASSERT_TRUE(press("Tallo_PlayerSelection.Previous"));
  ASSERT_TRUE(press("Tallo_PlayerSelection.PlayLevel"));
  run(1.5);
  shoot("vehicle_loading");

  world->scenes().loadNow(3);
  run(0.5);
  shoot("level_mode");
  ASSERT_TRUE(press("Tallo_LevelSelection.CareerMode"));
  run(0.2);
  shoot("level_grid");
  ASSERT_TRUE(press("Tallo_LevelSelection.PlayLevel:1"));
  run(1.0);
  shoot("loading_bar");
  run(3.5);  // the bar ends before the next screen opens

  // The popup of the fourth menu screen.
  world->scenes().loadNow(2);
  run(0.3);
  shoot("popup");
}

}  // namespace
