/*
 * Trigger events gather the car's side markers into four flags, and the half-bays set the two
 * shared nose and tail flags. When all six hold, a stay event sets isGetsIn and update fills the
 * progress; a stay event with a flag missing, or a side marker leaving, resets it. At 100 percent
 * update clears the progress, starts the passenger's walk at a pick-up bay and reports the task.
 */
#include "game/missions/parking_controller.h"

#include "game/missions/passenger_controller.h"
#include "game/session/game_manager.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/loop/time.h"
#include "platform/physics/collider.h"
#include "platform/ui/graphic.h"

namespace {
constexpr double kWaitDelay = 1.0;     // s before the passenger is looked up
constexpr float kProgressRate = 2.f;   // progress units per second: 10 units in 5 s
constexpr float kProgressFull = 10.f;  // units
constexpr std::int32_t kStepPercent = 10;
constexpr std::int32_t kLastStep = 90, kComplete = 100;
}  // namespace

void ParkingController::start() {
  isright = isleft = isfront = isback = false;
  isGetsIn = false;
  myBlubb = 0;
  isfrontparking = isbackparking = false;
  showProgress(false);
  invoke("Wait", kWaitDelay, [this] { Wait(); });
}

void ParkingController::Wait() { PCObj = world().findObjectOfType<PassengerController>(); }

bool ParkingController::setSide(const std::string& tag, bool inside) {
  if (tag == "RightCollider")
    isright = inside;
  else if (tag == "LeftCollider")
    isleft = inside;
  else if (tag == "Front Collider")
    isfront = inside;
  else if (tag == "BackCollider")
    isback = inside;
  else
    return false;
  return true;
}

// The flags are judged on every stay event, whatever the collider's tag. This is how a lost nose
// or tail flag stops the progress, because onTriggerExit reacts to the side markers alone.
void ParkingController::onTriggerStay(engine::Collider& other) {
  setSide(other.tag(), true);
  if (isright && isleft && isfront && isback && isbackparking && isfrontparking)
    isGetsIn = true;
  else
    stopProgress();
}

void ParkingController::onTriggerExit(engine::Collider& other) {
  if (setSide(other.tag(), false)) stopProgress();
}

void ParkingController::stopProgress() {
  showProgress(false);
  timeRemaining = 0.f;
  isGetsIn = false;
}

void ParkingController::update() {
  if (isGetsIn) {
    showProgress(true);
    timeRemaining += kProgressRate * engine::Time::deltaTime();
    if (ProgressImage)
      if (auto* image = ProgressImage->getComponent<engine::ui::Image>())
        image->fillAmount = timeRemaining / kProgressFull;
    // The cast drops the fraction, which gives the steps of 10: 3.7 units show 30 % and 10.02
    // units show 100 %.
    if (myBlubb <= kLastStep) myBlubb = static_cast<std::int32_t>(timeRemaining) * kStepPercent;
    if (Progresstext) Progresstext->text = std::to_string(myBlubb) + " %";
  }
  if (myBlubb >= kComplete) {
    stopProgress();
    // stopProgress leaves myBlubb as it is; without this reset the objective would be reported
    // again on the next frame.
    myBlubb = 0;
    if (isPicking) {
      if (PCObj)
        PCObj->Walk();
      else
        engine::Debug::error("No PassengerController in the scene for the pick-up bay !");
    }
    GameManager::Instance().TaskComplete();
  }
}

void ParkingController::showProgress(bool show) const {
  if (ProgressImage) ProgressImage->setActive(show);
}
