/*
 * Checks the popup controller's two jobs, showing a random popup on every fourth screen and
 * running a timed loading bar, along with the separate component that prints an image's fill as a
 * percentage. The controller is built on an inactive root and switched on once its panels and
 * widgets are assigned. The loading tests advance game time themselves, first in very fine frames
 * to measure each step and then at sixty frames a second, where a frame no longer fits the bar's
 * step.
 */
#include "game/menus/popup_control.h"

#include <gtest/gtest.h>

#include "game/menus/loading_calculation.h"
#include "menu_fixture.h"
#include "platform/math/math.h"  // before graphic.h, which uses Vec2 without including it
#include "platform/random/random.h"
#include "platform/ui/graphic.h"
#include "platform/ui/selectable.h"

namespace {

class Popups : public MenuWorld {
 protected:
  PopupControl* build(int panels) {
    engine::GameObject* root = world->createObject("Popups");
    root->setActive(false);
    auto* p = root->addComponent<PopupControl>();
    for (int i = 0; i < panels; ++i) {
      engine::GameObject* panel = world->createObject("Popup" + std::to_string(i));
      panel->transform().setParent(&root->transform());
      p->popupPanel.emplace_back(panel);
    }
    engine::GameObject* loading = world->createObject("LoadingPanel");
    loading->transform().setParent(&root->transform());
    p->LoadingPanel = loading;
    p->loadingSlider = world->createObject("Slider")->addComponent<engine::ui::Slider>();
    p->loadingSlider->transform().setParent(&loading->transform());
    p->loadingText = world->createObject("Text")->addComponent<engine::ui::Text>();
    p->loadingText->transform().setParent(&loading->transform());
    root->setActive(true);
    return p;
  }
  // Counts the open panels instead of naming one, so the checks hold whichever panel the random
  // choice falls on.
  int shownPanels(const PopupControl& p) {
    int n = 0;
    for (const auto& panel : p.popupPanel) n += panel->activeSelf() ? 1 : 0;
    return n;
  }
};

TEST_F(Popups, EveryFourthScreenShowsOneRandomPopupAndTheControllerSurvivesSceneLoads) {
  engine::Random::seed(7);
  PopupControl* popups = build(3);
  frame();
  EXPECT_EQ(shownPanels(*popups), 0);
  // Eight screens cover two full rounds: a popup at 4 and again at 8, none in between. Closing
  // after each screen keeps the popup of screen 4 from being counted at screen 5.
  for (int screen = 1; screen <= 8; ++screen) {
    popups->PopupShow();
    EXPECT_EQ(shownPanels(*popups), screen % 4 == 0 ? 1 : 0) << "screen " << screen;
    popups->ClosePopup();
  }

  // Loading this scene builds a second controller while the first is still alive. The pointer kept
  // in popups may be compared afterwards only because the first one outlives the load.
  world->scenes().setBuildList({{"MainMenu", [this](engine::World&) { build(3); }}});
  world->scenes().loadScene(0);
  frame();
  ASSERT_TRUE(PopupControl::instance);
  EXPECT_EQ(PopupControl::instance.get(), popups);  // the newcomer gave way
  EXPECT_EQ(world->findObjectsOfType<PopupControl>().size(), 1u);
}

TEST_F(Popups, LoadingBarCountsToNinetyThenHundredAndCloses) {
  PopupControl* popups = build(1);
  frame();
  // A fine frame step, so each 0.02 s wait lasts 0.02 s.
  constexpr float dt = 0.002f;
  popups->ShowLoading();
  EXPECT_TRUE(log->contains("TempZeeroCalled?"));
  EXPECT_TRUE(popups->LoadingPanel->activeSelf());

  std::vector<std::pair<int, double>> firstSeen;  // percentage, game time
  const double start = engine::Time::time();
  // The bar should close after about 4.3 s; the limit of 6 s ends the loop if it never does.
  while (popups->LoadingPanel->activeSelf() && engine::Time::time() - start < 6.0) {
    run(dt, dt);
    const int shown = static_cast<int>(popups->temp);
    // Stores a percentage only when it changes, so each entry holds the time at which that value
    // first appeared.
    if (firstSeen.empty() || firstSeen.back().first != shown)
      firstSeen.emplace_back(shown, engine::Time::time() - start);
  }
  const double closed = engine::Time::time() - start;

  std::vector<int> values;
  for (const auto& [v, t] : firstSeen) values.push_back(v);
  std::vector<int> expected;
  for (int i = 1; i <= 90; ++i) expected.push_back(i);
  expected.push_back(100);
  // Before the first step the bar may show 0.
  if (!values.empty() && values.front() == 0) values.erase(values.begin());
  EXPECT_EQ(values, expected);
  // The second entry from the end is 90 %: 90 steps of 0.02 s make 1.8 s. Two seconds more give
  // 3.8 s, and the last half second 4.3 s.
  EXPECT_NEAR(firstSeen[firstSeen.size() - 2].second, 1.8, 0.05);  // 90 %
  EXPECT_NEAR(firstSeen.back().second, 3.8, 0.05);                 // 100 % two seconds later
  EXPECT_NEAR(closed, 4.3, 0.05);                                  // closed half a second after
  EXPECT_EQ(popups->loadingText->text, "Loading : 100 %");
  EXPECT_FLOAT_EQ(popups->loadingSlider->value, 1.f);
}

// At 60 frames a second a 0.02 s wait lasts two frames; the bar keeps to its times.
TEST_F(Popups, LoadingBarKeepsItsTimesAtSixtyFramesASecond) {
  PopupControl* popups = build(1);
  frame();
  popups->ShowLoading();
  // A wait of two frames is about 0.033 s, so ninety single steps would need 3 s. Reaching 90
  // within 1.9 s means the bar makes up for the time lost to whole frames.
  run(1.9);
  EXPECT_EQ(popups->temp, 90.f);
  run(2.0);
  EXPECT_EQ(popups->loadingText->text, "Loading : 100 %");
  EXPECT_TRUE(popups->LoadingPanel->activeSelf());
  // Game time goes from 3.9 s, with the bar full but open, to 4.4 s, just past the close at 4.3 s.
  run(0.5);
  EXPECT_FALSE(popups->LoadingPanel->activeSelf());
}

TEST_F(Popups, LoadingCalculationShowsTheFillAsAPercentage) {
  engine::GameObject* g = world->createObject("Loading");
  auto* calc = g->addComponent<LoadingCalculation>();
  calc->Loading = g->addComponent<engine::ui::Image>();
  calc->LoadingText = world->createObject("Text")->addComponent<engine::ui::Text>();
  // 0.125 and 0.375 are exact in float, so 12.5 and 37.5 are true halves and go to the even
  // numbers 12 and 38.
  for (auto [fill, text] : {std::pair{1.f, "Loading : 100 %"}, std::pair{0.125f, "Loading : 12 %"},
                            std::pair{0.375f, "Loading : 38 %"}}) {
    calc->Loading->fillAmount = fill;
    frame();
    EXPECT_EQ(calc->LoadingText->text, text) << fill;
  }
}

}  // namespace
