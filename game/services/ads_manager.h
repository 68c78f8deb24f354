#pragma once
// The game's wrapper around the advertising service: every request the
// screens make of it goes through here.
#include "game/services/handler_bindings.h"
#include "platform/core/component.h"

class AdsManager : public engine::Component {
 public:
  static inline engine::Ref<AdsManager> instance;

  // True when the wrapper is created; the main menu clears it after its splash.
  bool showSplash = true;

  void awake() override;
  void onDestroy() override;

  void OnMainInterstitial();
  void OnGamePlayInterstitial();
  void OnPauseInterstitial();
  void showbanner();
  void hidebanner();  // also sets the time scale back to 1
  void showMerc();
  void HideMerc();  // also sets the time scale back to 1
  void destroyMerc();
  // A rewarded video; a completed one credits nothing.
  void ShowReward(int rewardSequence);

 private:
  HandlerBindings handlers_;
};

// Buttons of a test panel, each making one request of the wrapper.
class AdsTest : public engine::Component {
 public:
  void awake() override;
  void onDestroy() override;

 private:
  HandlerBindings handlers_;
};
