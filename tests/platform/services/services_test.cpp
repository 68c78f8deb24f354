// The advertising and consent services: the recording doubles, the local
// services of the desktop build, and the build settings they answer from.
#include "platform/services/services.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/engine.h"
#include "platform/services/local.h"
#include "platform/services/recording.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_layout.h"

using namespace engine;

namespace {
// Exact in binary, so a 2 s countdown is exactly eight frames.
constexpr float kDt = 0.25f;

// Parameters cover what the tests vary; the rest is fixed. The zone is Ccpa because the built-in
// default is Gdpr, so a service reporting Ccpa must have read these settings.
BuildSettings settings(float rewardSeconds = 2.f, bool placeholders = true) {
  BuildSettings s;
  s.appKey = "key";
  s.rewardedVideoSeconds = rewardSeconds;
  s.adPlaceholders = placeholders;
  s.consentDialogNeeded = false;
  s.consentZone = ConsentZone::Ccpa;
  s.consentGiven = true;
  s.privacyPolicyUrl = "https://example.invalid/privacy";
  return s;
}
}  // namespace

// The recording doubles note each request and hold its callback until the test plays the service's
// part. That separates the order in which the game asks from the order in which answers arrive.
TEST(RecordingServices, SeeTheExactRequestsInOrder) {
  World w;
  auto& services = w.system<Services>();
  auto ads = std::make_unique<RecordingAdvertising>();
  auto consent = std::make_unique<RecordingConsent>();
  // Taken before the move below, because the services object owns the doubles from then on. The
  // raw pointers reach the test-only controls and stay usable while those doubles remain
  // installed.
  RecordingAdvertising* a = ads.get();
  RecordingConsent* c = consent.get();
  services.setAds(std::move(ads));
  services.setConsent(std::move(consent));

  std::vector<std::string> heard;
  services.ads().showInterstitial("mainmenu");
  services.ads().showBanner();
  services.ads().showMediumRectangle();
  services.ads().hideMediumRectangle();
  services.ads().destroyMediumRectangle();
  services.ads().hideBanner();
  services.ads().showRewardedVideo("rewarded", 0,
                                   [&](bool done) { heard.push_back(done ? "done" : "skipped"); });
  // This callback runs only when the test delivers the consent info. That is why
  // shouldShowConsentDialog is recorded after loadForm, although it is written before it.
  services.consent().requestConsentInfoUpdate(
      "key", {[&](const ConsentStatus& s) {
        heard.push_back(std::string("updated ") + consentZoneName(s.zone));
        if (services.consent().shouldShowConsentDialog()) passConsentOn(services.ads(), true);
      }});
  services.consent().buildForm({"https://example.invalid/privacy"});
  // The form is shown from inside the loading callback, so showForm is requested only once loading
  // has been reported as successful. Its own callback then waits for closeForm.
  services.consent().loadForm([&](bool loaded) {
    if (loaded)
      services.consent().showForm([&](const ConsentStatus& s) { passConsentOn(services.ads(), s); });
  });
  EXPECT_TRUE(heard.empty()) << "nothing answers before the service does";

  // The first call hands the result to the waiting callback and uses it up. The second finds no
  // video pending and returns false, which is why "done" is heard only once.
  EXPECT_TRUE(a->finishRewardedVideo(true));
  EXPECT_FALSE(a->finishRewardedVideo(true));
  // The answers must come in this order, since each depends on the one before: closing the form
  // needs the showForm that a finished load triggers.
  EXPECT_TRUE(c->deliverConsentInfo({true, ConsentZone::Gdpr, true}));
  EXPECT_TRUE(c->finishLoadingForm(true));
  EXPECT_TRUE(c->closeForm({false, ConsentZone::Gdpr, false}));

  // Advertising and consent keep separate lists, so order is checked within each service, not
  // between them. The two setConsent entries come from the consent callbacks: true from the
  // delivered info, false from the closed form.
  EXPECT_EQ(a->requests, (std::vector<std::string>{
                             "showInterstitial mainmenu", "showBanner", "showMediumRectangle",
                             "hideMediumRectangle", "destroyMediumRectangle", "hideBanner",
                             "showRewardedVideo rewarded 0", "setConsent true", "setConsent false"}));
  EXPECT_EQ(c->requests, (std::vector<std::string>{"requestConsentInfoUpdate key",
                                                   "buildForm https://example.invalid/privacy", "loadForm",
                                                   "shouldShowConsentDialog", "showForm"}));
  EXPECT_EQ(heard, (std::vector<std::string>{"done", "updated gdpr"}));
}

