#pragma once
// The star-rating prompt: players who give more stars than RatingStar are
// offered the store page, the others are thanked.
#include <cstdint>
#include <string>
#include <vector>

#include "game/services/handler_bindings.h"
#include "platform/core/component.h"
#include "platform/tween/tweens.h"

namespace engine::ui {
class Image;
}

class RateUs : public engine::Component {
 public:
  static inline engine::Ref<RateUs> Instance;

  engine::Ref<engine::GameObject> TweenPanel;  // pops in
  engine::Ref<engine::GameObject> DarkImage;   // dims the screen behind
  engine::Ease _ease = engine::Ease::OutBounce;
  std::vector<engine::Ref<engine::ui::Image>> Stars;  // fill images, in order
  std::int32_t RatingStar = 3;                        // ratings above it go to the store
  engine::Ref<engine::GameObject> rateUsBtn;
  engine::Ref<engine::GameObject> _RateUs;    // asks to rate in the store
  engine::Ref<engine::GameObject> _ThankYou;  // thanks the player
  std::int32_t index = 0;                     // star being filled
  // This game's id in the store, opened by the rate button.
  std::string storeBundleId = "city.taxi.game";

  void awake() override;
  void start() override;
  void onDestroy() override;

  // 1 opens the prompt (popping in when `val`), 0 and 2 hide it.
  void ShowRateUs(int rateUSValue, bool val);
  void OnclickStars(int x);
  void ThankYou();
  void ShowRateUsLink(const std::string& bundleId);

 private:
  void FillStars(int total);
  void setStarClickable(std::size_t star, bool clickable);

  HandlerBindings handlers_;
  engine::Ref<engine::GameObject> focusBefore_;  // given back when the prompt closes
};
