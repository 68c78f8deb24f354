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
  ENGINE_ADVERTISING_REQUESTS

  // Ends the oldest rewarded video still waiting; false when none is.
  bool finishRewardedVideo(bool completed);
  std::size_t pendingRewardedVideos() const { return pendingRewards_.size(); }

  std::vector<std::string> requests;

 private:
  std::vector<std::function<void(bool)>> pendingRewards_;
};

class RecordingConsent : public ConsentService {
 public:
  ENGINE_CONSENT_REQUESTS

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
