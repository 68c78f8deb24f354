/*
 * Two components that ask for the player's agreement before moving to another scene. GetConsent
 * requests the consent status, and IsConsentFormNeeded, reached from both the service's answer and
 * a one-second timer, either goes on to scene 1 or shows the panel, which Yes and No then settle.
 * Tallo_ConsentScript keeps a separate stored flag, shows its dialog until Yes has been chosen,
 * and goes to SplashScreen on either answer. Both keep their flags in StoredSettings, so an
 * agreement outlasts the run.
 */
#include "game/services/get_consent.h"

#include "game/menus/screen_start.h"
#include "game/services/outside_pages.h"
#include "platform/app/application.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/services/build_settings.h"
#include "platform/services/services.h"
#include "platform/settings/stored_settings.h"

namespace {

// Written at once: a decision must not be lost to a crash before the exit save.
void storeSetting(const char* key, int value) {
  engine::StoredSettings::setInt(key, value);
  engine::StoredSettings::save();
}

}  // namespace

void GetConsent::awake() {
  instance = this;
  handlers_.bind(world(), "GetConsent.Yes", [this] { Yes(); });
  handlers_.bind(world(), "GetConsent.No", [this] { No(); });
  handlers_.bind(world(), "GetConsent.Privacy", [this] { Privacy(); });
  handlers_.bind(world(), "GetConsent.ShowForm", [this] { ShowForm(); });
}

void GetConsent::onDestroy() {
  if (instance.get() == this) instance.reset();
  handlers_.unbindAll();
}

void GetConsent::start() {
  consentManager = &world().system<engine::Services>().consent();
  // The callbacks hold a handle and test it, so an answer that comes after this component is gone
  // is dropped.
  engine::Ref<GetConsent> self = this;
  engine::ConsentListener listener;
  listener.onUpdated = [self](const engine::ConsentStatus& status) {
    if (GetConsent* c = self.get()) {
      c->currentConsent = status;
      c->IsConsentFormNeeded();
    }
  };
  listener.onFailed = [](const std::string& error) {
    engine::Debug::warning("Consent information not updated: " + error);
  };
  consentManager->requestConsentInfoUpdate(engine::BuildSettings::current().appKey, std::move(listener));
  // The failure callback only logs, so this timer is what moves things on when the service fails
  // or stays silent.
  invoke("IsConsentFormNeeded", 1.0, [this] { IsConsentFormNeeded(); });
}

void GetConsent::IsConsentFormNeeded() {
  // It runs on the timer and again on the service's answer.
  if (passedOn_ || !consentManager) return;
  // When no dialog is due the matter counts as settled, and the flag is stored just as after Yes.
  if (!consentManager->shouldShowConsentDialog()) {
    storeSetting(kConsentShown, 1);
    passOn();
    return;
  }
  // No stores 0, so a player who refused gets past this test to the panel again on the next run.
  if (engine::StoredSettings::getInt(kConsentShown, 0) != 0) {
    passOn();
    return;
  }
  // Consent is passed on only once the player has answered.
  if (ConsentPanel && !ConsentPanel->activeSelf()) {
    // A second call finds the panel already active and leaves the focus where it is.
    ConsentPanel->setActive(true);
    focusPanel(world(), ConsentPanel.get());
  }
}

void GetConsent::passOn() {
  // Set first, so a later call from the timer or the service returns early instead of loading the
  // scene again.
  passedOn_ = true;
  if (ConsentPanel) ConsentPanel->setActive(false);
  hideBgSoon();
  world().scenes().loadScene(1);
}

void GetConsent::hideBgSoon() {
  invoke("HideBG", 0.5, [this] {
    if (BG) BG->setActive(false);
  });
}

void GetConsent::Yes() {
  storeSetting(kConsentShown, 1);
  // The ads service gets the answer before passOn requests the next scene.
  engine::passConsentOn(world().system<engine::Services>().ads(), true);
  passOn();
}

void GetConsent::No() {
  storeSetting(kConsentShown, 0);
  engine::passConsentOn(world().system<engine::Services>().ads(), false);
  engine::Application::quit();
}

void GetConsent::Privacy() {
  // The handlers are bound in awake but the pointer is set in start, so it is fetched here when a
  // call comes earlier.
  if (!consentManager) consentManager = &world().system<engine::Services>().consent();
  const std::string url = consentManager->privacyPolicyUrl();
  if (!url.empty()) engine::Application::openURL(url);
}

void GetConsent::ShowForm() {
  if (!consentManager) consentManager = &world().system<engine::Services>().consent();
  engine::ConsentFormOptions options;
  options.privacyPolicyUrl = consentManager->privacyPolicyUrl();
  // The form is built, loaded and then shown; showing waits inside the load callback for a
  // successful result.
  consentManager->buildForm(options);
  engine::Ref<GetConsent> self = this;
  consentManager->loadForm([self](bool loaded) {
    GetConsent* c = self.get();
    if (!c) return;
    if (!loaded) {
      engine::Debug::warning("Consent form could not be loaded");
      return;
    }
    // The handle is captured again because the component can disappear while the form is open.
    c->consentManager->showForm([self](const engine::ConsentStatus& status) {
      if (GetConsent* g = self.get()) g->OnConsentFormClosed(status);
    });
  });
}

void GetConsent::OnConsentFormClosed(const engine::ConsentStatus& status) {
  currentConsent = status;
  // Unlike Yes, this hands over the full status, and it neither stores the flag nor changes the
  // scene.
  engine::passConsentOn(world().system<engine::Services>().ads(), status);
}

void Tallo_ConsentScript::awake() {
  // A link that is already set is kept; only an empty one is filled in.
  if (PrivacyPolicyLink.empty()) PrivacyPolicyLink = pageAddress(pages::kPrivacyPolicy);
  if (TermConditionsLink.empty()) TermConditionsLink = pageAddress(pages::kTermsConditions);
  handlers_.bind(world(), "Tallo_ConsentScript.Yes", [this] { Yes(); });
  handlers_.bind(world(), "Tallo_ConsentScript.No", [this] { No(); });
  handlers_.bind(world(), "Tallo_ConsentScript.PrivacyPolicy", [this] { OpenPrivacyPolicy(); });
  handlers_.bind(world(), "Tallo_ConsentScript.TermConditions", [this] { OpenTermConditions(); });
}

void Tallo_ConsentScript::onDestroy() { handlers_.unbindAll(); }

void Tallo_ConsentScript::start() {
  // The dialog is taken to be the first child; without children it is null, which the checks at
  // its uses allow for.
  dialog = transform().childCount() > 0 ? &transform().child(0).gameObject() : nullptr;
  if (engine::StoredSettings::getInt(kIsFirsttime, 0) != 0) {
    if (dialog) dialog->setActive(false);
    world().scenes().loadScene(SplashScreen);
  } else if (dialog) {
    dialog->setActive(true);
  }
}

void Tallo_ConsentScript::Yes() {
  storeSetting(kIsFirsttime, 1);
  if (dialog) dialog->setActive(false);
  world().scenes().loadScene(SplashScreen);
}

void Tallo_ConsentScript::No() {
  // Nothing is stored on a refusal, so the flag stays unset and the dialog returns the next time
  // this scene starts.
  if (dialog) dialog->setActive(false);
  world().scenes().loadScene(SplashScreen);
}

void Tallo_ConsentScript::OpenPrivacyPolicy() {
  if (!PrivacyPolicyLink.empty()) engine::Application::openURL(PrivacyPolicyLink);
}

void Tallo_ConsentScript::OpenTermConditions() {
  if (!TermConditionsLink.empty()) engine::Application::openURL(TermConditionsLink);
}
