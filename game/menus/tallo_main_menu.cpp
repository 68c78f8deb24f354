/*
 * Runs the menu from named button handlers, a splash routine and a per-frame update. Waking
 * registers the handlers and starts the splash; the first frame restores time and audio, makes
 * sure the save is loaded, closes the panels and then reads the record to decide on the rating
 * prompt. The coin text is rewritten from the save on each update, so code that changes the
 * balance need not notify this menu.
 */
#include "game/menus/tallo_main_menu.h"

#include <memory>
#include <string>

#include "game/menus/popup_control.h"
#include "game/menus/progress.h"
#include "game/menus/rate_us.h"
#include "game/menus/screen_start.h"
#include "game/persistence/save_data.h"
#include "game/persistence/tallo_save_load.h"
#include "game/services/ads_manager.h"
#include "game/services/log_events.h"
#include "game/services/outside_pages.h"
#include "platform/app/application.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/loop/time.h"
#include "platform/math/math.h"  // before graphic.h, which uses Vec2 without including it
#include "platform/ui/graphic.h"

void Tallo_MainMenu::awake() {
  instance = this;
  // The table pairs handler names with methods; the class name and a dot go in front, so "PlayBtn"
  // is bound as "Tallo_MainMenu.PlayBtn".
  const struct {
    const char* name;
    void (Tallo_MainMenu::*fn)();
  } buttons[] = {
      {"PlayBtn", &Tallo_MainMenu::PlayBtn},
      {"StoreBtn", &Tallo_MainMenu::StoreBtn},
      {"StoreBack", &Tallo_MainMenu::StoreBack},
      {"ExitBtn", &Tallo_MainMenu::ExitBtn},
      {"ExitYes", &Tallo_MainMenu::ExitYes},
      {"ExitNo", &Tallo_MainMenu::ExitNo},
      {"MoreGames", &Tallo_MainMenu::MoreGames},
      {"CP", &Tallo_MainMenu::CP},
      {"PrivacyPolicy", &Tallo_MainMenu::PrivacyPolicy},
      {"ResetSaveData", &Tallo_MainMenu::ResetSaveData},
      {"showRewardedVideo", &Tallo_MainMenu::showRewardedVideo},
  };
  // The method pointer is copied into the lambda because the table is gone once awake returns.
  for (const auto& b : buttons)
    handlers_.bind(world(), std::string("Tallo_MainMenu.") + b.name, [this, fn = b.fn] { (this->*fn)(); });

  startRoutine(SplashControl());
  // Level 0 with 2048 MB of memory or less, else 2, applied at once.
  engine::Application::applyDeviceQualityLevel();
}

void Tallo_MainMenu::onDestroy() {
  if (instance.get() == this) instance.reset();
  handlers_.unbindAll();
  clearBackKey(world());
}

// Holds the splash for splashTime, then takes 0.01 off the alpha per step: starting at 1 that is
// about 100 steps with a 0.01 s wait each, so roughly a second or more. Without an image the loop
// is skipped and the panel goes off straight after the hold. Nothing is shown when there is no ads
// object or its showSplash is false.
engine::Routine Tallo_MainMenu::SplashControl() {
  AdsManager* ads = AdsManager::instance.get();
  if (!ads || !ads->showSplash) co_return;
  if (splashPanel) splashPanel->setActive(true);
  co_await engine::WaitSeconds{splashTime};

  engine::ui::Image* picture = splashPanel ? splashPanel->getComponent<engine::ui::Image>() : nullptr;
  engine::ui::Image* icon = splashIcon ? splashIcon->getComponent<engine::ui::Image>() : nullptr;
  while (picture && picture->color.a > 0.f) {
    picture->color.a -= 0.01f;
    if (icon) {
      // The icon takes over the picture's whole colour, losing any tint of its own, and then one
      // step less alpha, so it vanishes just ahead of the picture.
      icon->color = picture->color;
      icon->color.a -= 0.01f;
    }
    co_await engine::WaitSeconds{0.01};
  }

  if (splashPanel) splashPanel->setActive(false);
  // The wrapper may have gone during the fade.
  if (AdsManager* still = AdsManager::instance.get()) still->showSplash = false;
  if (timeReward) timeReward->setActive(true);
}

