#pragma once
// The main menu's timed-reward panel: one prize claimable every interval;
// claiming adds its coins to the balance and saves.
#include <memory>

#include "game/services/handler_bindings.h"
#include "platform/core/component.h"
#include "platform/services/timed_rewards.h"

namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui

class TimedRewardPanel : public engine::Component {
 public:
  std::shared_ptr<engine::TimedRewards> rewards;
  engine::Ref<engine::ui::Text> statusText;  // the next prize, or the time until it
  engine::Ref<engine::ui::Button> claimButton;

  void awake() override;
  void update() override;
  void onDestroy() override;

  // Pays the next prize when one is due: true when it did.
  bool Claim();

 private:
  HandlerBindings handlers_;
  double paidShownUntil_ = -1.0;  // game time
};

// Adds a prize's coins to the balance (never past the largest balance),
// saves, and refreshes the main menu's display.
void payTimedPrize(int coins);
