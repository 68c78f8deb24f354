#pragma once
// The services of the desktop build, which has no advertising network: each
// request goes to the debug log; where an advert would show, a clearly
// marked placeholder frame is visible (unless the build turns them off); a
// rewarded video is a placeholder that completes after a short countdown in
// game time; the consent questions are answered from the build settings.
#include <functional>
#include <string>
#include <vector>

#include "platform/math/math.h"
#include "platform/services/build_settings.h"

namespace engine {

// A placeholder frame in the 1920x1080 reference resolution, origin top left.
struct AdPlaceholder {
  enum class Kind { Banner, MediumRectangle, Interstitial, RewardedVideo } kind;
  Vec2 position{0.f};  // top-left corner
  Vec2 size{0.f};
  std::string label;  // what the frame says, e.g. "AD PLACEHOLDER - banner"
};

class LocalAdvertising : public AdvertisingService {
 public:
  static constexpr float kInterstitialSeconds = 1.f;

  explicit LocalAdvertising(const BuildSettings& settings = BuildSettings::current());
  void showInterstitial(const std::string& placement) override;
  void showBanner() override;
  void hideBanner() override;
  void showMediumRectangle() override;
  void hideMediumRectangle() override;
  void destroyMediumRectangle() override;
  void showRewardedVideo(const std::string& placement, int sequence, std::function<void(bool)> done) override;
  void setConsent(bool given) override;
  void frameStep(float dt) override;

  bool bannerShown() const { return banner_; }
  bool mediumRectangleShown() const { return mrec_ && !mrecDestroyed_; }
  bool rewardedVideoRunning() const { return static_cast<bool>(rewardDone_) || rewardRemaining_ > 0.f; }
  float rewardedVideoRemaining() const { return rewardRemaining_; }
  bool consent() const { return consent_; }
  // The frames to draw this frame: empty when the build has placeholders off.
  std::vector<AdPlaceholder> placeholders() const;

 private:
  bool placeholdersOn_;
  float rewardSeconds_;
  bool banner_ = false;
  bool mrec_ = false;
  bool mrecDestroyed_ = false;
  bool consent_ = false;
  std::string interstitial_;
  float interstitialRemaining_ = 0.f;
  std::string rewardPlacement_;
  float rewardRemaining_ = 0.f;
  std::function<void(bool)> rewardDone_;
  std::vector<std::function<void(bool)>> pendingFailures_;
};

class LocalConsent : public ConsentService {
 public:
  explicit LocalConsent(const BuildSettings& settings = BuildSettings::current());
  void requestConsentInfoUpdate(const std::string& appKey, ConsentListener listener) override;
  bool shouldShowConsentDialog() const override;
  ConsentZone consentZone() const override;
  void buildForm(const ConsentFormOptions& options) override;
  void loadForm(std::function<void(bool)> loaded) override;
  void showForm(std::function<void(const ConsentStatus&)> closed) override;
  std::string privacyPolicyUrl() const override;
  void frameStep(float dt) override;

 private:
  ConsentStatus status() const;
  BuildSettings settings_;
  bool updated_ = false;  // answers are known only once an update was asked for and arrived
  bool formBuilt_ = false;
  bool formLoaded_ = false;
  std::vector<std::function<void()>> due_;  // answers delivered at the next frame
};

}  // namespace engine
