/*
 * Runs the operations of the ads wrapper one at a time and checks which request strings arrive at
 * the fixture's recorder. Whole lists are compared, so an extra request fails just as a missing
 * one does. The second test reaches the same requests from the other end, by pressing handlers on
 * a panel component.
 */
#include "game/services/ads_manager.h"

#include <gtest/gtest.h>

#include "game/menus/menu_fixture.h"

namespace {

class Advertising : public MenuWorld {};

TEST_F(Advertising, EachOperationMakesItsRequestAndTheHidesResumeTime) {
  // This local hides the fixture's member of the same name: plain ads is the wrapper under test,
  // while this->ads is the recorder that receives its requests.
  AdsManager* ads = AdsManager::instance.get();
  ASSERT_NE(ads, nullptr);
  EXPECT_TRUE(ads->showSplash);
  struct Case {
    void (AdsManager::*op)();
    std::string request;
    float timeScaleAfter;  // starting from 0
  };
  const Case cases[] = {
      {&AdsManager::OnMainInterstitial, "showInterstitial mainmenu", 0.f},
      {&AdsManager::OnGamePlayInterstitial, "showInterstitial gameplay", 0.f},
      {&AdsManager::OnPauseInterstitial, "showInterstitial onpause", 0.f},
      {&AdsManager::showbanner, "showBanner", 0.f},
      {&AdsManager::hidebanner, "hideBanner", 1.f},
      {&AdsManager::showMerc, "showMediumRectangle", 0.f},
      {&AdsManager::HideMerc, "hideMediumRectangle", 1.f},
      {&AdsManager::destroyMerc, "destroyMediumRectangle", 0.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    // Every case starts from a stopped clock, so a hide that resumes time (0 to 1) can be told
    // from an operation that leaves the scale alone.
    engine::Time::setTimeScale(0.f);
    this->ads->requests.clear();
    (ads->*c.op)();
    EXPECT_EQ(this->ads->requests, std::vector<std::string>{c.request});
    EXPECT_EQ(engine::Time::timeScale(), c.timeScaleAfter);
  }
  this->ads->requests.clear();
  ads->ShowReward(0);
  EXPECT_EQ(this->ads->requests, std::vector<std::string>{"showRewardedVideo rewarded 0"});
  EXPECT_TRUE(this->ads->finishRewardedVideo(true));  // credits nothing, breaks nothing
}

TEST_F(Advertising, TheTestPanelButtonsAskTheWrapper) {
  world->createObject("AdsTest")->addComponent<AdsTest>();
  // showMerc is pressed twice on purpose: the expected list holds two showMediumRectangle entries,
  // so repeated shows are not merged.
  for (const char* h : {"AdsTest.showbanner", "AdsTest.showMerc", "AdsTest.showMerc", "AdsTest.hidebanner",
                        "AdsTest.ShowReward", "AdsTest.HideMerc", "AdsTest.destroyMerc"})
    EXPECT_TRUE(press(h)) << h;
  EXPECT_EQ(ads->requests,
            (std::vector<std::string>{"showBanner", "showMediumRectangle", "showMediumRectangle",
                                      "hideBanner", "showRewardedVideo rewarded 0", "hideMediumRectangle",
                                      "destroyMediumRectangle"}));
}

}  // namespace
