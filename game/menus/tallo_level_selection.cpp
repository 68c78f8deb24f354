/*
 * Takes the player from the mode panel to the gameplay scene. On start it makes sure the save is
 * loaded, collects the level buttons, then sets which can be pressed. A level button or free mode
 * writes the level into the session and ends in startLoading, where `loading_` lets one loading
 * routine run at a time. That routine uses the surviving popup object's loading bar when there is
 * one, and otherwise loads the scene asynchronously.
 */
#include "game/menus/tallo_level_selection.h"

#include <algorithm>
#include <string>

#include "game/menus/numbered_names.h"
#include "game/menus/popup_control.h"
#include "game/menus/progress.h"
#include "game/menus/screen_start.h"
#include "game/persistence/save_data.h"
#include "game/services/ads_manager.h"
#include "game/services/log_events.h"
#include "game/session/game_manager.h"
#include "platform/audio/audio_source.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/ui/event_system.h"
#include "platform/ui/selectable.h"

void Tallo_LevelSelection::awake() {
  handlers_.bind(world(), "Tallo_LevelSelection.CareerMode", [this] { CareerMode(); });
  handlers_.bind(world(), "Tallo_LevelSelection.FreeMode", [this] { FreeMode(); });
  handlers_.bind(world(), "Tallo_LevelSelection.BackMoodBtn", [this] { BackMoodBtn(); });
  handlers_.bind(world(), "Tallo_LevelSelection.BackBtn", [this] { BackBtn(); });
  // A level by number, as its button would start it: only usable levels.
  handlers_.bind(world(), "Tallo_LevelSelection.PlayLevel", [this](int level) {
    // The order of the tests matters: level 0 fails before level - 1 is used as an index, and a
    // null reference fails before it is read.
    const bool usable = level >= 1 && static_cast<std::size_t>(level) <= LevelButtons.size() &&
                        LevelButtons[static_cast<std::size_t>(level - 1)] &&
                        LevelButtons[static_cast<std::size_t>(level - 1)]->interactable;
    if (!usable) {
      engine::Debug::warning("Level " + std::to_string(level) +
                             " cannot be chosen: it is locked or not offered");
      return;
    }
    PlayLevel(level);
  });
}

void Tallo_LevelSelection::onDestroy() {
  handlers_.unbindAll();
  // The back-key callback captures `this`, so it must not outlive the component.
  clearBackKey(world());
}

void Tallo_LevelSelection::start() {
  isFreeMode = false;
  LogEvents::screenEvent("level_selection_started", "started");
  resumeGameTime();
  // The record must be in the slot and LevelButtons filled before LevelsInit, which reads both.
  InitializeGame();
  CacheButtons();
  LevelsInit();
  if (PopupControl* popups = PopupControl::instance.get()) popups->PopupShow();
  if (AdsManager* ads = AdsManager::instance.get()) ads->HideMerc();
  // The back key (Esc, pad B, Android back) leaves like the back button, without the event.
  setBackKey(world(), [this] { world().scenes().loadScene(std::string(sceneName(PreviousScene))); });
}

// Rebuilds LevelButtons in number order. Meant to run once per screen: clearing the list does not
// take the listeners off the buttons, so another call would add a second one to each.
void Tallo_LevelSelection::CacheButtons() {
  LevelButtons.clear();
  if (!LevelsPanel) return;
  struct Numbered {
    int number;
    engine::ui::Button* button;
  };
  std::vector<Numbered> found;
  for (engine::ui::Button* b : LevelsPanel->getComponentsInChildren<engine::ui::Button>()) {
    const std::string& name = b->gameObject().name();
    if (const auto number = decimalName(name)) {
      found.push_back({*number, b});
    } else {
      engine::Debug::error("Level button \"" + name + "\" left out: its name is not a level number");
    }
  }
  // Equal numbers keep the order they were found in. Gaps close up: buttons named 1, 2 and 5
  // become levels 1, 2 and 3.
  std::stable_sort(found.begin(), found.end(),
                   [](const Numbered& a, const Numbered& b) { return a.number < b.number; });
  for (std::size_t i = 0; i < found.size(); ++i) {
    engine::ui::Button* button = found[i].button;
    LevelButtons.emplace_back(button);
    const int level = static_cast<int>(i) + 1;  // the position, not the name, gives the level
    button->addListener([this, level] {
      PlayLevel(level);
      if (ButtonClick) ButtonClick->play();
    });
  }
}

// `level` is a zero-based position here, while the saved Level is used as a count. With
// PlayableLevels 6, Locked set and a saved Level of 3, positions 0 to 2 pass, so levels 1 to 3 can
// be pressed; with Locked false the first six can. A missing record counts as Level 1.
void Tallo_LevelSelection::LevelsInit() {
  const std::int32_t unlocked = SaveData::Instance ? SaveData::Instance->Level : 1;
  for (std::size_t i = 0; i < LevelButtons.size(); ++i) {
    if (!LevelButtons[i]) continue;
    const auto level = static_cast<std::int64_t>(i);
    const bool offered = level < PlayableLevels;
    LevelButtons[i]->interactable = Locked ? offered && level < unlocked : offered;
  }
}

void Tallo_LevelSelection::CareerMode() {
  isFreeMode = false;
  if (ModePanel) ModePanel->setActive(false);
  focusPanel(world(), LevelsPanel.get());
}

void Tallo_LevelSelection::BackMoodBtn() {
  if (ModePanel) ModePanel->setActive(true);
  focusPanel(world(), ModePanel.get());
}

void Tallo_LevelSelection::PlayLevel(int level) {
  LogEvents::screenEvent("level_selection_completed", "completed");
  GameManager::Instance().CurrentLevel = level;
  startLoading();
}

void Tallo_LevelSelection::FreeMode() {
  isFreeMode = true;
  LogEvents::screenEvent("level_selection_completed", "completed");
  // The level buttons number from 1, so 0 sets free mode apart in the session.
  GameManager::Instance().CurrentLevel = 0;
  startLoading();
}

void Tallo_LevelSelection::BackBtn() {
  LogEvents::screenEvent("level_selection_to_player_selection", "completed");
  world().scenes().loadScene(std::string(sceneName(PreviousScene)));
}

void Tallo_LevelSelection::startLoading() {
  // A second press while loading would queue a second scene change.
  if (loading_) return;
  loading_ = true;
  startRoutine(LevelStart());
}

engine::Routine Tallo_LevelSelection::LevelStart() {
  const std::string next(sceneName(NextScene));
  // This path waits a fixed loadingTime behind the loading bar and then changes scene. `loading_`
  // stays set, so presses during the wait are ignored.
  if (PopupControl* popups = PopupControl::instance.get()) {
    popups->ShowLoading();
    if (AdsManager* ads = AdsManager::instance.get()) ads->showMerc();
    co_await engine::WaitSeconds{loadingTime};
    world().scenes().loadScene(next);
    co_return;
  }
  async = world().scenes().loadSceneAsync(next);
  // No load was started, so the flag is cleared and the buttons work again.
  if (!async) {
    loading_ = false;
    co_return;
  }
  co_await *async;
}
