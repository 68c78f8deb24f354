#pragma once
// The main menu: coin balance, the once-per-run splash fade, play, the coin
// store, exit confirmation, outside pages, a rewarded video, progress reset
// and the rating prompt once after the first level was started.
#include "game/services/handler_bindings.h"
#include "game/session/scenes.h"
#include "platform/core/component.h"

namespace engine::ui {
class Text;
}

class Tallo_MainMenu : public engine::Component {
 public:
  static inline engine::Ref<Tallo_MainMenu> instance;

  Scenes NextScene = Scenes::PlayerSelection;
  engine::Ref<engine::GameObject> ExitPanel;
  engine::Ref<engine::GameObject> StorePanel;
  engine::Ref<engine::ui::Text> coinText;
  engine::Ref<engine::GameObject> splashPanel;  // with an image: the full-screen picture
  engine::Ref<engine::GameObject> splashIcon;   // with an image: the picture on top of it
  float splashTime = 1.5f;                      // seconds fully visible
  bool rotateCamera = true;
  engine::Ref<engine::GameObject> cam;
  engine::Ref<engine::GameObject> timeReward;  // the timed-reward panel

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;

  void PlayBtn();
  void StoreBtn();
  void StoreBack();
  void ExitBtn();
  void ExitYes();
  void ExitNo();
  void MoreGames();
  void CP();
  void PrivacyPolicy();
  void ResetSaveData();
  void showRewardedVideo();

  void CoinUpdate();

 private:
  void InitializeUI();
  void ShowRateUs();
  engine::Routine SplashControl();

  HandlerBindings handlers_;
  engine::Ref<engine::GameObject> focusBeforeExit_;  // given back when the exit dialog closes
};
