/*
 * AdsManager forwards each request to the world's advertising service and publishes itself through
 * a static handle from awake until onDestroy. Both components bind named handlers in awake and
 * release them in onDestroy. The handlers of AdsTest look the manager up at each call, so they do
 * nothing while there is none.
 */
#include "game/services/ads_manager.h"

#include "platform/core/world.h"
#include "platform/loop/time.h"
#include "platform/services/services.h"

namespace {
engine::AdvertisingService& ads(engine::World& world) { return world.system<engine::Services>().ads(); }
}  // namespace

void AdsManager::awake() {
  instance = this;
  showSplash = true;
  handlers_.bind(world(), "AdsManager.ShowReward", [this](int sequence) { ShowReward(sequence); });
}

void AdsManager::onDestroy() {
  // awake overwrites the handle, so a later manager may already hold it; only the one still
  // registered may empty it.
  if (instance.get() == this) instance.reset();
  handlers_.unbindAll();
}

void AdsManager::OnMainInterstitial() { ads(world()).showInterstitial("mainmenu"); }
void AdsManager::OnGamePlayInterstitial() { ads(world()).showInterstitial("gameplay"); }
void AdsManager::OnPauseInterstitial() { ads(world()).showInterstitial("onpause"); }
void AdsManager::showbanner() { ads(world()).showBanner(); }

void AdsManager::hidebanner() {
  // This happens whether or not a banner is showing, so a call during a pause lets game time run
  // again.
  engine::Time::setTimeScale(1.f);
  ads(world()).hideBanner();
}

void AdsManager::showMerc() { ads(world()).showMediumRectangle(); }

void AdsManager::HideMerc() {
  engine::Time::setTimeScale(1.f);
  ads(world()).hideMediumRectangle();
}

void AdsManager::destroyMerc() { ads(world()).destroyMediumRectangle(); }

void AdsManager::ShowReward(int rewardSequence) {
  ads(world()).showRewardedVideo("rewarded", rewardSequence, [](bool) {});
}

void AdsTest::awake() {
  // Each button asks the wrapper of the moment, which may come and go.
  const auto with = [](void (AdsManager::*op)()) {
    // op is captured by value, so the handler stays valid after awake has returned.
    return [op] {
      if (AdsManager* a = AdsManager::instance.get()) (a->*op)();
    };
  };
  handlers_.bind(world(), "AdsTest.showbanner", with(&AdsManager::showbanner));
  handlers_.bind(world(), "AdsTest.showMerc", with(&AdsManager::showMerc));
  handlers_.bind(world(), "AdsTest.hidebanner", with(&AdsManager::hidebanner));
  handlers_.bind(world(), "AdsTest.HideMerc", with(&AdsManager::HideMerc));
  handlers_.bind(world(), "AdsTest.destroyMerc", with(&AdsManager::destroyMerc));
  // ShowReward takes an argument, which the helper's pointer type does not accept, so it gets its
  // own lambda with sequence 0.
  handlers_.bind(world(), "AdsTest.ShowReward", [] {
    if (AdsManager* a = AdsManager::instance.get()) a->ShowReward(0);
  });
}

void AdsTest::onDestroy() { handlers_.unbindAll(); }
