#pragma once
// Promotes the developer's other games in turn, from the catalogue read once
// per process, as a banner (icon and name) or a frame (icon).
#include <cstdint>
#include <string>
#include <vector>

#include "game/services/handler_bindings.h"
#include "game/services/promo_catalogue.h"
#include "platform/core/component.h"

namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui

enum class Promo : std::int32_t { Banner = 0, Frame = 1 };

class Tallo_CrossPromotion : public engine::Component {
 public:
  static inline bool Initialized = false;  // the catalogue has been read in this process
  static inline std::vector<Games> PromoGames;
  static inline std::string PromoDeveloper;  // whose catalogue PromoGames is

  bool EnabePromotion = true;
  std::string Developr = "TaxiCityStudio";  // selects the catalogue
  Promo PromoType = Promo::Banner;
  float RepeatRate = 5.f;  // seconds between games
  engine::Ref<engine::GameObject> PromotionPanel, BannerPanel, FramePanel;
  engine::Ref<engine::ui::Image> Icon_banner, Icon_frame;
  engine::Ref<engine::ui::Text> Name_banner;
  std::string promoLink;
  std::string promoName;
  std::int32_t index = 0;

  void awake() override;
  void start() override;
  void onDestroy() override;

  void RepeatPromo();
  // The picture resource of a game's icon, as the image loads it.
  static std::string IconPicture(const Games& game);
  void OpenPromoGame();

 private:
  HandlerBindings handlers_;
};

// Offers the rewarded video of the offer wall once per process.
class Tallo_OfferWall : public engine::Component {
 public:
  bool EnabeOfferWall = true;
  engine::Ref<engine::GameObject> OfferWall;
  std::int32_t SequenceID = 0;

  void awake() override;
  void start() override;
  void onDestroy() override;

  void ShowRewardedVideo();
  void RewardedVideoCompleted();

 private:
  engine::Routine OfferLater();

  HandlerBindings handlers_;
  bool hasOfferWall_ = false;
};
