#include "platform/services/local.h"

#include <cmath>
#include <utility>

#include "platform/log/log.h"
#include "platform/loop/time.h"

namespace engine {

namespace {
void say(const std::string& what) { Debug::log("Ads (local): " + what); }
void sayConsent(const std::string& what) { Debug::log("Consent (local): " + what); }
constexpr Vec2 kScreen{1920.f, 1080.f};
}  // namespace

LocalAdvertising::LocalAdvertising(const BuildSettings& settings)
    : placeholdersOn_(settings.adPlaceholders), rewardSeconds_(settings.rewardedVideoSeconds) {}

void LocalAdvertising::showInterstitial(const std::string& placement) {
  say("showInterstitial " + placement);
  interstitial_ = placement;
  interstitialRemaining_ = kInterstitialSeconds;
}

void LocalAdvertising::showBanner() {
  say("showBanner");
  banner_ = true;
}

void LocalAdvertising::hideBanner() {
  say("hideBanner");
  banner_ = false;
}

void LocalAdvertising::showMediumRectangle() {
  say("showMediumRectangle");
  mrec_ = true;
  mrecDestroyed_ = false;  // a destroyed one is made again
}

void LocalAdvertising::hideMediumRectangle() {
  say("hideMediumRectangle");
  mrec_ = false;
}

void LocalAdvertising::destroyMediumRectangle() {
  say("destroyMediumRectangle");
  mrec_ = false;
  mrecDestroyed_ = true;
}

void LocalAdvertising::showRewardedVideo(const std::string& placement, int sequence,
                                         std::function<void(bool)> done) {
  say("showRewardedVideo " + placement + " " + std::to_string(sequence));
  if (rewardedVideoRunning()) {
    // One at a time, as a real network does: the second asks in vain.
    Debug::warning("Ads (local): a rewarded video is already playing");
    if (done) pendingFailures_.push_back(std::move(done));
    return;
  }
  rewardPlacement_ = placement + " #" + std::to_string(sequence);
  rewardRemaining_ = rewardSeconds_;
  rewardDone_ = done ? std::move(done) : [](bool) {};
}

void LocalAdvertising::setConsent(bool given) {
  say(std::string("setConsent ") + (given ? "true" : "false"));
  consent_ = given;
}

void LocalAdvertising::frameStep(float dt) {
  for (auto& f : std::exchange(pendingFailures_, {})) f(false);
  if (interstitialRemaining_ > 0.f) {
    interstitialRemaining_ -= Time::unscaledDeltaTime();  // shown over a paused game too
    if (interstitialRemaining_ <= 0.f) interstitialRemaining_ = 0.f;
  }
  if (rewardDone_) {
    rewardRemaining_ -= dt;
    if (rewardRemaining_ <= 0.f) {
      rewardRemaining_ = 0.f;
      say("rewarded video completed");
      auto done = std::move(rewardDone_);
      rewardDone_ = nullptr;
      done(true);
    }
  }
}

std::vector<AdPlaceholder> LocalAdvertising::placeholders() const {
  std::vector<AdPlaceholder> out;
  if (!placeholdersOn_) return out;
  if (banner_) {
    const Vec2 size{960.f, 120.f};
    out.push_back({AdPlaceholder::Kind::Banner,
                   {(kScreen.x - size.x) / 2.f, kScreen.y - size.y},
                   size,
                   "AD PLACEHOLDER - banner"});
  }
  if (mediumRectangleShown()) {
    const Vec2 size{600.f, 500.f};
    out.push_back({AdPlaceholder::Kind::MediumRectangle, (kScreen - size) / 2.f, size,
                   "AD PLACEHOLDER - medium rectangle"});
  }
  if (interstitialRemaining_ > 0.f)
    out.push_back({AdPlaceholder::Kind::Interstitial,
                   {0.f, 0.f},
                   kScreen,
                   "AD PLACEHOLDER - interstitial (" + interstitial_ + ")"});
  if (rewardDone_)
    out.push_back({AdPlaceholder::Kind::RewardedVideo,
                   {0.f, 0.f},
                   kScreen,
                   "AD PLACEHOLDER - rewarded video (" + rewardPlacement_ + ") " +
                       std::to_string(static_cast<int>(std::ceil(rewardRemaining_)))});
  return out;
}

LocalConsent::LocalConsent(const BuildSettings& settings) : settings_(settings) {}

ConsentStatus LocalConsent::status() const {
  return ConsentStatus{settings_.consentGiven, settings_.consentZone, settings_.consentGiven};
}

void LocalConsent::requestConsentInfoUpdate(const std::string& appKey, ConsentListener listener) {
  sayConsent("requestConsentInfoUpdate");  // the key itself stays out of the log
  if (appKey.empty()) {
    Debug::warning("Consent (local): no application key in the build settings");
    due_.push_back([l = std::move(listener)] {
      if (l.onFailed) l.onFailed("no application key");
    });
    return;
  }
  due_.push_back([this, l = std::move(listener)] {
    updated_ = true;
    if (l.onUpdated) l.onUpdated(status());
  });
}

bool LocalConsent::shouldShowConsentDialog() const { return settings_.consentDialogNeeded; }

ConsentZone LocalConsent::consentZone() const { return settings_.consentZone; }

void LocalConsent::buildForm(const ConsentFormOptions& options) {
  sayConsent("buildForm " + options.privacyPolicyUrl);
  formBuilt_ = true;
  formLoaded_ = false;
}

void LocalConsent::loadForm(std::function<void(bool)> loaded) {
  sayConsent("loadForm");
  if (!formBuilt_) Debug::warning("Consent (local): loadForm before buildForm");
  due_.push_back([this, f = std::move(loaded)] {
    formLoaded_ = formBuilt_;
    if (f) f(formLoaded_);
  });
}

void LocalConsent::showForm(std::function<void(const ConsentStatus&)> closed) {
  sayConsent("showForm");
  if (!formLoaded_) {
    Debug::warning("Consent (local): showForm before the form has loaded");
    return;
  }
  // No form to show here: it closes with the build's answer.
  due_.push_back([this, f = std::move(closed)] {
    if (f) f(status());
  });
}

std::string LocalConsent::privacyPolicyUrl() const {
  if (!settings_.privacyPolicyUrl.empty()) return settings_.privacyPolicyUrl;
  auto it = settings_.pages.find("privacy_policy");
  return it != settings_.pages.end() ? it->second : std::string();
}

void LocalConsent::frameStep(float) {
  for (auto& f : std::exchange(due_, {})) f();
}

}  // namespace engine
