/*
 * Answers the game's advertising and consent requests locally and draws frames where adverts would
 * stand. LocalAdvertising turns requests into flags and countdowns that frameStep runs down;
 * placeholders() derives from them the frames to show, and AdPlaceholderOverlay::sync makes its
 * widgets match that list. LocalConsent answers from the build settings. Callbacks are held until
 * frameStep, so a caller does not hear back inside its own request, and nothing is answered unless
 * frameStep is called.
 */
#include "platform/services/local.h"

#include <cmath>
#include <utility>

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/loop/time.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace engine {

namespace {
void say(const std::string& what) { Debug::log("Ads (local): " + what); }
void sayConsent(const std::string& what) { Debug::log("Consent (local): " + what); }
// The reference screen placeholders are measured in, counted from the top left corner; place()
// turns those positions into anchors.
constexpr Vec2 kScreen{1920.f, 1080.f};
}  // namespace

LocalAdvertising::LocalAdvertising(const BuildSettings& settings)
    : placeholdersOn_(settings.adPlaceholders), rewardSeconds_(settings.rewardedVideoSeconds) {}

void LocalAdvertising::showInterstitial(const std::string& placement) {
  say("showInterstitial " + placement);
  // A request made while one is showing replaces its placement and starts the time again.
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
    // Answered false by the next frameStep; the video already playing is left alone.
    if (done) pendingFailures_.push_back(std::move(done));
    return;
  }
  rewardPlacement_ = placement + " #" + std::to_string(sequence);
  rewardRemaining_ = rewardSeconds_;
  // A filled rewardDone_ also marks a video as playing for frameStep and placeholders(), so a
  // missing callback is replaced by one that does nothing.
  rewardDone_ = done ? std::move(done) : [](bool) {};
}

void LocalAdvertising::setConsent(bool given) {
  say(std::string("setConsent ") + (given ? "true" : "false"));
  consent_ = given;
}

