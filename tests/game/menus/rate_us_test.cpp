/*
 * Tests the rating prompt from its opening animation through the choice of stars to the store
 * page. SetUp rebuilds the hierarchy the component works on, with the prompt hidden under the root
 * and the stars and both answer panels inside the tweened panel. The tests call the component
 * directly, let game time run for the animations and then read scales, fills and active flags.
 */
#include "game/menus/rate_us.h"

#include <gtest/gtest.h>

#include "menu_fixture.h"
#include "platform/math/math.h"  // before graphic.h, which uses Vec2 without including it
#include "platform/ui/graphic.h"
#include "platform/ui/selectable.h"

namespace {

class RatingPrompt : public MenuWorld {
 protected:
  void SetUp() override {
    MenuWorld::SetUp();
    engine::GameObject* root = world->createObject("RateUs");
    // Has to be the root's first child, since the opening test finds it with child(0).
    engine::GameObject* prompt = child("Prompt", root);
    prompt->setActive(false);
    rate = root->addComponent<RateUs>();
    rate->DarkImage = child("DarkImage", prompt);
    rate->TweenPanel = child("TweenPanel", prompt);
    for (int i = 1; i <= 5; ++i) {
      engine::GameObject* star = child(("Star" + std::to_string(i)).c_str(), rate->TweenPanel.get());
      // Button and image share one object: the image shows the fill, and the button on the same
      // object is what gets blocked meanwhile.
      star->addComponent<engine::ui::Button>();
      rate->Stars.emplace_back(star->addComponent<engine::ui::Image>());
    }
    rate->_RateUs = child("_RateUs", rate->TweenPanel.get());
    rate->_ThankYou = child("_ThankYou", rate->TweenPanel.get());
    rate->rateUsBtn = world->createObject("RateBtn");
  }
  engine::GameObject* child(const char* name, engine::GameObject* parent) {
    engine::GameObject* g = world->createObject(name);
    g->transform().setParent(&parent->transform());
    return g;
  }
  std::vector<float> fills() const {
    std::vector<float> out;
    for (const auto& s : rate->Stars) out.push_back(s->fillAmount);
    return out;
  }

  RateUs* rate = nullptr;
};

TEST_F(RatingPrompt, OpensWithAPopIn) {
  rate->ShowRateUs(1, true);
  EXPECT_TRUE(log->contains("Inside RAte"));
  EXPECT_TRUE(rate->transform().child(0).gameObject().activeSelf());
  EXPECT_TRUE(rate->DarkImage->activeSelf());
  EXPECT_FALSE(rate->rateUsBtn->activeSelf());
  // At 0.05 s the panel must still be visibly smaller than full size; by 0.45 s in all it must
  // have settled at exactly 1.
  run(0.05);
  EXPECT_LT(rate->TweenPanel->transform().localScale().x, 0.9f);
  run(0.4);
  EXPECT_FLOAT_EQ(rate->TweenPanel->transform().localScale().x, 1.f);

  // Called with 2 instead of 1, the same method switches off the whole RateUs object.
  rate->ShowRateUs(2, true);
  EXPECT_FALSE(rate->gameObject().activeSelf());
}

TEST_F(RatingPrompt, MoreStarsThanTheThresholdOfferTheStoreTheRestAreThanked) {
  struct Case {
    int stars;
    bool storeOffered;
  };
  // 3 and 4 sit on either side of the threshold. The second case runs on the same prompt, so it
  // must also undo the answer panel chosen by the first.
  for (const Case c : {Case{3, false}, Case{4, true}}) {
    SCOPED_TRACE(c.stars);
    rate->OnclickStars(c.stars);
    EXPECT_EQ(rate->_RateUs->activeSelf(), c.storeOffered);
    EXPECT_EQ(rate->_ThankYou->activeSelf(), !c.storeOffered);
    // The stars are not clickable while they fill, one after another.
    EXPECT_FALSE(rate->Stars[0]->gameObject().getComponent<engine::ui::Button>()->interactable);
    run(1.0);
    std::vector<float> expected(5, 0.f);
    for (int i = 0; i < c.stars; ++i) expected[static_cast<std::size_t>(i)] = 1.f;
    EXPECT_EQ(fills(), expected);
    EXPECT_TRUE(rate->Stars[0]->gameObject().getComponent<engine::ui::Button>()->interactable);
  }
}

TEST_F(RatingPrompt, TheStoreLinkOpensThisGamesPageAndCloses) {
  rate->ShowRateUs(1, true);
  run(0.5);
  rate->ShowRateUsLink("city.taxi.game");
  // Guards the back() below, which must not be called on an empty list.
  ASSERT_FALSE(engine::Application::openedURLs().empty());
  EXPECT_EQ(engine::Application::openedURLs().back(),
            "https://example.com/taxi-city/store?id=city.taxi.game");
  EXPECT_FALSE(rate->DarkImage->activeSelf());
  EXPECT_FALSE(rate->TweenPanel->activeSelf());
}

}  // namespace
