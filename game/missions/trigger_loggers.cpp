/*
 * Physics callbacks that write the name of the other party to the log and change nothing else.
 */
#include "game/missions/trigger_loggers.h"

#include "platform/core/game_object.h"
#include "platform/log/log.h"
#include "platform/physics/collider.h"

void CheckTrigger::onTriggerEnter(engine::Collider& other) { engine::Debug::log(other.name()); }

void ColliderDetection::onTriggerEnter(engine::Collider& other) {
  engine::Debug::print(other.gameObject().name());
}

void ColliderDetection::onCollisionEnter(const engine::Collision& collision) {
  // The handle can be empty, so the name is read only after the check.
  if (engine::GameObject* other = collision.gameObject.get()) engine::Debug::print(other->name());
}
