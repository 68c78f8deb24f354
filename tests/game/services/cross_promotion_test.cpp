/*
 * Checks the promotion component against catalogue files: one developer with three games and one
 * without a catalogue. The fixture wires the panels, images and text that the component fills in,
 * and the tests read the results back from them. Time is advanced in steps to watch the rotation,
 * and the link on show is then followed through the button handler.
 */
#include <gtest/gtest.h>

#include "game/menus/menu_fixture.h"
#include "game/services/tallo_cross_promotion.h"
#include "platform/math/math.h"  // before graphic.h, which uses Vec2 without including it
#include "platform/resources/resources.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pictures.h"

namespace {

class CrossPromotion : public MenuWorld {
 protected:
  // The object stays inactive while the fields are filled in and is activated last, so the
  // component begins work with its developer, type and panels already set.
  Tallo_CrossPromotion* build(const char* developer, Promo type) {
    engine::GameObject* g = world->createObject("Promo");
    g->setActive(false);
    auto* p = g->addComponent<Tallo_CrossPromotion>();
    p->Developr = developer;
    p->PromoType = type;
    p->RepeatRate = 5.f;
    p->PromotionPanel = world->createObject("PromotionPanel");
    p->BannerPanel = world->createObject("BannerPanel");
    p->FramePanel = world->createObject("FramePanel");
    p->Icon_banner = world->createObject("Icon")->addComponent<engine::ui::Image>();
    p->Icon_frame = world->createObject("Frame")->addComponent<engine::ui::Image>();
    p->Name_banner = world->createObject("Name")->addComponent<engine::ui::Text>();
    g->setActive(true);
    return p;
  }
};

// The shipped catalogue has three games.
TEST_F(CrossPromotion, ThreeGamesRotateEveryRepeatRateSeconds) {
  Tallo_CrossPromotion* p = build("TaxiCityStudio", Promo::Banner);
  frame();
  ASSERT_EQ(Tallo_CrossPromotion::PromoGames.size(), 3u);
  EXPECT_TRUE(p->PromotionPanel->activeSelf());
  EXPECT_TRUE(p->BannerPanel->activeSelf());
  EXPECT_FALSE(p->FramePanel->activeSelf());

  std::vector<std::string> shown;
  // Samples fall at about 1.05, 6.05, 11.05 and 16.05 seconds, one in each 5 second period and
  // clear of the changes. The fourth therefore shows the wrap back to the first game.
  run(1.05);
  shown.push_back(p->Name_banner->text);
  for (int i = 0; i < 3; ++i) {
    run(5.0);
    shown.push_back(p->Name_banner->text);
  }
  EXPECT_EQ(shown,
            (std::vector<std::string>{"Bus Route Rush", "Harbour Ferry", "Night Tram", "Bus Route Rush"}));
  // The icon is the picture file itself, and every shipped one decodes.
  EXPECT_EQ(p->Icon_banner->picture, "CrossPromotion/Icons/TaxiCityStudio/city.taxi.busroute");
  for (const Games& game : Tallo_CrossPromotion::PromoGames) {
    const engine::ui::Picture* icon =
        world->system<engine::ui::Pictures>().get(Tallo_CrossPromotion::IconPicture(game));
    ASSERT_TRUE(icon) << game.Name;
    EXPECT_EQ(icon->width, 64);
    // Four bytes per pixel: 64 * 64 * 4 = 16384.
    EXPECT_EQ(icon->rgba.size(), 64u * 64u * 4u);
  }
  // The rotation has wrapped by now, so the link carries the first game's bundle id again.
  EXPECT_EQ(p->promoLink, "https://example.com/taxi-city/store?id=city.taxi.busroute");
  ASSERT_TRUE(press("Tallo_CrossPromotion.OpenPromoGame"));
  EXPECT_EQ(engine::Application::openedURLs().back(), p->promoLink);
}

TEST_F(CrossPromotion, AMissingCatalogueShowsNoPromotion) {
  Tallo_CrossPromotion* p = build("NoSuchDeveloper", Promo::Frame);
  // Two seconds is past the point where the other test already sees its first game.
  run(2.0);
  EXPECT_FALSE(p->PromotionPanel->activeSelf());
  EXPECT_TRUE(
      log->contains("Cross promotion off: no catalogue at CrossPromotion/Developers/NoSuchDeveloper"));
  EXPECT_TRUE(p->promoLink.empty());
}

}  // namespace
