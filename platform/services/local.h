#pragma once
// The services of the desktop build, which has no advertising network: each
// request goes to the debug log; where an advert would show, a clearly
// marked placeholder frame is visible (unless the build turns them off); a
// rewarded video is a placeholder that completes after a short countdown in
// game time; the consent questions are answered from the build settings.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/handle.h"
#include "platform/math/math.h"
#include "platform/services/advertising.h"
#include "platform/services/build_settings.h"

namespace engine {

class GameObject;
class World;
namespace ui {
class Text;
}

// A placeholder frame in the 1920x1080 reference resolution, origin top left.
struct AdPlaceholder {
  enum class Kind { Banner, MediumRectangle, Interstitial, RewardedVideo } kind;
  Vec2 position{0.f};  // top-left corner
  Vec2 size{0.f};
  std::string label;  // what the frame says, e.g. "Advertisement placeholder — banner"
};

// The frames drawn over the game: widgets on a canvas of their own above
// every other, one frame per kind, shown while its placeholder is. Only the
// rewarded video's countdown takes clicks; the others let them through to
// the game's buttons underneath.
class AdPlaceholderOverlay {
 public:
  static constexpr int kSortOrder = 32000;
  static constexpr int kKinds = 4;

  void sync(World& world, const std::vector<AdPlaceholder>& frames);
  // The overlay's canvas object, once something has been shown.
  GameObject* canvas() const { return root_.get(); }
  // The frame of a kind while shown, else nullptr.
  GameObject* frameOf(AdPlaceholder::Kind kind) const;

 private:
  void build(World& world);
  Ref<GameObject> root_;
  Ref<GameObject> frames_[kKinds];
  Ref<ui::Text> labels_[kKinds];
};

class LocalAdvertising : public AdvertisingService {
 public:
  static constexpr float kInterstitialSeconds = 1.f;

  explicit LocalAdvertising(const BuildSettings& settings = BuildSettings::current());
  ENGINE_ADVERTISING_REQUESTS
  void frameStep(float dt) override;

  bool bannerShown() const { return banner_; }
  bool mediumRectangleShown() const { return mrec_ && !mrecDestroyed_; }
  bool rewardedVideoRunning() const { return static_cast<bool>(rewardDone_) || rewardRemaining_ > 0.f; }
  float rewardedVideoRemaining() const { return rewardRemaining_; }
  bool consent() const { return consent_; }
  // The frames to draw this frame: empty when the build has placeholders off.
  std::vector<AdPlaceholder> placeholders() const;
  // Brings the world's overlay up to date with placeholders(); once a frame.
  void showPlaceholders(World& world) { overlay_.sync(world, placeholders()); }
  void hidePlaceholders(World& world) { overlay_.sync(world, {}); }
  const AdPlaceholderOverlay& overlay() const { return overlay_; }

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
  AdPlaceholderOverlay overlay_;
};

class LocalConsent : public ConsentService {
 public:
  explicit LocalConsent(const BuildSettings& settings = BuildSettings::current());
  ENGINE_CONSENT_REQUESTS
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
