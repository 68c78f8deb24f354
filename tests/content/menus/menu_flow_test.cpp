// The shell's screens as a player meets them: the real scene builders and
// layouts, driven by pressing buttons by their handler names.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "content/menus/menu_scenes.h"
#include "game/menus/menu_fixture.h"
#include "game/menus/popup_control.h"
#include "game/menus/rate_us.h"
#include "game/menus/tallo_main_menu.h"
#include "game/menus/tallo_player_selection.h"
#include "game/menus/tallo_store_manager.h"
#include "game/persistence/save_data.h"
#include "game/persistence/tallo_save_load.h"
#include "game/services/ads_manager.h"
#include "game/session/game_manager.h"
#include "platform/math/math.h"  // before graphic.h, which uses Vec2 without including it
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_layout.h"

namespace {

class MenuFlow : public MenuWorld {
 protected:
  void SetUp() override {
    MenuWorld::SetUp();
    // The fixture's own wrapper stands aside: the scenes make theirs.
    world->destroy(&AdsManager::instance->gameObject());
    frame();
    std::vector<engine::SceneEntry> scenes = content::menuScenes();
    // A gameplay scene that, like the real one, marks the rating prompt due.
    scenes.push_back({"GamePlay", [this](engine::World&) {
                        ++gameplayLoads;
                        if (SaveData::Instance && SaveData::Instance->RateUs == 0) {
                          SaveData::Instance->RateUs = 1;
                          Tallo_SaveLoad::SaveProgress();
                        }
                      }});
    world->scenes().setBuildList(std::move(scenes));
    engine::Application::clearQuit();
  }
  void open(const std::string& scene) {
    world->scenes().loadScene(scene);
    frame();
    frame();
  }
  std::string active() const { return world->scenes().activeSceneName(); }
  engine::GameObject* find(const char* name) const { return world->find(name); }
  bool activeObject(const char* name) const {
    engine::GameObject* g = find(name);
    return g && g->activeInHierarchy();
  }
  std::string fileText() const {
    std::ifstream f(savePath());
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // The screen point in the middle of a widget, found by its path of names.
  engine::Vec2 centreOf(const std::string& path) {
    for (const engine::ui::LaidOutWidget& w : world->system<engine::ui::UiLayout>().layout()) {
      std::string name = w.object->name();
      for (engine::Transform* t = w.object->transform().parent(); t && name.size() < path.size();
           t = t->parent())
        name = t->gameObject().name() + "/" + name;
      if (name.size() >= path.size() && name.compare(name.size() - path.size(), path.size(), path) == 0)
        return w.screenRect().center();
    }
    ADD_FAILURE() << "no widget " << path;
    return {};
  }
  int gameplayLoads = 0;
};

TEST_F(MenuFlow, FirstRunCreatesTheSaveInTheSplashAndRatesOnceAfterALevel) {
  consent->dialogNeeded = false;
  world->scenes().loadNow(0);
  run(1.2);
  EXPECT_EQ(active(), "SplashScreen");
  EXPECT_TRUE(std::filesystem::exists(savePath()));
  EXPECT_TRUE(log->contains("New Game Creation Successful --> " + savePath()));
  run(2.1);
  ASSERT_EQ(active(), "MainMenu");
  // No level started yet: no prompt. The splash picture shows this first time.
  EXPECT_FALSE(activeObject("Prompt"));
  EXPECT_TRUE(activeObject("Splash"));
  EXPECT_FALSE(activeObject("TimeReward"));
  run(4.0);
  EXPECT_FALSE(activeObject("Splash"));
  EXPECT_TRUE(activeObject("TimeReward"));
  EXPECT_FALSE(AdsManager::instance->showSplash);

  open("GamePlay");
  open("MainMenu");
  EXPECT_TRUE(activeObject("Prompt"));
  EXPECT_EQ(SaveData::Instance->RateUs, 2);
  EXPECT_NE(fileText().find("\"RateUs\": 2"), std::string::npos);
  // The second visit of the run shows neither the splash nor the reward panel.
  EXPECT_FALSE(activeObject("Splash"));
  run(4.0);
  EXPECT_FALSE(activeObject("Splash"));
  EXPECT_FALSE(activeObject("TimeReward"));

  open("GamePlay");
  open("MainMenu");
  EXPECT_FALSE(activeObject("Prompt"));
}

TEST_F(MenuFlow, MainMenuButtons) {
  engine::Application::setSystemMemorySize(2049);
  open("MainMenu");
  EXPECT_EQ(engine::Application::graphicsQualityLevel(), 2);
  SaveData::Instance->Coins = 500;
  SaveData::Instance->Level = 4;
  Tallo_SaveLoad::SaveProgress();

  ASSERT_TRUE(press("Tallo_MainMenu.ResetSaveData"));
  EXPECT_EQ(SaveData::Instance->Coins, 0);
  EXPECT_EQ(SaveData::Instance->Level, 1);
  EXPECT_NE(fileText().find("\"Coins\": 0"), std::string::npos);
  EXPECT_NE(fileText().find("\"Level\": 1"), std::string::npos);
  EXPECT_TRUE(GameManager::Instance().Initialized);

  EXPECT_FALSE(activeObject("ExitPanel"));
  auto& events = world->system<engine::ui::EventSystem>();
  ASSERT_TRUE(press("Tallo_MainMenu.ExitBtn"));
  EXPECT_TRUE(activeObject("ExitPanel"));
  // The focus goes to the safe answer, and back to where it was afterwards.
  ASSERT_NE(events.selected(), nullptr);
  EXPECT_EQ(events.selected()->name(), "ExitNo");
  events.navigate(engine::Action::Confirm);
  EXPECT_FALSE(activeObject("ExitPanel"));
  EXPECT_EQ(events.selected()->name(), "PlayBtn");
  events.navigate(engine::Action::Back);
  EXPECT_TRUE(activeObject("ExitPanel"));
  ASSERT_TRUE(press("Tallo_MainMenu.ExitYes"));
  EXPECT_TRUE(engine::Application::quitRequested());
  engine::Application::clearQuit();  // the runner stops at a quit

  for (const char* page : {"Tallo_MainMenu.MoreGames", "Tallo_MainMenu.PrivacyPolicy"})
    ASSERT_TRUE(press(page));
  const auto& urls = engine::Application::openedURLs();
  ASSERT_GE(urls.size(), 2u);
  EXPECT_EQ(urls[urls.size() - 2], "https://example.com/taxi-city/developer");
  EXPECT_EQ(urls.back(), "https://example.com/taxi-city/privacy");

  ads->requests.clear();
  ASSERT_TRUE(press("Tallo_MainMenu.showRewardedVideo"));
  EXPECT_EQ(ads->requests, std::vector<std::string>{"showRewardedVideo rewarded 0"});

  ASSERT_TRUE(press("Tallo_MainMenu.PlayBtn"));
  frame();
  EXPECT_EQ(active(), "PlayerSelection");
  EXPECT_TRUE(log->contains("main_menu_completed=====main_menu_completed======completed"));
}

TEST_F(MenuFlow, GraphicsQualityFollowsTheDeviceMemory) {
  for (auto [memory, quality] : {std::pair{2048, 0}, std::pair{2049, 2}, std::pair{1024, 0}}) {
    engine::Application::setSystemMemorySize(memory);
    open("MainMenu");
    EXPECT_EQ(engine::Application::graphicsQualityLevel(), quality) << memory;
  }
}

TEST_F(MenuFlow, StoreSpendsExactlyTheBalanceAndKeepsTheStock) {
  open("MainMenu");
  auto* store = world->findObjectOfType<Tallo_StoreManager>();
  EXPECT_EQ(store, nullptr);  // the panel starts closed
  EXPECT_FALSE(log->contains("store_opened"));
  ASSERT_TRUE(press("Tallo_MainMenu.StoreBtn"));
  EXPECT_TRUE(log->contains("store_opened=====store_opened======started"));
  frame();
  store = world->findObjectOfType<Tallo_StoreManager>();
  ASSERT_NE(store, nullptr);
  ASSERT_FALSE(store->VirtualItems.empty());
  const VirtualItem& item = store->VirtualItems[0];
  engine::ui::Button& button = *item.ItemButton;
  EXPECT_EQ(button.transform().find("Name")->gameObject().getComponent<engine::ui::Text>()->text, item.Name);
  EXPECT_EQ(button.transform().find("Price")->gameObject().getComponent<engine::ui::Text>()->text,
            std::to_string(item.Price));

  SaveData::Instance->Coins = item.Price - 1;
  EXPECT_TRUE(button.click());
  EXPECT_EQ(SaveData::Instance->Coins, item.Price - 1);
  EXPECT_EQ(Tallo_StoreManager::stockOf(item.ItemKey), 0);

  SaveData::Instance->Coins = item.Price;
  EXPECT_TRUE(button.click());
  EXPECT_EQ(SaveData::Instance->Coins, 0);
  EXPECT_EQ(Tallo_StoreManager::stockOf(item.ItemKey), item.AmountToGive);
  frame();
  EXPECT_EQ(store->Coins->text, "0");
  EXPECT_EQ(button.transform().find("Stock")->gameObject().getComponent<engine::ui::Text>()->text,
            "Owned: " + std::to_string(item.AmountToGive));
  // Saved at once: the file read afresh has the coins spent and the stock.
  SaveData::Instance = std::make_shared<SaveData>();
  Tallo_SaveLoad::LoadProgress();
  EXPECT_EQ(SaveData::Instance->Coins, 0);
  EXPECT_EQ(SaveData::Instance->Stock[item.ItemKey], item.AmountToGive);

  ASSERT_TRUE(press("Tallo_StoreManager.CloseStore"));
  EXPECT_TRUE(log->contains("store_closed=====store_closed======completed"));
  EXPECT_FALSE(store->gameObject().activeSelf());
}

TEST_F(MenuFlow, TheFourthMenuScreenShowsAPopup) {
  open("MainMenu");
  open("PlayerSelection");
  open("LevelSelection");
  ASSERT_TRUE(PopupControl::instance);
  auto shown = [&] {
    int n = 0;
    for (const auto& p : PopupControl::instance->popupPanel) n += p->activeSelf() ? 1 : 0;
    return n;
  };
  EXPECT_EQ(shown(), 0);
  open("MainMenu");
  EXPECT_EQ(shown(), 1);
  ASSERT_TRUE(press("PopupControl.ClosePopup"));
  EXPECT_EQ(shown(), 0);
}

TEST_F(MenuFlow, VehicleAndLevelChosenThenTheGameplaySceneLoads) {
  open("PlayerSelection");
  EXPECT_TRUE(log->contains("player_selection_started=====player_selection_started======started"));
  ASSERT_TRUE(press("Tallo_PlayerSelection.PlayLevel"));
  run(3.5);
  ASSERT_EQ(active(), "LevelSelection");
  EXPECT_EQ(GameManager::Instance().CurrentPlayer, 0);

  ASSERT_TRUE(press("Tallo_LevelSelection.CareerMode"));
  EXPECT_FALSE(activeObject("ModePanel"));
  ASSERT_TRUE(press("Tallo_LevelSelection.BackMoodBtn"));
  EXPECT_TRUE(activeObject("ModePanel"));
  ASSERT_TRUE(press("Tallo_LevelSelection.CareerMode"));
  // Only level 1 is open on a new save; level 2's button cannot be pressed.
  engine::GameObject* two = find("2");
  ASSERT_NE(two, nullptr);
  EXPECT_FALSE(two->getComponent<engine::ui::Button>()->click());
  ASSERT_TRUE(find("1")->getComponent<engine::ui::Button>()->click());
  EXPECT_EQ(GameManager::Instance().CurrentLevel, 1);
  // The loading bar of the popup controller runs first.
  EXPECT_TRUE(PopupControl::instance->LoadingPanel->activeSelf());
  run(3.2);
  EXPECT_EQ(gameplayLoads, 1);

  // After winning level 1 the first two are open.
  SaveData::Instance->Level = 2;
  open("LevelSelection");
  EXPECT_TRUE(find("2")->getComponent<engine::ui::Button>()->interactable);
  EXPECT_FALSE(find("3")->getComponent<engine::ui::Button>()->interactable);
}

}  // namespace

namespace {

// Every screen works without a mouse: focus starts on its main button and
// the focus moves and Confirm reach the rest.
TEST_F(MenuFlow, ScreensAreOperatedByFocusMovesAndConfirm) {
  open("MainMenu");
  run(4.0);  // the splash picture takes the pointer while it shows
  auto& events = world->system<engine::ui::EventSystem>();
  ASSERT_NE(events.selected(), nullptr);
  EXPECT_EQ(events.selected()->name(), "PlayBtn");
  events.navigate(engine::Action::FocusDown);
  EXPECT_EQ(events.selected()->name(), "StoreBtn");
  events.navigate(engine::Action::Confirm);
  EXPECT_TRUE(activeObject("StorePanel"));
  EXPECT_EQ(events.selected()->name(), "Item0");  // the open panel takes the focus

  // And by the pointer: a click in the middle of the store's back button closes it.
  ASSERT_TRUE(events.click(centreOf("StorePanel/Box/CloseBtn")));
  EXPECT_FALSE(activeObject("StorePanel"));
  EXPECT_EQ(events.selected()->name(), "StoreBtn");

  open("LevelSelection");
  ASSERT_NE(events.selected(), nullptr);
  EXPECT_EQ(events.selected()->name(), "CareerBtn");
  events.navigate(engine::Action::FocusRight);
  EXPECT_EQ(events.selected()->name(), "FreeBtn");
  events.navigate(engine::Action::Confirm);
  EXPECT_EQ(GameManager::Instance().CurrentLevel, 0);
  run(3.2);
  EXPECT_EQ(gameplayLoads, 1);
}

}  // namespace