TEST(LocalAdvertising, RewardedVideoCompletesAfterItsCountdownInGameTime) {
  World w;
  auto& services = w.system<Services>();
  services.setAds(std::make_unique<LocalAdvertising>(settings(2.f)));
  // The cast is valid because this very type was installed on the line above. It gives access to
  // the countdown state and the placeholder list.
  auto& ads = static_cast<LocalAdvertising&>(services.ads());
  ScopedCapture log;
  std::vector<bool> results;
  ads.showRewardedVideo("rewarded", 0, [&](bool done) { results.push_back(done); });
  ads.showRewardedVideo("rewarded", 1, [&](bool done) { results.push_back(done); });  // one at a time
  EXPECT_TRUE(log->contains("Ads (local): showRewardedVideo rewarded 0"));

  w.frame(kDt);
  EXPECT_EQ(results, std::vector<bool>{false});  // the second was turned away
  ASSERT_EQ(ads.placeholders().size(), 1u);
  EXPECT_EQ(ads.placeholders()[0].label, "Advertisement placeholder — rewarded video (rewarded #0) 2");
  // One frame has run, so 1.75 s remain, which the label shows as 2. Twenty frames at scale 0
  // would be 5 s at normal speed, yet the countdown must not move.
  Time::setTimeScale(0.f);
  for (int i = 0; i < 20; ++i) w.frame(kDt);
  EXPECT_TRUE(ads.rewardedVideoRunning());
  Time::setTimeScale(1.f);
  // Six more frames make seven counted ones, or 1.75 s, just short of the end. The eighth
  // completes the video and appends true after the false of the refused request.
  for (int i = 0; i < 6; ++i) w.frame(kDt);
  EXPECT_EQ(results, std::vector<bool>{false});
  w.frame(kDt);  // 2 s of game time have run
  EXPECT_EQ(results, (std::vector<bool>{false, true}));
  EXPECT_FALSE(ads.rewardedVideoRunning());
  EXPECT_TRUE(ads.placeholders().empty());
}

TEST(LocalAdvertising, PlaceholderFramesFollowTheRequestsUnlessTheBuildTurnsThemOff) {
  ScopedCapture log;
  // Used without a world: requests go straight to the object, and time passes only when the test
  // calls frameStep.
  LocalAdvertising ads(settings());
  ads.showBanner();
  ads.showMediumRectangle();
  // A copy, so the requests made further down do not change the entries checked here.
  auto frames = ads.placeholders();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].kind, AdPlaceholder::Kind::Banner);
  // Placeholder positions are in reference units with y growing downwards, so top plus height
  // equals the reference height of 1080 for a frame on the bottom edge.
  EXPECT_EQ(frames[0].position.y + frames[0].size.y, 1080.f);  // along the bottom edge
  EXPECT_EQ(frames[1].kind, AdPlaceholder::Kind::MediumRectangle);
  ads.destroyMediumRectangle();
  EXPECT_FALSE(ads.mediumRectangleShown());
  ads.showMediumRectangle();  // made again after a destroy
  EXPECT_TRUE(ads.mediumRectangleShown());
  ads.hideBanner();
  ads.hideMediumRectangle();
  ads.showInterstitial("onpause");
  ads.setConsent(false);
  // Banner and rectangle are both hidden by now, so the interstitial is the one frame left.
  ASSERT_EQ(ads.placeholders().size(), 1u);
  EXPECT_EQ(ads.placeholders()[0].label, "Advertisement placeholder — interstitial (onpause)");
  ads.frameStep(0.f);  // shown for a second of real time, even over a paused game
  EXPECT_EQ(ads.placeholders().size(), 1u);

  // Each request leaves one line, in call order, including those that draw no frame, such as
  // setConsent. The frameStep call adds none.
  std::vector<std::string> lines;
  for (const auto& e : log->entries) lines.push_back(e.text);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Ads (local): showBanner", "Ads (local): showMediumRectangle",
                       "Ads (local): destroyMediumRectangle", "Ads (local): showMediumRectangle",
                       "Ads (local): hideBanner", "Ads (local): hideMediumRectangle",
                       "Ads (local): showInterstitial onpause", "Ads (local): setConsent false"}));

  // Turning placeholders off affects only the drawing: the service still remembers that the banner
  // is shown, so game code that asks gets the same answer.
  LocalAdvertising off(settings(2.f, false));
  off.showBanner();
  EXPECT_TRUE(off.bannerShown());
  EXPECT_TRUE(off.placeholders().empty());
}

