/*
 * Reports the level as lost when the collider entered belongs to an object of exactly the matching
 * name.
 */
#include "game/missions/fail_script.h"

#include "game/session/game_manager.h"
#include "platform/core/game_object.h"
#include "platform/physics/collider.h"

void FailScript::onTriggerEnter(engine::Collider& other) {
  if (other.gameObject().name() == "WaterCollider(Clone)") GameManager::Instance().GameLoose(0);
}
