/*
 * Runs two promotions that live in a scene: a panel rotating through the catalogue's games, and an
 * offer wall for a rewarded video. The rotation refreshes picture, name and link together, so the
 * button opens the game on show. The catalogue is static and shared by all panels, while the offer
 * wall relies on SessionAd in the game session to stay closed after a completed video. Both bind
 * their buttons in awake and release them in onDestroy.
 */
#include "game/services/tallo_cross_promotion.h"

#include "game/services/outside_pages.h"
#include "game/session/game_manager.h"
#include "platform/app/application.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/math/math.h"  // before graphic.h, which uses Vec2 without including it
#include "platform/services/services.h"
#include "platform/ui/graphic.h"

void Tallo_CrossPromotion::awake() {
  handlers_.bind(world(), "Tallo_CrossPromotion.OpenPromoGame", [this] { OpenPromoGame(); });
}

void Tallo_CrossPromotion::onDestroy() { handlers_.unbindAll(); }

void Tallo_CrossPromotion::start() {
  // The first panel to start decides the catalogue for the process, and a failed read is not tried
  // again. PromoDeveloper is kept because icon paths must follow the catalogue that was read, not
  // this panel's own Developr.
  if (!Initialized) {
    PromoGames = loadPromoCatalogue(Developr);
    PromoDeveloper = Developr;
    Initialized = true;
  }
  // Without a game to show (no catalogue, a broken one, no icons) there is no promotion.
  if (!EnabePromotion || PromoGames.empty()) {
    if (PromotionPanel) PromotionPanel->setActive(false);
    return;
  }
  invokeRepeating("RepeatPromo", 1.0, RepeatRate, [this] { RepeatPromo(); });
  if (PromotionPanel) PromotionPanel->setActive(true);
  const bool banner = PromoType == Promo::Banner;
  if (BannerPanel) BannerPanel->setActive(banner);
  if (FramePanel) FramePanel->setActive(!banner);
}

void Tallo_CrossPromotion::RepeatPromo() {
  if (PromoGames.empty()) return;
  // The index is a public field, so a value outside the list restarts at the first game.
  if (index < 0 || static_cast<std::size_t>(index) >= PromoGames.size()) index = 0;
  const Games& game = PromoGames[static_cast<std::size_t>(index)];
  if (PromoType == Promo::Banner) {
    if (Icon_banner) Icon_banner->picture = IconPicture(game);
    if (Name_banner) Name_banner->text = game.Name;
  } else if (Icon_frame) {
    Icon_frame->picture = IconPicture(game);
  }
  promoName = game.Name;
  promoLink = storePageOf(game.BundleID);
  // With three games the index runs 0, 1, 2 and back to 0.
  index = static_cast<std::size_t>(index) + 1 < PromoGames.size() ? index + 1 : 0;
}

std::string Tallo_CrossPromotion::IconPicture(const Games& game) {
  // The catalogue only keeps games whose icon resolved under this path.
  return "CrossPromotion/Icons/" + PromoDeveloper + "/" + game.BundleID;
}

void Tallo_CrossPromotion::OpenPromoGame() {
  // The link is empty when the build names no store page, and the press then does nothing.
  if (!promoLink.empty()) engine::Application::openURL(promoLink);
}

void Tallo_OfferWall::awake() {
  handlers_.bind(world(), "Tallo_OfferWall.ShowRewardedVideo", [this] { ShowRewardedVideo(); });
  handlers_.bind(world(), "Tallo_OfferWall.Close", [this] {
    if (OfferWall) OfferWall->setActive(false);
  });
}

void Tallo_OfferWall::onDestroy() { handlers_.unbindAll(); }

void Tallo_OfferWall::start() {
  hasOfferWall_ = OfferWall.exists();
  if (OfferWall) OfferWall->setActive(false);
  if (EnabeOfferWall && hasOfferWall_ && !GameManager::Instance().SessionAd) startRoutine(OfferLater());
}

engine::Routine Tallo_OfferWall::OfferLater() {
  co_await engine::WaitSeconds{2.0};
  // Both conditions are tested again because they may have changed during the two seconds.
  if (OfferWall && !GameManager::Instance().SessionAd) OfferWall->setActive(true);
}

void Tallo_OfferWall::ShowRewardedVideo() {
  // The video may end after this component is gone, so the callback holds a Ref and checks it
  // instead of using a bare pointer.
  engine::Ref<Tallo_OfferWall> self = this;
  world().system<engine::Services>().ads().showRewardedVideo("rewarded", SequenceID, [self](bool completed) {
    if (Tallo_OfferWall* wall = self.get(); wall && completed) wall->RewardedVideoCompleted();
  });
}

void Tallo_OfferWall::RewardedVideoCompleted() {
  GameManager::Instance().SessionAd = true;
  if (OfferWall) OfferWall->setActive(false);
}
