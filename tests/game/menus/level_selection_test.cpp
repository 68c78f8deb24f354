/*
 * Drives the level screen through a whole menu world and checks which buttons it collects, which
 * of them can be used and what starting a level does. Every test puts a save record in place,
 * builds the screen and runs a frame before it looks at the result. Choices made by clicking a
 * button or by calling a handler by name both end in GameManager, which the tests read back.
 * GameManager and SaveData::Instance are shared by the whole process, so a test sets the values it
 * depends on.
 */
#include <gtest/gtest.h>

#include "game/menus/tallo_level_selection.h"
#include "game/persistence/save_data.h"
#include "game/session/game_manager.h"
#include "menu_fixture.h"
#include "platform/ui/selectable.h"

namespace {

class LevelSelection : public MenuWorld {
 protected:
  // A panel with buttons of these names, nested one level for some, and the
  // screen on an inactive object until wired.
  Tallo_LevelSelection* build(std::initializer_list<const char*> names, bool locked, int playable) {
    engine::GameObject* panel = world->createObject("LevelsPanel");
    engine::GameObject* row = world->createObject("Row");
    row->transform().setParent(&panel->transform());
    int i = 0;
    for (const char* n : names) {
      engine::GameObject* b = world->createObject(n);
      // Even positions go directly under the panel and odd ones under the row, so {"10", "2",
      // "Back", "1"} puts "10" and "Back" one level above "2" and "1". The screen has to search
      // both depths and cannot rely on the order it finds them in.
      b->transform().setParent(i++ % 2 ? &row->transform() : &panel->transform());
      b->addComponent<engine::ui::Button>();
    }
    engine::GameObject* screen = world->createObject("LevelSelection");
    screen->setActive(false);
    auto* sel = screen->addComponent<Tallo_LevelSelection>();
    sel->LevelsPanel = panel;
    sel->Locked = locked;
    sel->PlayableLevels = playable;
    sel->NextScene = Scenes::GamePlay;
    screen->setActive(true);
    return sel;
  }
  void loadSave(int level) {
    GameManager::Instance().Initialized = true;
    SaveData::Instance = std::make_shared<SaveData>();
    SaveData::Instance->Level = level;
  }
  std::vector<bool> usable(const Tallo_LevelSelection& sel) {
    std::vector<bool> out;
    for (const auto& b : sel.LevelButtons) out.push_back(b->interactable);
    return out;
  }
  void gameplayScene() {
    // The builders create nothing; the second only counts, so gameplayLoads tells whether the
    // scene was really loaded.
    world->scenes().setBuildList({{"LevelSelection", [](engine::World&) {}},
                                  {"GamePlay", [this](engine::World&) { ++gameplayLoads; }}});
  }
  int gameplayLoads = 0;
};

// The position after sorting, not the name, gives the level.
TEST_F(LevelSelection, ButtonsOrderByTheirNumbersAndStartTheLevelOfTheirPosition) {
  loadSave(9);
  Tallo_LevelSelection* sel = build({"10", "2", "Back", "1"}, false, 6);
  frame();
  ASSERT_EQ(sel->LevelButtons.size(), 3u);
  EXPECT_EQ(sel->LevelButtons[0]->gameObject().name(), "1");
  EXPECT_EQ(sel->LevelButtons[1]->gameObject().name(), "2");
  EXPECT_EQ(sel->LevelButtons[2]->gameObject().name(), "10");
  EXPECT_TRUE(log->contains("Level button \"Back\" left out: its name is not a level number"));

  for (int level : {1, 2, 3}) {
    // The third click lands on the button named "10" and must give level 3.
    sel->LevelButtons[static_cast<std::size_t>(level - 1)]->click();
    EXPECT_EQ(GameManager::Instance().CurrentLevel, level);
  }
}

TEST_F(LevelSelection, LockedOffersTheUnlockedLevelsWithinThePlayableOnes) {
  struct Case {
    bool locked;
    int level, playable;
    std::vector<bool> usable;
  };
  // With the lock on, the usable count is the smaller of level and playable: level 9 with 6
  // playable gives 6. With it off the saved level plays no part, so level 1 with 4 playable gives
  // 4.
  const Case cases[] = {
      {true, 1, 6, {true, false, false, false, false, false, false, false, false}},
      {true, 2, 6, {true, true, false, false, false, false, false, false, false}},
      {true, 9, 6, {true, true, true, true, true, true, false, false, false}},
      {false, 1, 4, {true, true, true, true, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "locked " << c.locked << " level " << c.level);
    loadSave(c.level);
    Tallo_LevelSelection* sel = build({"1", "2", "3", "4", "5", "6", "7", "8", "9"}, c.locked, c.playable);
    frame();
    EXPECT_EQ(usable(*sel), c.usable);
    // Screen and panel are separate root objects, so both have to go before the next case builds
    // its own pair.
    world->destroy(&sel->gameObject());
    world->destroy(sel->LevelsPanel.get());
    frame();
  }
}

TEST_F(LevelSelection, FreeModeStartsTheGameplaySceneWithLevelZero) {
  gameplayScene();
  loadSave(3);
  // Starts from a level other than 0, so the 0 read after the press must come from the handler.
  GameManager::Instance().CurrentLevel = 5;
  Tallo_LevelSelection::isFreeMode = true;  // left over from an earlier visit
  build({"1", "2"}, true, 6);
  frame();
  EXPECT_FALSE(FreeModeFlag::isFreeMode);  // cleared on opening
  ASSERT_TRUE(press("Tallo_LevelSelection.FreeMode"));
  EXPECT_TRUE(Tallo_LevelSelection::isFreeMode);
  EXPECT_EQ(GameManager::Instance().CurrentLevel, 0);
  run(0.5);
  EXPECT_EQ(gameplayLoads, 1);
  EXPECT_EQ(log->countText("level_selection_started=====level_selection_started======started"), 1u);
  EXPECT_EQ(log->countText("level_selection_completed=====level_selection_completed======completed"), 1u);
}

TEST_F(LevelSelection, ALockedLevelCannotBeStartedByItsHandler) {
  gameplayScene();
  loadSave(1);
  build({"1", "2"}, true, 6);
  frame();
  // The press itself succeeds because the handler exists; the refusal happens inside it. A save at
  // level 1 unlocks only the first level, so level 2 is turned down even without going through its
  // button.
  EXPECT_TRUE(press("Tallo_LevelSelection.PlayLevel:2"));
  run(0.5);
  EXPECT_EQ(gameplayLoads, 0);
  EXPECT_TRUE(log->contains("Level 2 cannot be chosen"));
}

}  // namespace