// Requests are answered during a later frame, never inside the call itself, so code written
// against this service has to cope with waiting for its callbacks.
TEST(LocalConsent, AnswersFromTheBuildSettingsOnTheNextFrame) {
  World w;
  auto& services = w.system<Services>();
  services.setConsent(std::make_unique<LocalConsent>(settings()));
  ConsentService& consent = services.consent();
  std::vector<std::string> heard;
  consent.requestConsentInfoUpdate(
      "key", {[&](const ConsentStatus& s) { heard.push_back(s.given ? "given" : "refused"); }});
  // Passes no success handler; the answer comes through the failure handler.
  consent.requestConsentInfoUpdate("",
                                   {nullptr, [&](const std::string& e) { heard.push_back("failed: " + e); }});
  consent.showForm([&](const ConsentStatus&) { heard.push_back("closed early"); });  // not loaded: nothing
  consent.buildForm({consent.privacyPolicyUrl()});
  // Showing the form from the loading callback works because the form counts as loaded by then.
  // The new request is answered one frame later: the first frame ends with "loaded" and the second
  // adds "form given".
  consent.loadForm([&](bool loaded) {
    heard.push_back(loaded ? "loaded" : "not loaded");
    consent.showForm(
        [&](const ConsentStatus& s) { heard.push_back(s.given ? "form given" : "form refused"); });
  });
  EXPECT_TRUE(heard.empty());
  w.frame(kDt);
  EXPECT_EQ(heard, (std::vector<std::string>{"given", "failed: no application key", "loaded"}));
  w.frame(kDt);
  EXPECT_EQ(heard.back(), "form given");
  // These queries answer directly from the settings, without a frame in between.
  EXPECT_FALSE(consent.shouldShowConsentDialog());
  EXPECT_EQ(consent.consentZone(), ConsentZone::Ccpa);
  EXPECT_EQ(consent.privacyPolicyUrl(), "https://example.invalid/privacy");
}

// A bad value costs only its own key: the rest of the file is still read, and the problem is named
// in the error text.
TEST(BuildSettings, ReadsEveryKeyAndKeepsDefaultsForBadOnes) {
  std::string error;
  // Three values are wrong on purpose: a page that is a number, an unknown zone and a string where
  // a boolean belongs. The second prize has no name but is still kept with its reward of 7.
  const BuildSettings s = BuildSettings::parse(R"({
    "app_key": "abc", "ad_placeholders": false, "rewarded_video_seconds": 3,
    "pages": {"privacy_policy": "https://p", "store_page": 7},
    "consent": {"dialog_needed": false, "zone": "moon", "given": "yes"},
    "timed_rewards": {"interval_seconds": 60, "prizes": [{"name": "a", "reward": 5}, {"reward": 7}]}})",
                                               &error);
  EXPECT_EQ(s.appKey, "abc");
  EXPECT_FALSE(s.adPlaceholders);
  EXPECT_FLOAT_EQ(s.rewardedVideoSeconds, 3.f);
  EXPECT_EQ(s.pages.at("privacy_policy"), "https://p");
  // The wrongly typed page is left out of the map altogether, not stored as an empty entry.
  EXPECT_FALSE(s.pages.contains("store_page"));
  EXPECT_FALSE(s.consentDialogNeeded);
  EXPECT_EQ(s.consentZone, ConsentZone::Gdpr);  // default kept
  EXPECT_TRUE(s.consentGiven);                  // default kept
  EXPECT_EQ(s.timedRewardInterval, 60);
  ASSERT_EQ(s.timedPrizes.size(), 2u);
  EXPECT_EQ(s.timedPrizes[1].reward, 7);
  // Looks for the offending key or value only, so the wording around it can change without
  // breaking the test.
  EXPECT_NE(error.find("store_page"), std::string::npos);
  EXPECT_NE(error.find("moon"), std::string::npos);
  EXPECT_NE(error.find("\"given\""), std::string::npos);

  const BuildSettings bad = BuildSettings::parse(
      R"({"timed_rewards": {"interval_seconds": 0, "prizes": [{"reward": -5}]}})", &error);
  // Compared with a default-constructed object, so the test holds if the default interval changes.
  EXPECT_EQ(bad.timedRewardInterval, BuildSettings{}.timedRewardInterval);
  EXPECT_EQ(bad.timedPrizes.size(), 1u);
  EXPECT_NE(error.find("interval_seconds"), std::string::npos);
  EXPECT_NE(error.find("prizes"), std::string::npos);

  BuildSettings::parse("[1, 2", &error);
  // An exact match: the text left by the previous parse has been replaced, not added to.
  EXPECT_EQ(error, "not a JSON object");
  ScopedCapture log;
  // A file that cannot be read is reported in the log and does not stop the program.
  BuildSettings::load("/nonexistent/build_settings.json");
  EXPECT_TRUE(log->contains("cannot read"));
}

