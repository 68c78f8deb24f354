#pragma once
// The outside advertising and consent services, as the game asks them. The
// shipped build has no advertising network (local.h answers instead); tests
// use the recording doubles (recording.h).
//
// Callbacks are made later, from the frame (never from inside the request),
// so a caller that may be gone by then should capture a Ref, not `this`.
#include <functional>
#include <string>

namespace engine {

class AdvertisingService {
 public:
  virtual ~AdvertisingService() = default;
  virtual void showInterstitial(const std::string& placement) = 0;
  virtual void showBanner() = 0;
  virtual void hideBanner() = 0;
  virtual void showMediumRectangle() = 0;
  virtual void hideMediumRectangle() = 0;
  virtual void destroyMediumRectangle() = 0;
  // `done(true)` once the video has played to its end, `done(false)` when it could not.
  virtual void showRewardedVideo(const std::string& placement, int sequence,
                                 std::function<void(bool completed)> done) = 0;
  virtual void setConsent(bool given) = 0;
  // Once a frame, in game time.
  virtual void frameStep(float /*dt*/) {}
};

// The requests every implementation overrides, declared once for all of them
// (the shipped local services, the recording doubles).
#define ENGINE_ADVERTISING_REQUESTS                                                                  \
  void showInterstitial(const std::string& placement) override;                                      \
  void showBanner() override;                                                                        \
  void hideBanner() override;                                                                        \
  void showMediumRectangle() override;                                                               \
  void hideMediumRectangle() override;                                                               \
  void destroyMediumRectangle() override;                                                            \
  void showRewardedVideo(const std::string& placement, int sequence, std::function<void(bool)> done) \
      override;                                                                                      \
  void setConsent(bool given) override;

enum class ConsentZone { Unknown, Gdpr, Ccpa, None };
const char* consentZoneName(ConsentZone z);

// What the consent service knows about the player's consent.
struct ConsentStatus {
  bool given = false;
  ConsentZone zone = ConsentZone::Unknown;
  bool personalized = false;  // the player agreed to personalised adverts
};

struct ConsentListener {
  std::function<void(const ConsentStatus&)> onUpdated;
  std::function<void(const std::string& error)> onFailed;  // optional
};

struct ConsentFormOptions {
  std::string privacyPolicyUrl;
  bool personalizedAds = true;
  bool nonPersonalizedAds = true;
  bool adFree = false;
};

class ConsentService {
 public:
  virtual ~ConsentService() = default;
  virtual void requestConsentInfoUpdate(const std::string& appKey, ConsentListener listener) = 0;
  virtual bool shouldShowConsentDialog() const = 0;
  virtual ConsentZone consentZone() const = 0;
  virtual void buildForm(const ConsentFormOptions& options) = 0;
  virtual void loadForm(std::function<void(bool loaded)> loaded) = 0;
  // `closed` gets the player's decision when the form goes.
  virtual void showForm(std::function<void(const ConsentStatus&)> closed) = 0;
  virtual std::string privacyPolicyUrl() const = 0;
  virtual void frameStep(float /*dt*/) {}
};

// Likewise for the consent services.
#define ENGINE_CONSENT_REQUESTS                                                                \
  void requestConsentInfoUpdate(const std::string& appKey, ConsentListener listener) override; \
  bool shouldShowConsentDialog() const override;                                               \
  ConsentZone consentZone() const override;                                                    \
  void buildForm(const ConsentFormOptions& options) override;                                  \
  void loadForm(std::function<void(bool)> loaded) override;                                    \
  void showForm(std::function<void(const ConsentStatus&)> closed) override;                    \
  std::string privacyPolicyUrl() const override;

// The decision passed on to the advertising service: a yes flag, or the form's status.
inline void passConsentOn(AdvertisingService& ads, bool given) { ads.setConsent(given); }
inline void passConsentOn(AdvertisingService& ads, const ConsentStatus& status) {
  ads.setConsent(status.given);
}

}  // namespace engine