void Tallo_MainMenu::start() {
  resumeGameTime();
  InitializeGame();
  InitializeUI();
  if (PopupControl* popups = PopupControl::instance.get()) popups->PopupShow();
  if (SaveData::Instance && SaveData::Instance->RateUs == 1) ShowRateUs();
  // Shown by the splash routine once the picture has faded.
  if (timeReward) timeReward->setActive(false);
  // The back key (Esc, pad B, Android back) asks whether to leave.
  setBackKey(world(), [this] { ExitBtn(); });
}

void Tallo_MainMenu::InitializeUI() {
  if (ExitPanel) ExitPanel->setActive(false);
  if (StorePanel) StorePanel->setActive(false);
}

void Tallo_MainMenu::ShowRateUs() {
  RateUs* prompt = RateUs::Instance.get();
  if (!prompt) {
    // Left due, so the prompt opens at a later visit rather than never.
    engine::Debug::warning("Rating prompt due but this menu has none");
    return;
  }
  prompt->ShowRateUs(1, true);
  // The value 2 no longer matches the test for 1 in start, and saving at once carries that over to
  // the next run. The record is used unchecked here because start has already tested it.
  SaveData::Instance->RateUs = 2;
  Tallo_SaveLoad::SaveProgress();
}

void Tallo_MainMenu::update() {
  CoinUpdate();
  // Scaled by the frame time so the turn keeps one speed at any frame rate.
  if (rotateCamera && cam) cam->transform().rotate({0.f, 10.f * engine::Time::deltaTime(), 0.f});
}

void Tallo_MainMenu::CoinUpdate() {
  if (coinText && SaveData::Instance) coinText->text = std::to_string(SaveData::Instance->Coins);
}

void Tallo_MainMenu::PlayBtn() {
  LogEvents::screenEvent("main_menu_completed", "completed");
  world().scenes().loadScene(std::string(sceneName(NextScene)));
}

void Tallo_MainMenu::StoreBtn() {
  if (StorePanel) StorePanel->setActive(true);
}
void Tallo_MainMenu::StoreBack() {
  if (StorePanel) StorePanel->setActive(false);
}
void Tallo_MainMenu::ExitBtn() {
  // The back key lands here too. Without the check for an open panel, a second press would save a
  // button of the dialog as the focus to return to.
  if (!ExitPanel || ExitPanel->activeSelf()) return;
  ExitPanel->setActive(true);
  focusBeforeExit_ = focusPanel(world(), ExitPanel.get());
}
void Tallo_MainMenu::ExitYes() { engine::Application::quit(); }
void Tallo_MainMenu::ExitNo() {
  if (ExitPanel) ExitPanel->setActive(false);
  restoreFocus(world(), focusBeforeExit_);
}

void Tallo_MainMenu::MoreGames() { openPage(pages::kDeveloperPage); }
void Tallo_MainMenu::CP() { openPage(pages::kPromotedGame); }
void Tallo_MainMenu::PrivacyPolicy() { openPage(pages::kPrivacyPolicy); }

// The session stays marked initialised, so InitializeGame would not refill the slot; the fresh
// record has to be put in and loaded here. The file is deleted before the load so that the old
// progress cannot come back through it.
void Tallo_MainMenu::ResetSaveData() {
  SaveData::Instance.reset();
  Tallo_SaveLoad::DeleteProgress();
  SaveData::Instance = std::make_shared<SaveData>();
  Tallo_SaveLoad::LoadProgress();
  CoinUpdate();
}

void Tallo_MainMenu::showRewardedVideo() {
  if (AdsManager* ads = AdsManager::instance.get()) ads->ShowReward(0);
}
