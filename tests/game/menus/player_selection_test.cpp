/*
 * Takes the vehicle screen through browsing, buying, choosing and leaving, and judges it by which
 * interface parts are shown, what they say and what reaches the save. Each test builds the screen
 * from a list of vehicles and runs one frame before acting, since that frame prepares the save
 * record. A purchase is followed from the dialog through the coins and the lock in memory to the
 * file on disk. Scene changes are observed through small build lists, and advertising through the
 * requests recorded by the fixture.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "game/menus/tallo_player_selection.h"
#include "game/persistence/save_data.h"
#include "game/persistence/tallo_save_load.h"
#include "game/session/game_manager.h"
#include "menu_fixture.h"
#include "platform/math/math.h"  // before graphic.h, which uses Vec2 without including it
#include "platform/ui/graphic.h"
#include "platform/ui/selectable.h"

namespace {

class PlayerSelection : public MenuWorld {
 protected:
  engine::GameObject* object(const char* name, engine::GameObject* parent = nullptr) {
    engine::GameObject* g = world->createObject(name);
    if (parent) g->transform().setParent(&parent->transform());
    return g;
  }
  // Gives each widget an object of its own, so that one can be hidden without hiding its
  // neighbours; shown() relies on this when it asks the widget's object.
  template <class W>
  W* widgetOn(const char* name, engine::GameObject* parent = nullptr) {
    return object(name, parent)->addComponent<W>();
  }

  // The screen with every interface part, on an inactive object until wired.
  Tallo_PlayerSelection* build(std::vector<PlayerAttributes> vehicles) {
    engine::GameObject* screen = object("PlayerSelection");
    screen->setActive(false);
    sel = screen->addComponent<Tallo_PlayerSelection>();
    Selection_Elements& e = sel->Selection_UI;
    e.PurchaseDialog = object("PurchaseDialog");
    e.Speed_Bar = widgetOn<engine::ui::Image>("Speed");
    e.Handling_Bar = widgetOn<engine::ui::Image>("Handling");
    e.Acceleration_Bar = widgetOn<engine::ui::Image>("Acceleration");
    e.InfoText = widgetOn<engine::ui::Text>("Info");
    e.PlayBtn = widgetOn<engine::ui::Button>("PlayBtn");
    e.PlayBtn->handler = "Tallo_PlayerSelection.PlayLevel";
    e.BuyButton = widgetOn<engine::ui::Button>("BuyButton");
    e.NextBtn = object("NextBtn");
    e.PrevBtn = object("PrevBtn");
    e.PurchaseButtonWithCoins = widgetOn<engine::ui::Button>("Coins", e.PurchaseDialog.get());
    // The price label has to stay the first child of the coins button, because the purchase test
    // reaches it with child(0).
    widgetOn<engine::ui::Text>("Price", &e.PurchaseButtonWithCoins->gameObject());
    sel->coinText = widgetOn<engine::ui::Text>("CoinText");
    sel->purchaseText = widgetOn<engine::ui::Text>("PurchaseText");
    sel->LoadingScreen = object("LoadingScreen");
    // Hidden from the start, so finding it shown after PlayLevel proves that the handler opened
    // it.
    sel->LoadingScreen->setActive(false);
    // Iterates by reference so that the objects are stored in the list itself, and does so before
    // the list is moved into the component.
    for (PlayerAttributes& v : vehicles) v.PlayerObject = object(v.Name.c_str());
    sel->Players = std::move(vehicles);
    screen->setActive(true);
    return sel;
  }
  static PlayerAttributes vehicle(const char* name, bool locked, bool coins, int price) {
    PlayerAttributes a;
    a.Name = name;
    a.Info = std::string(name) + " is locked";
    // Three different values, so a bar fed from the wrong attribute shows up. They are on a scale
    // of 100: an acceleration of 80 fills its bar to 0.8.
    a.Speed = 40;
    a.Handling = 60;
    a.Acceleration = 80;
    a.Locked = locked;
    a.UnlockThroughCoins = coins;
    a.CoinsPrice = price;
    return a;
  }
  bool shown(const engine::Ref<engine::GameObject>& g) const { return g->activeSelf(); }
  template <class W>
  bool shown(const engine::Ref<W>& w) const {
    return w->gameObject().activeSelf();
  }
  std::string fileText() const {
    std::ifstream f(savePath());
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }

  Tallo_PlayerSelection* sel = nullptr;
  int levelSelectionLoads = 0;
};

TEST_F(PlayerSelection, CoinsBuyALockedVehicleOnlyWhenTheyCoverItsPrice) {
  build({vehicle("Cab", false, false, 0), vehicle("Van", true, true, 1000)});
  frame();  // first frame: save created and reconciled
  ASSERT_TRUE(SaveData::Instance);
  // Set only after the first frame, so that preparing the save cannot replace it. 900 is short of
  // the van's price of 1000.
  SaveData::Instance->Coins = 900;
  ASSERT_TRUE(press("Tallo_PlayerSelection.Next"));
  EXPECT_EQ(sel->current, 1);
  EXPECT_FALSE(shown(sel->Selection_UI.PlayBtn));
  EXPECT_TRUE(shown(sel->Selection_UI.BuyButton));
  EXPECT_EQ(sel->Selection_UI.InfoText->text, "Van is locked");
  EXPECT_FLOAT_EQ(sel->Selection_UI.Acceleration_Bar->fillAmount, 0.8f);
  EXPECT_EQ(sel->Selection_UI.PurchaseButtonWithCoins->transform()
                .child(0)
                .gameObject()
                .getComponent<engine::ui::Text>()
                ->text,
            "1000");

  // Buy only opens the dialog; the coins are compared with the price in pruchaseCarCoin. A refusal
  // must leave both the coins and the lock as they were.
  sel->Buy();
  EXPECT_TRUE(shown(sel->Selection_UI.PurchaseDialog));
  sel->pruchaseCarCoin();
  EXPECT_EQ(sel->purchaseText->text, "Need More Coins");
  EXPECT_EQ(SaveData::Instance->Coins, 900);
  EXPECT_TRUE(sel->Players[1].Locked);

  // Exactly the price is enough: 1000 - 1000 leaves 0, so the comparison has to include equality.
  SaveData::Instance->Coins = 1000;
  sel->pruchaseCarCoin();
  EXPECT_EQ(sel->purchaseText->text, "Purchase Successful");
  EXPECT_EQ(SaveData::Instance->Coins, 0);
  EXPECT_TRUE(shown(sel->Selection_UI.PlayBtn));
  EXPECT_FALSE(shown(sel->Selection_UI.PurchaseDialog));
  // The message and the buttons are checked straight after the call, but the coin label is given a
  // frame to catch up.
  frame();
  EXPECT_EQ(sel->coinText->text, "0");
  // The file, read afresh, has the van unlocked and the coins spent.
  SaveData::Instance = std::make_shared<SaveData>();
  Tallo_SaveLoad::LoadProgress();
  EXPECT_EQ(SaveData::Instance->Coins, 0);
  // Stops the test here if the count is wrong, as the next line reads the second entry.
  ASSERT_EQ(SaveData::Instance->Players.size(), 2u);
  EXPECT_FALSE(SaveData::Instance->Players[1].Lock);
}

TEST_F(PlayerSelection, BrowsingShowsOneVehicleAndOffersOnlyTheWaysThatLead) {
  build({vehicle("Cab", false, false, 0)});
  frame();
  EXPECT_FALSE(shown(sel->Selection_UI.PrevBtn));
  EXPECT_FALSE(shown(sel->Selection_UI.NextBtn));
  // With a single vehicle both calls are at an end of the list, so the index must stay at 0 and
  // neither wrap nor leave the range.
  sel->Next();
  sel->Previous();
  EXPECT_EQ(sel->current, 0);
  EXPECT_TRUE(shown(sel->Players[0].PlayerObject));
}

// Locked as configured, but not for sale: it is shown playable and can be chosen.
TEST_F(PlayerSelection, ALockedVehicleThatCannotBeBoughtIsPlayable) {
  world->scenes().setBuildList({{"PlayerSelection", [](engine::World&) {}},
                                {"LevelSelection", [this](engine::World&) { ++levelSelectionLoads; }},
                                {"MainMenu", [](engine::World&) {}}});
  // The bus stands between two others so that both arrows have somewhere to lead. It is locked
  // with coin purchase off, which differs from the van only in that second flag.
  build({vehicle("Cab", false, false, 0), vehicle("Bus", true, false, 0), vehicle("Van", true, true, 10)});
  frame();
  sel->Next();
  EXPECT_TRUE(shown(sel->Selection_UI.PrevBtn));
  EXPECT_TRUE(shown(sel->Selection_UI.NextBtn));
  EXPECT_TRUE(shown(sel->Selection_UI.PlayBtn));
  EXPECT_FALSE(shown(sel->Selection_UI.BuyButton));
  EXPECT_FALSE(shown(sel->Selection_UI.PurchaseButtonWithCoins));
  // The locked text goes with vehicles that are for sale, so the bus shows none although its Info
  // is filled in.
  EXPECT_TRUE(sel->Selection_UI.InfoText->text.empty());
  EXPECT_FALSE(shown(sel->Players[0].PlayerObject));
  EXPECT_TRUE(shown(sel->Players[1].PlayerObject));

  ASSERT_TRUE(press("Tallo_PlayerSelection.PlayLevel"));
  EXPECT_EQ(GameManager::Instance().CurrentPlayer, 1);
  EXPECT_EQ(log->countText(
                "player_selection_to_level_selection=====player_selection_to_level_selection======completed"),
            1u);
  EXPECT_TRUE(shown(sel->LoadingScreen));
  EXPECT_EQ(ads->requests.back(), "showMediumRectangle");
  // The loading screen stays for 3 seconds of game time before the load.
  run(2.9);
  EXPECT_EQ(levelSelectionLoads, 0);
  run(0.3);
  EXPECT_EQ(levelSelectionLoads, 1);
}

TEST_F(PlayerSelection, OpeningAndLeavingAreLogged) {
  world->scenes().setBuildList(
      {{"PlayerSelection", [](engine::World&) {}}, {"MainMenu", [](engine::World&) {}}});
  build({vehicle("Cab", false, false, 0)});
  frame();
  EXPECT_EQ(log->countText("player_selection_started=====player_selection_started======started"), 1u);
  // Compares the whole list, so an additional advertising request on opening would fail here too.
  EXPECT_EQ(ads->requests, std::vector<std::string>{"hideMediumRectangle"});
  sel->BackBtn();
  // Going back has no loading delay: one frame is enough, unlike the 3 seconds before level
  // selection.
  frame();
  EXPECT_EQ(world->scenes().activeSceneName(), "MainMenu");
  EXPECT_EQ(log->countText("player_selection_to_main_menu=====player_selection_to_main_menu======completed"),
            1u);
}

}  // namespace
