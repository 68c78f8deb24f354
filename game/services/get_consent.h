#pragma once
// The consent scene: asks the consent service whether the question must be
// put, puts it once, and hands over to the scene with build index 1.
#include <string>

#include "game/services/handler_bindings.h"
#include "platform/core/component.h"
#include "platform/services/advertising.h"

namespace engine::ui {
class Text;
}

class GetConsent : public engine::Component {
 public:
  static inline engine::Ref<GetConsent> instance;
  // Stored settings: 1 once the question is settled, 0 after a refusal.
  static constexpr const char* kConsentShown = "ConsentShown";

  engine::Ref<engine::GameObject> ConsentPanel;  // the question
  engine::Ref<engine::GameObject> BG;            // background, hidden shortly after
  engine::ConsentService* consentManager = nullptr;
  engine::ConsentStatus currentConsent;
  engine::Ref<engine::ui::Text> mainText;

  void awake() override;
  void start() override;
  void onDestroy() override;

  void IsConsentFormNeeded();
  void Yes();
  void No();
  void Privacy();
  // The service's own consent form (more choices than yes and no).
  void ShowForm();
  void OnConsentFormClosed(const engine::ConsentStatus& status);

 private:
  void passOn();
  void hideBgSoon();

  HandlerBindings handlers_;
  bool passedOn_ = false;  // the next scene has been asked for
};

// The simpler consent dialog: asked until accepted once.
class Tallo_ConsentScript : public engine::Component {
 public:
  // Stored settings: 1 once the dialog was accepted.
  static constexpr const char* kIsFirsttime = "IsFirsttime";

  std::string PrivacyPolicyLink;  // page addresses, from the build settings
  std::string TermConditionsLink;
  std::string SplashScreen = "SplashScreen";  // the scene loaded next
  engine::Ref<engine::GameObject> dialog;     // the first child

  void awake() override;
  void start() override;
  void onDestroy() override;

  void Yes();
  void No();
  void OpenPrivacyPolicy();
  void OpenTermConditions();

 private:
  HandlerBindings handlers_;
};
