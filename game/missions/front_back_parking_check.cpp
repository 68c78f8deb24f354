/*
 * Each half takes its role from its object's name and turns marker contacts into shared flags. The
 * right marker sets the flag that ParkingController reads, and its exit clears it; the wrong
 * marker sets one of the two reverse flags, and the hint shows once both are set. When the wrong
 * marker leaves, the hint is hidden but the reverse flags stay, so a later wrong contact shows it
 * again.
 */
#include "game/missions/front_back_parking_check.h"

#include "game/missions/parking_controller.h"
#include "platform/core/game_object.h"
#include "platform/log/log.h"
#include "platform/physics/collider.h"

void FrontBackParkingCheck::start() { reverse1 = reverse2 = false; }

bool FrontBackParkingCheck::isFront() const { return gameObject().name() == "Front_Parking"; }
bool FrontBackParkingCheck::isBack() const { return gameObject().name() == "Back_Parking"; }

void FrontBackParkingCheck::onTriggerStay(engine::Collider& other) {
  if (isFront()) {
    if (other.compareTag("FrontCheck")) {
      ParkingController::isfrontparking = true;
    } else if (other.compareTag("BackCheck")) {
      reverse1 = true;
      engine::Debug::print("??");
      showHint();
    }
  } else if (isBack()) {
    if (other.compareTag("BackCheck")) {
      ParkingController::isbackparking = true;
    } else if (other.compareTag("FrontCheck")) {
      reverse2 = true;
      showHint();
    }
  }
}

void FrontBackParkingCheck::showHint() const {
  engine::Debug::print(std::string("reverse1 ") + (reverse1 ? "True" : "False"));
  if (reverse1 && reverse2 && Text) Text->setActive(true);
}

void FrontBackParkingCheck::onTriggerExit(engine::Collider& other) {
  const char* own = isFront() ? "FrontCheck" : isBack() ? "BackCheck" : nullptr;
  const char* wrong = isFront() ? "BackCheck" : isBack() ? "FrontCheck" : nullptr;
  // An object with neither name has no marker of its own and ignores exits.
  if (!own) return;
  if (other.compareTag(own)) {
    (isFront() ? ParkingController::isfrontparking : ParkingController::isbackparking) = false;
  } else if (other.compareTag(wrong)) {
    if (Text) Text->setActive(false);
  }
}
