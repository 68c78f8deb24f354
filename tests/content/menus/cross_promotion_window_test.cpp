// The main menu's cross-promotion icon drawn in a real window: the icon's own
// pixels, not a plain white square.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "content/menus/menu_scenes.h"
#include "game/menus/menu_fixture.h"
#include "game/services/tallo_cross_promotion.h"
#include "platform/graphics/camera.h"
#include "platform/render/renderer.h"
#include "platform/render/ui_renderer.h"
#include "platform/render/window.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pictures.h"
#include "platform/ui/rect_transform.h"
#include "support/virtual_display.h"

namespace {

class CrossPromotionWindow : public MenuWorld {};

TEST_F(CrossPromotionWindow, TheMainMenuShowsTheGamesIconPicture) {
  test_support::VirtualDisplay display{"1280x720"};
  if (!display.running()) GTEST_SKIP() << display.problem();
  ::setenv("DISPLAY", display.environment().substr(std::string("DISPLAY=").size()).c_str(), 1);
  world->scenes().setBuildList(content::menuScenes());
  world->scenes().loadNow(2);
  run(6.0);  // past the splash and the first promoted game
  auto* cross = world->findObjectOfType<Tallo_CrossPromotion>();
  ASSERT_TRUE(cross);
  engine::ui::Image* icon =
      cross->PromoType == Promo::Banner ? cross->Icon_banner.get() : cross->Icon_frame.get();
  ASSERT_TRUE(icon);
  ASSERT_FALSE(icon->picture.empty());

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
  renderer->overlay = [&ui] { ui->draw(); };
  const std::string shot = (dir / "menu.png").string();
  for (int i = 0; i < 2; ++i) {
    window->pollEvents();
    renderer->beginFrame();
    ui->prepare(*world, *renderer, window->drawableSize());
    engine::Camera* cam = engine::Camera::main(*world);
    renderer->drawWorld(*world, cam ? cam->view() : engine::CameraView{});
    ASSERT_TRUE(renderer->endFrame(i == 1 ? shot : std::string()));
  }
  std::ifstream in(shot, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto png = engine::ui::Pictures::decode(bytes, &error);
  ASSERT_TRUE(png) << error;
  const engine::ui::Picture* picture = world->system<engine::ui::Pictures>().get(icon->picture);
  ASSERT_TRUE(picture);

  // Points a third of the way in from the icon's corners, in the screenshot
  // and in the picture, must match (the icon is drawn white-tinted and opaque there).
  const engine::ui::Rect r = icon->gameObject().getComponent<engine::ui::RectTransform>()->screenRect();
  int matched = 0, white = 0;
  for (const float fx : {0.35f, 0.5f, 0.65f})
    for (const float fy : {0.35f, 0.5f, 0.65f}) {
      const int sx = static_cast<int>(r.min.x + fx * r.size().x),
                sy = static_cast<int>(r.min.y + fy * r.size().y);
      const int px = static_cast<int>(fx * picture->width), py = static_cast<int>(fy * picture->height);
      const auto* s = &png->rgba[(static_cast<std::size_t>(sy) * png->width + sx) * 4];
      const auto* p = &picture->rgba[(static_cast<std::size_t>(py) * picture->width + px) * 4];
      bool same = true;
      for (int c = 0; c < 3; ++c) same = same && std::abs(int(s[c]) - int(p[c] * p[3] / 255)) <= 40;
      matched += same;
      white += s[0] > 245 && s[1] > 245 && s[2] > 245;
    }
  EXPECT_GE(matched, 7) << "the icon's pixels are not on screen at " << r.min.x << "," << r.min.y;
  EXPECT_LT(white, 9) << "the icon draws as a white square";
}

}  // namespace