TEST(BuildSettings, TheShippedFileIsCompleteAndClean) {
  // Reads the real settings file, so an edit that drops a page or mistypes a value fails here. The
  // path is printed when the file cannot be opened.
  std::ifstream f(BuildSettings::defaultPath());
  ASSERT_TRUE(f) << BuildSettings::defaultPath();
  std::stringstream ss;
  ss << f.rdbuf();
  std::string error;
  const BuildSettings s = BuildSettings::parse(ss.str(), &error);
  EXPECT_EQ(error, "");
  EXPECT_FALSE(s.appKey.empty());
  // The page name is added to the failure message, since the loop would otherwise not show which
  // one is missing.
  for (const char* page : {"developer_page", "promoted_game_page", "privacy_policy", "store_page"})
    EXPECT_FALSE(s.page(page).empty()) << page;
  EXPECT_GT(s.timedPrizes.size(), 1u);
}

namespace {
// A world with the game's button at the bottom centre, where the banner goes,
// and the local advertising drawing its frames.
struct PlaceholderOverlay : ::testing::Test {
  World w;
  LocalAdvertising* ads = nullptr;
  int clicks = 0;
  void SetUp() override {
    // Two thirds of the 1080-unit reference height, so 60 units are 40 pixels. A mix-up of units
    // and pixels would show in the checks.
    w.system<ui::UiLayout>().setScreenSize({1280, 720});
    auto local = std::make_unique<LocalAdvertising>(settings(2.f));
    ads = local.get();
    w.system<Services>().setAds(std::move(local));
    GameObject* canvas = w.createObject("GameCanvas");
    canvas->addComponent<ui::Canvas>();
    GameObject* b = w.createObject("PlayBtn");
    b->transform().setParent(&canvas->transform(), false);
    auto* r = b->addComponent<ui::RectTransform>();
    // Both anchors sit on the same point, the middle of the bottom edge, so the size is just
    // sizeDelta. Centred 60 units up and 80 high, the button covers 20 to 100 units, inside the
    // 120 that the banner takes.
    r->setAnchors({0.5f, 0.f}, {0.5f, 0.f});
    r->sizeDelta = {300.f, 80.f};
    b->transform().setLocalPosition({0.f, 60.f, 0.f});
    b->addComponent<ui::Image>();
    b->addComponent<ui::Button>()->addListener([this] { ++clicks; });
  }
  // Finds the text among the frame's children. Callers read through the result directly, so it
  // suits only frames that have a label.
  const ui::Text* labelOf(GameObject* frame) const { return frame->getComponentInChildren<ui::Text>(); }
};
}  // namespace

