/*
 * Polls the reward timer every frame to show either the next prize or the time left, and pays a
 * prize when the bound claim handler runs. A successful claim goes from the timer to
 * payTimedPrize, which raises the balance in the save. The claim also sets a time until which
 * update leaves the status text alone, so the paid message is not overwritten on the next frame.
 */
#include "game/menus/timed_reward_panel.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "game/menus/tallo_main_menu.h"
#include "game/persistence/save_data.h"
#include "game/persistence/tallo_save_load.h"
#include "platform/core/world.h"
#include "platform/loop/time.h"
#include "platform/math/math.h"  // before graphic.h, which uses Vec2 without including it
#include "platform/ui/graphic.h"
#include "platform/ui/selectable.h"

namespace {

// Splits the seconds up: 3725 gives 01:02:05. Hours do not wrap at 24, so 90000 gives 25:00:00.
std::string waitText(std::int64_t seconds) {
  const std::int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  char buf[48];
  std::snprintf(buf, sizeof buf, "Next prize in %02lld:%02lld:%02lld", static_cast<long long>(h),
                static_cast<long long>(m), static_cast<long long>(s));
  return buf;
}

}  // namespace

void payTimedPrize(int coins) {
  if (!SaveData::Instance) return;
  std::int32_t& balance = SaveData::Instance->Coins;
  // A negative prize counts as 0, and the sum is taken in 64 bits so that it can be capped before
  // it is stored back.
  const std::int64_t sum = static_cast<std::int64_t>(balance) + std::max(coins, 0);
  balance = static_cast<std::int32_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
  Tallo_SaveLoad::SaveProgress();
  if (Tallo_MainMenu* menu = Tallo_MainMenu::instance.get()) menu->CoinUpdate();
}

void TimedRewardPanel::awake() {
  handlers_.bind(world(), "TimedRewardPanel.Claim", [this] { Claim(); });
}

void TimedRewardPanel::onDestroy() { handlers_.unbindAll(); }

bool TimedRewardPanel::Claim() {
  if (!rewards) return false;
  const std::optional<int> index = rewards->claim();
  if (!index) return false;
  const engine::TimedPrize& prize = rewards->prizes()[static_cast<std::size_t>(*index)];
  payTimedPrize(prize.reward);
  paidShownUntil_ = engine::Time::time() + 3.0;
  if (statusText) statusText->text = "You got " + prize.name + ": " + std::to_string(prize.reward) + " coins";
  return true;
}

void TimedRewardPanel::update() {
  if (!rewards) return;
  const bool ready = rewards->available();
  // Set before the early return below, so the button follows the timer even while the paid message
  // is held.
  if (claimButton) claimButton->interactable = ready;
  // The prize just paid stays on show for a moment.
  if (!statusText || engine::Time::time() < paidShownUntil_) return;
  if (ready) {
    if (const engine::TimedPrize* next = rewards->nextPrize())
      statusText->text = "Claim " + next->name + ": " + std::to_string(next->reward) + " coins";
  } else {
    statusText->text = waitText(rewards->secondsUntilNext());
  }
}
