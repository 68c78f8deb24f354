/*
 * start schedules HideBlack once, which uncovers the screen and enables the car's controller;
 * ReStart loads scene 0 when called.
 */
#include "game/missions/tutorial_opener.h"

#include "platform/core/world.h"
#include "platform/vehicle/car_controller.h"

namespace {
constexpr double kBlackSeconds = 5.0;
}

void GameController::start() {
  invoke("HideBlack", kBlackSeconds, [this] { HideBlack(); });
}

void GameController::HideBlack() {
  // Each reference is checked on its own, so a missing image does not keep the car switched off.
  if (BlackImage) BlackImage->setActive(false);
  if (TutorialCar)
    if (auto* car = TutorialCar->getComponent<engine::CarController>()) car->setEnabled(true);
}

void GameController::ReStart() { world().scenes().loadScene(0); }
