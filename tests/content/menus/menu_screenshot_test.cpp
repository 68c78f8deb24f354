// Each menu screen rendered in a window of its own X server and written as a
// PNG (build/menu_screens/*.png), the way a player would first see it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "content/menus/menu_scenes.h"
#include "game/menus/menu_fixture.h"
#include "game/menus/rate_us.h"
#include "platform/graphics/camera.h"
#include "platform/render/renderer.h"
#include "platform/render/ui_renderer.h"
#include "platform/render/window.h"
#include "platform/ui/handler_registry.h"
#include "support/virtual_display.h"

namespace {

class MenuScreens : public MenuWorld {
 protected:
  void SetUp() override {
    MenuWorld::SetUp();
    display = std::make_unique<test_support::VirtualDisplay>("1280x720");
    if (!display->running()) GTEST_SKIP() << display->problem();
    // This process opens the window itself, on that server.
    ::setenv("DISPLAY", display->environment().substr(std::string("DISPLAY=").size()).c_str(), 1);
    world->scenes().setBuildList(content::menuScenes());
    outDir = std::filesystem::current_path() / "menu_screens";
    std::filesystem::create_directories(outDir);
  }

  // Renders a few frames of the world and writes the last one.
  void shoot(const std::string& name) {
    std::string error;
    engine::WindowConfig config;
    config.width = 1280;
    config.height = 720;
    config.vsync = false;
    auto window = engine::Window::open(config, error);
    ASSERT_TRUE(window) << error;
    auto renderer = engine::Renderer::create(*window, error);
    ASSERT_TRUE(renderer) << error;
    auto ui = engine::UiRenderer::create(error);
    ASSERT_TRUE(ui) << error;
    renderer->settings.drawGrid = false;
    renderer->overlay = [&ui] { ui->draw(); };
    const std::string path = (outDir / (name + ".png")).string();
    for (int i = 0; i < 3; ++i) {
      window->pollEvents();
      renderer->beginFrame();
      ui->prepare(*world, *renderer, window->drawableSize());
      engine::Camera* cam = engine::Camera::main(*world);
      renderer->drawWorld(*world, cam ? cam->view() : engine::CameraView{});
      ASSERT_TRUE(renderer->endFrame(i == 2 ? path : std::string()));
    }
    EXPECT_GT(std::filesystem::file_size(path), 10000u) << path;
  }

  std::unique_ptr<test_support::VirtualDisplay> display;
  std::filesystem::path outDir;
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