void LocalAdvertising::frameStep(float dt) {
  // The list is swapped for an empty one before the calls, so a callback that asks again can add
  // to pendingFailures_ without disturbing this loop; it is answered a frame later.
  for (auto& f : std::exchange(pendingFailures_, {})) f(false);
  if (interstitialRemaining_ > 0.f) {
    interstitialRemaining_ -= Time::unscaledDeltaTime();  // shown over a paused game too
    if (interstitialRemaining_ <= 0.f) interstitialRemaining_ = 0.f;
  }
  if (rewardDone_) {
    // Counts the time passed in, unlike the interstitial above: with a dt of 0 the video stands
    // still.
    rewardRemaining_ -= dt;
    if (rewardRemaining_ <= 0.f) {
      rewardRemaining_ = 0.f;
      say("rewarded video completed");
      // Taken out and cleared before the call, so the callback can start the next video; clearing
      // afterwards would wipe that new request. The explicit nullptr is needed because a
      // moved-from std::function is not sure to be empty.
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
    // Centred on the bottom edge: left is (1920 - 960) / 2 = 480 and top is 1080 - 120 = 960.
    const Vec2 size{960.f, 120.f};
    out.push_back({AdPlaceholder::Kind::Banner,
                   {(kScreen.x - size.x) / 2.f, kScreen.y - size.y},
                   size,
                   "Advertisement placeholder — banner"});
  }
  if (mediumRectangleShown()) {
    // In the lower left corner: the dialogs it comes with (pause, results,
    // loading) stand in the middle, and must stay readable beside it.
    const Vec2 size{480.f, 400.f};
    // Positions count from the top, so the upper edge is at 1080 - 400 - 24 = 656, which leaves 24
    // units below as well as on the left.
    out.push_back({AdPlaceholder::Kind::MediumRectangle,
                   {24.f, kScreen.y - size.y - 24.f},
                   size,
                   "Advertisement placeholder — medium rectangle"});
  }
  if (interstitialRemaining_ > 0.f)
    out.push_back({AdPlaceholder::Kind::Interstitial,
                   {0.f, 0.f},
                   kScreen,
                   "Advertisement placeholder — interstitial (" + interstitial_ + ")"});
  // The seconds left are rounded up: 4.2 reads 5, and the last second reads 1 rather than 0.
  if (rewardDone_)
    out.push_back({AdPlaceholder::Kind::RewardedVideo,
                   {0.f, 0.f},
                   kScreen,
                   "Advertisement placeholder — rewarded video (" + rewardPlacement_ + ") " +
                       std::to_string(static_cast<int>(std::ceil(rewardRemaining_)))});
  return out;
}

LocalConsent::LocalConsent(const BuildSettings& settings) : settings_(settings) {}

ConsentStatus LocalConsent::status() const {
  // The settings hold a single yes or no, so it also serves as the answer about personalised
  // adverts.
  return ConsentStatus{settings_.consentGiven, settings_.consentZone, settings_.consentGiven};
}

void LocalConsent::requestConsentInfoUpdate(const std::string& appKey, ConsentListener listener) {
  sayConsent("requestConsentInfoUpdate");  // the key itself stays out of the log
  if (appKey.empty()) {
    Debug::warning("Consent (local): no application key in the build settings");
    // Queued like a success, so both outcomes reach the caller at the same point of a frame.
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
  // A form built anew has to be loaded again before showForm accepts it.
  formLoaded_ = false;
}

void LocalConsent::loadForm(std::function<void(bool)> loaded) {
  sayConsent("loadForm");
  if (!formBuilt_) Debug::warning("Consent (local): loadForm before buildForm");
  due_.push_back([this, f = std::move(loaded)] {
    // formBuilt_ is read when the answer is delivered. The order needed is buildForm, loadForm, a
    // frameStep, then showForm.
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
  // The address set for consent wins over the "privacy_policy" page. The page is looked up
  // directly because page() would log a warning when there is none.
  if (!settings_.privacyPolicyUrl.empty()) return settings_.privacyPolicyUrl;
  auto it = settings_.pages.find("privacy_policy");
  return it != settings_.pages.end() ? it->second : std::string();
}

void LocalConsent::frameStep(float) {
  // A request made from a callback goes into the fresh list and waits for the next call. An info
  // update, loadForm and showForm, each asked from the callback before it, therefore take three
  // frames.
  for (auto& f : std::exchange(due_, {})) f();
}

}  // namespace engine

namespace engine {

namespace {
constexpr Color kFrameColour{1.f, 0.25f, 0.75f, 1.f};  // loud, so it is never taken for the game's own
constexpr Color kFillColour{0.15f, 0.05f, 0.12f, 0.45f};
// Indexed by the value of AdPlaceholder::Kind, so the order must follow that enum.
const char* const kKindNames[] = {"Banner", "MediumRectangle", "Interstitial", "RewardedVideo"};

// Anchors and pivot at the frame's place within the room the reference
// screen leaves it, so a frame on an edge stays on that edge at every aspect.
void place(ui::RectTransform& r, const AdPlaceholder& p) {
  // For the banner the room is 1920 - 960 = 960 across and 1080 - 120 = 960 down; its position of
  // 480, 960 gives 0.5 and 1, and the flip below makes that 0.5 and 0, the middle of the bottom
  // edge.
  Vec2 at{0.5f};
  for (int i = 0; i < 2; ++i) {
    const float room = kScreen[i] - p.size[i];
    // A frame as large as the screen leaves no room to divide by, so the middle is taken.
    at[i] = room > 0.5f ? clamp01(p.position[i] / room) : 0.5f;
  }
  at.y = 1.f - at.y;  // placeholders count from the top, widgets from the bottom
  r.pivot = at;
  // A full-screen frame is stretched instead of given a fixed size, so it also covers a screen of
  // another shape.
  if (p.size.x >= kScreen.x && p.size.y >= kScreen.y) {
    r.stretch();
  } else {
    r.setAnchors(at, at);
    r.sizeDelta = p.size;
  }
  r.transform().setLocalPosition(Vec3(0.f));
}
}  // namespace

void AdPlaceholderOverlay::build(World& world) {
  GameObject* root = world.createObject("AdPlaceholders");
  // The widgets are built once and reused, so they have to survive scene loads.
  world.dontDestroyOnLoad(root);
  root->addComponent<ui::Canvas>()->sortOrder = kSortOrder;
  root_ = root;
  for (int k = 0; k < kKinds; ++k) {
    GameObject* f = world.createObject(std::string("AdPlaceholder ") + kKindNames[k]);
    f->transform().setParent(&root->transform(), false);
    f->addComponent<ui::RectTransform>();
    auto* fill = f->addComponent<ui::Image>();
    fill->color = kFillColour;
    // The countdown stands for a video that covers the game; the rest must not steal its clicks.
    fill->raycastTarget = static_cast<AdPlaceholder::Kind>(k) == AdPlaceholder::Kind::RewardedVideo;

    GameObject* edge = world.createObject("Frame");
    edge->transform().setParent(&f->transform(), false);
    edge->addComponent<ui::RectTransform>()->stretch();
    auto* line = edge->addComponent<ui::Image>();
    line->sprite = "frame";
    line->color = kFrameColour;
    line->cornerRadius = 0.f;
    line->lineWidth = 4.f;
    line->raycastTarget = false;

    GameObject* label = world.createObject("Label");
    label->transform().setParent(&f->transform(), false);
    auto* lr = label->addComponent<ui::RectTransform>();
    lr->stretch();
    lr->sizeDelta = Vec2(-24.f);  // clear of the frame's line
    auto* text = label->addComponent<ui::Text>();
    text->color = Color::white();
    text->fontSize = 30;
    text->bold = true;
    text->shadow = true;
    text->alignment = TextAnchor::MiddleCenter;
    labels_[k] = text;
    // Hidden until sync finds its kind in the list.
    f->setActive(false);
    frames_[k] = f;
  }
}

void AdPlaceholderOverlay::sync(World& world, const std::vector<AdPlaceholder>& frames) {
  if (!root_) {
    if (frames.empty()) return;  // nothing was ever shown: no canvas needed
    build(world);
  }
  bool shown[kKinds] = {};
  for (const AdPlaceholder& p : frames) {
    const int k = static_cast<int>(p.kind);
    // A kind outside the arrays, or a frame that no longer exists, is skipped.
    GameObject* f = k >= 0 && k < kKinds ? frames_[k].get() : nullptr;
    if (!f) continue;
    shown[k] = true;
    if (auto* r = f->getComponent<ui::RectTransform>()) place(*r, p);
    // Written only on a change: the countdown's text stays the same until its rounded second
    // moves.
    if (ui::Text* text = labels_[k].get(); text && text->text != p.label) text->text = p.label;
    if (!f->activeSelf()) f->setActive(true);
  }
  // The second pass hides the kinds missing from the list, leaving alone those already off.
  for (int k = 0; k < kKinds; ++k)
    if (GameObject* f = frames_[k].get(); f && !shown[k] && f->activeSelf()) f->setActive(false);
}

// Gives null when the kind is out of range, the overlay has not been built or the frame is hidden,
// so a result means that placeholder is switched on.
GameObject* AdPlaceholderOverlay::frameOf(AdPlaceholder::Kind kind) const {
  const int k = static_cast<int>(kind);
  GameObject* f = k >= 0 && k < kKinds ? frames_[k].get() : nullptr;
  return f && f->activeSelf() ? f : nullptr;
}

}  // namespace engine
