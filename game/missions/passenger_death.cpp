/*
 * A hit by an object tagged Player switches the passenger's controller off and schedules the
 * level's loss through GameManager three seconds later.
 */
#include "game/missions/passenger_death.h"

#include "game/missions/passenger_controller.h"
#include "game/session/game_manager.h"
#include "platform/core/game_object.h"

namespace {
constexpr double kFailDelay = 3.0;  // s from the hit to the loss
}

void PassengerDeath::onCollisionEnter(const engine::Collision& collision) {
  engine::GameObject* other = collision.gameObject.get();
  if (!other || !other->compareTag("Player")) return;
  // A passenger object without the controller skips this step, and the loss is still scheduled.
  if (auto* passenger = gameObject().getComponent<PassengerController>()) passenger->setEnabled(false);
  invoke("FailLevel", kFailDelay, [this] { FailLevel(); });
}

void PassengerDeath::FailLevel() { GameManager::Instance().GameLoose(0); }
