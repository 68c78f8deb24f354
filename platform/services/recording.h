#pragma once
// Test doubles of the outside services: every request is kept, in order, as
// one line ("showInterstitial mainmenu", "showRewardedVideo rewarded 0",
// "setConsent true"); callbacks wait until the test answers them.
#include <functional>
#include <string>
#include <vector>

#include "platform/services/advertising.h"

namespace engine {

class RecordingAdvertising : public AdvertisingService {
 public:
  void showInterstitial(const std::string& placement) override;
  void showBanner() override;
  void hideBanner() override;
  void showMediumRectangle() override;
  void hideMediumRectangle() override;
  void destroyMediumRectangle() override;
  void showRewardedVideo(const std::string& placement, int sequence, std::function<void(bool)> done) override;
  void setConsent(bool given) override;

  // Ends the oldest rewarded video still waiting; false when none is.
  bool finishRewardedVideo(bool completed);
  std::size_t pendingRewardedVideos() const { return pendingRewards_.size(); }

  std::vector<std::string> requests;

 private:
  std::vector<std::function<void(bool)>> pendingRewards_;
};

class RecordingConsent : public ConsentService {
 public:
  void requestConsentInfoUpdate(const std::string& appKey, ConsentListener listener) override;
  bool shouldShowConsentDialog() const override;
  ConsentZone consentZone() const override;
  void buildForm(const ConsentFormOptions& options) override;
  void loadForm(std::function<void(bool)> loaded) override;
  void showForm(std::function<void(const ConsentStatus&)> closed) override;
  std::string privacyPolicyUrl() const override;

  // The answers the double gives.
  bool dialogNeeded = true;
  ConsentZone zone = ConsentZone::Gdpr;
  std::string policyUrl = "https://example.invalid/privacy";

  // Deliver what the service would: false when nothing was waiting for it.
  bool deliverConsentInfo(const ConsentStatus& status);
  bool failConsentInfo(const std::string& error);
  bool finishLoadingForm(bool loaded);
  bool closeForm(const ConsentStatus& status);

  // Requests, questions included ("shouldShowConsentDialog"), in order.
  mutable std::vector<std::string> requests;

 private:
  std::vector<ConsentListener> listeners_;
  std::vector<std::function<void(bool)>> loads_;
  std::vector<std::function<void(const ConsentStatus&)>> forms_;
};

}  // namespace engine
