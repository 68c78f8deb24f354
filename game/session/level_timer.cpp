// The parts of the level controller that deal with time and money: the
// countdown, the rewards, the fare bill and the unlocking of the next level.
#include <algorithm>
#include <limits>

#include "game/missions/passenger_controller.h"
#include "game/persistence/save_data.h"
#include "game/persistence/tallo_save_load.h"
#include "game/session/bill_format.h"
#include "game/session/game_manager.h"
#include "game/session/tallo_game_controller.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/math/color.h"
#include "platform/ui/graphic.h"

using engine::Debug;
using engine::GameObject;

namespace {

constexpr float kWarningSeconds = 15.f;  // the countdown turns red and warns from here
constexpr double kCloseBillDelay = 1.0;  // s after OK
constexpr double kHideBillDelay = 0.75;  // s after the closing animation starts
// Has to stay above 1.0 + 0.75 = 1.75 s, so that the bill is hidden before the level completes.
constexpr double kCompleteDelay = 2.1;   // s after OK
constexpr double kStopVoiceDelay = 1.0;  // s after the end routine starts

// Coins never wrap round, whatever the level's authors put in a tier.
std::int32_t addCoins(std::int32_t balance, std::int32_t amount) {
  // Added in 64 bits because clamping after a 32-bit overflow would come too late: 2147483000 +
  // 1000 ends at 2147483647 instead of turning negative.
  const std::int64_t sum = std::int64_t{balance} + amount;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

const char* rewardTypeName(RewardTypes type) { return type == RewardTypes::Coins ? "Coins" : "Other"; }

}  // namespace

// Each call counts as one second, so the caller must keep that pace. A paused timer returns at
// once and leaves the time, the text and the warning as they are.
void Tallo_GameController::GameTimer() {
  if (TimerPaused) return;
  GameManager& session = GameManager::Instance();
  const bool lost = session.GameStatus == GameManager::LooseStatus;
  // Both clocks stop together on a loss or when no objective is left. TimeUsed therefore keeps the
  // duration that the bill shows later.
  if (LevelTime >= 0.f && !lost && session.Objectives >= 1) {
    LevelTime -= 1.f;
    TimeUsed += 1.f;
  }
  // 125 s are split into 2 and 5 and shown as "02:05".
  const auto whole = static_cast<std::int32_t>(LevelTime);
  minutes = whole / 60;
  seconds = whole % 60;
  time = minutesSeconds(minutes, seconds);
  engine::ui::Text* text = Game_Elements.Timer_txt.get();
  if (text) text->text = time;

  GameObject* countDown = SFX_Elements.CountDown.get();
  if (LevelTime > 0.f && LevelTime <= kWarningSeconds) {
    if (text) text->color = engine::Color::red();
    if (countDown) countDown->setActive(true);
    // Once the objectives are done the time stands still, possibly inside the warning range. This
    // branch then runs on every later call and has to switch the warning off itself.
    if (session.Objectives <= 0 && countDown) countDown->setActive(false);
  } else if (LevelTime == 0.f && !lost && session.Objectives >= 1) {
    // Reached when the step from 1 to 0 leaves an objective open. The exact comparison needs
    // LevelTime to start as whole seconds: 1.5 would go to 0.5 and -0.5 and miss it. GameLoose
    // marks the session lost, so the next call doesn't come here again.
    if (countDown) countDown->setActive(false);
    session.GameLoose(0);
  }
}

void Tallo_GameController::GiveRewards() {
  const Level_Data* data = level();
  if (!data || data->RewardLevels.empty()) {
    Debug::error("No rewards have been defined in the inspector !");
    return;
  }
  for (std::size_t i = 0; i < data->RewardLevels.size(); ++i) CalculateRewardAmount(static_cast<int>(i));
}

// Does not check the level or the index itself; GiveRewards has made sure that the level exists
// and passes only indices of its tiers.
void Tallo_GameController::CalculateRewardAmount(int index) {
  const std::vector<Reward_Info>& entries = level()->RewardLevels[static_cast<std::size_t>(index)].RewardInfo;
  for (std::size_t j = 0; j < entries.size(); ++j) {
    const Reward_Info& entry = entries[j];
    reward = entry.RewardAmount;
    Debug::log("Reward # " + std::to_string(j) + "-> " + std::to_string(entry.RewardAmount) + " " +
               rewardTypeName(entry.RewardType));
    // Without save data the entry is logged but no coins are added. Nothing is written to the save
    // file here.
    if (entry.RewardType == RewardTypes::Coins && SaveData::Instance)
      SaveData::Instance->Coins = addCoins(SaveData::Instance->Coins, entry.RewardAmount);
  }
}

void Tallo_GameController::ShowBill() {
  // The texts are filled in before the panel appears, so it never opens with old figures.
  BillCaluclation();
  if (BillCaluclationPanel) BillCaluclationPanel->setActive(true);
}

// Reads the reward and the time used as they stand, so GiveRewards has to run first for the total
// to be current. Each text is optional.
void Tallo_GameController::BillCaluclation() {
  const BillTexts bill = billTexts(static_cast<std::int64_t>(TimeUsed));
  if (TimeText) TimeText->text = bill.time;
  if (DistanceText) DistanceText->text = bill.distance;
  if (LevelText) LevelText->text = std::to_string(currentLevel);
  if (TotalBill) TotalBill->text = std::to_string(reward) + " $";
}

void Tallo_GameController::OKBill() {
  // The bill's button finishes the win once, however often it is pressed.
  if (billConfirmed_) return;
  billConfirmed_ = true;
  // Both calls are scheduled before the passenger is looked up, so the level still ends when there
  // is none. Counted from the press, the bill starts closing at 1.0 s, is hidden at 1.75 s, the
  // level completes at 2.1 s and the audio pauses at 3.1 s.
  invoke("CompleteNow", kCompleteDelay, [this] { CompleteNow(); });
  invoke("CloseBill", kCloseBillDelay, [this] { CloseBill(); });
  GameObject* passengerObject = world().find("Passenger");
  PassengerController* passenger =
      passengerObject ? passengerObject->getComponent<PassengerController>() : nullptr;
  if (!passenger) {
    Debug::warning("No Passenger in the scene to get off !");
    return;
  }
  passenger->setEnabled(true);
  passenger->GetOff();
}

void Tallo_GameController::CloseBill() {
  if (!BillCaluclationPanel) return;
  // A panel without an animator skips the animation but is still hidden after the same delay.
  if (auto* animator = BillCaluclationPanel->getComponent<engine::Animator>())
    animator->setBool("BillOpen", true);
  invoke("HideBill", kHideBillDelay, [this] { HideBill(); });
}

void Tallo_GameController::HideBill() {
  // Tested again because the panel may have gone during the delay.
  if (BillCaluclationPanel) BillCaluclationPanel->setActive(false);
}

void Tallo_GameController::CompleteNow() {
  playFx(SFX_Elements.LevelCompleteSFX);
  startLevelStatus();
  // StopVoice pauses the audio listener rather than one source, so it waits a second to let the
  // completion sound be heard.
  invoke("StopVoice", kStopVoiceDelay, [this] { StopVoice(); });
}

void Tallo_GameController::StopVoice() { engine::AudioListener::setPause(true); }

void Tallo_GameController::DisableAudio() {
  for (const engine::Ref<GameObject>& music : SFX_Elements.BGMusicLoops)
    if (music) music->setActive(false);
}

void Tallo_GameController::SetGameOverReason(int reasonIndex) {
  // A bad index is reported and leaves the loss panel's reason, logo and text untouched.
  if (reasonIndex < 0 || static_cast<std::size_t>(reasonIndex) >= States.size()) {
    Debug::error("Game over reason for index " + std::to_string(reasonIndex) + " does not exist !");
    return;
  }
  const GameOver& reason = States[static_cast<std::size_t>(reasonIndex)];
  if (Game_Elements.ReasonObject) Game_Elements.ReasonObject->setActive(true);
  if (Game_Elements.GameOverLogo) Game_Elements.GameOverLogo->sprite = reason.Icon;
  if (Game_Elements.GameOverText) Game_Elements.GameOverText->text = reason.Reason;
}

void Tallo_GameController::UpdateLevel() {
  if (!SaveData::Instance || !level()) return;
  // Only winning the furthest unlocked level moves progress on. With level 5 saved, completing 5
  // stores 6, while replaying 3 changes nothing and saves nothing.
  if (currentLevel == SaveData::Instance->Level) {
    SaveData::Instance->Level = currentLevel + 1;
    Tallo_SaveLoad::SaveProgress();
  }
}
