// The main menu's cross-promotion icon drawn in a real window: the icon's own
// pixels, not a plain white square.
#include <gtest/gtest.h>

#include <fstream>

#include "content/menus/menu_scenes.h"
#include "game/menus/menu_fixture.h"
#include "game/services/tallo_cross_promotion.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pictures.h"
#include "platform/ui/rect_transform.h"
#include "support/screenshot_window.h"

namespace {

class CrossPromotionWindow : public MenuWorld {};

TEST_F(CrossPromotionWindow, TheMainMenuShowsTheGamesIconPicture) {
  test_support::ScreenshotWindow shots{"menu_screens"};
  if (const std::string why = shots.unavailable(); !why.empty()) GTEST_SKIP() << why;
  world->scenes().setBuildList(content::menuScenes());
  world->scenes().loadNow(2);
  run(6.0);  // past the splash and the first promoted game
  auto* cross = world->findObjectOfType<Tallo_CrossPromotion>();
  ASSERT_TRUE(cross);
  engine::ui::Image* icon =
      cross->PromoType == Promo::Banner ? cross->Icon_banner.get() : cross->Icon_frame.get();
  ASSERT_TRUE(icon);
  ASSERT_FALSE(icon->picture.empty());

  ASSERT_TRUE(shots.open());
  ASSERT_TRUE(shots.shoot(*world, "cross_promotion", {.frames = 2}));
  std::ifstream in(shots.path("cross_promotion"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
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