TEST_F(PlaceholderOverlay, TheBannerFrameComesAndGoesWithTheBannerAndLetsClicksThrough) {
  // Window pixels run downwards from the top: 720 - 40 = 680.
  const Vec2 button{640.f, 720.f - 60.f * 720.f / 1080.f};  // its centre in window pixels
  // Clicking first without any advertising shows that the point really hits the button, so the
  // later clicks test the overlay and not the layout.
  EXPECT_TRUE(w.system<ui::EventSystem>().click(button));
  EXPECT_EQ(clicks, 1);
  ads->showBanner();
  w.frame(kDt);
  GameObject* frame = ads->overlay().frameOf(AdPlaceholder::Kind::Banner);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->activeInHierarchy());
  EXPECT_EQ(labelOf(frame)->text, "Advertisement placeholder — banner");
  EXPECT_GT(ads->overlay().canvas()->getComponent<ui::Canvas>()->sortOrder, 1000);
  // Along the bottom edge, centred, 960x120 reference units.
  const ui::Rect r = frame->getComponent<ui::RectTransform>()->screenRect();
  // At two thirds scale, 960x120 units become 640x80 pixels, spanning x 320 to 960 and y 640 to
  // 720. The click point (640, 680) lies inside, so the next click does go through the frame.
  EXPECT_NEAR(r.max.y, 720.f, 0.5f);
  EXPECT_NEAR(r.center().x, 640.f, 0.5f);
  EXPECT_NEAR(r.size().x, 640.f, 0.5f);
  ASSERT_TRUE(r.contains(button));
  EXPECT_TRUE(w.system<ui::EventSystem>().click(button)) << "the frame took the game's click";
  EXPECT_EQ(clicks, 2);

  ads->showMediumRectangle();
  w.frame(kDt);
  ASSERT_TRUE(ads->overlay().frameOf(AdPlaceholder::Kind::MediumRectangle));
  EXPECT_EQ(labelOf(ads->overlay().frameOf(AdPlaceholder::Kind::MediumRectangle))->text,
            "Advertisement placeholder — medium rectangle");
  // After hiding, the lookup returns nothing, but the object itself still exists and is only
  // inactive. That is why the pointer fetched earlier may still be read below.
  ads->hideBanner();
  w.frame(kDt);
  EXPECT_FALSE(ads->overlay().frameOf(AdPlaceholder::Kind::Banner));
  EXPECT_FALSE(frame->activeSelf());
  EXPECT_TRUE(ads->overlay().frameOf(AdPlaceholder::Kind::MediumRectangle));
}

TEST_F(PlaceholderOverlay, OnlyTheRewardedCountdownTakesClicks) {
  const Vec2 button{640.f, 680.f};
  // No completion callback is given; the countdown has to run to its end without one.
  ads->showRewardedVideo("rewarded", 0, nullptr);
  w.frame(kDt);
  GameObject* video = ads->overlay().frameOf(AdPlaceholder::Kind::RewardedVideo);
  ASSERT_TRUE(video);
  EXPECT_EQ(labelOf(video)->text, "Advertisement placeholder — rewarded video (rewarded #0) 2");
  w.system<ui::EventSystem>().click(button);
  EXPECT_EQ(clicks, 0) << "the countdown covers the game";
  // Together with the frame above this makes nine, or 2.25 s, one frame beyond the countdown. The
  // overlay is then gone and the same click reaches the button again.
  for (int i = 0; i < 8; ++i) w.frame(kDt);
  EXPECT_FALSE(ads->overlay().frameOf(AdPlaceholder::Kind::RewardedVideo));
  EXPECT_TRUE(w.system<ui::EventSystem>().click(button));
  EXPECT_EQ(clicks, 1);
}

TEST(PlaceholderOverlayOff, NoCanvasWhenTheBuildTurnsPlaceholdersOff) {
  World quiet;
  auto off = std::make_unique<LocalAdvertising>(settings(2.f, false));
  LocalAdvertising* offAds = off.get();
  quiet.system<Services>().setAds(std::move(off));
  offAds->showBanner();
  quiet.frame(kDt);
  // Checked through the overlay and by name: the canvas is not merely hidden, it is never created,
  // even though a banner was requested and a frame has run.
  EXPECT_FALSE(offAds->overlay().canvas());
  EXPECT_FALSE(quiet.find("AdPlaceholders"));
}
