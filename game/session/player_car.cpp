/*
 * Picks the vehicle object under "Player" and switches a vehicle between frozen and driven.
 */
#include "game/session/player_car.h"

#include "platform/core/world.h"
#include "platform/physics/rigidbody.h"
#include "platform/vehicle/car_controller.h"

engine::GameObject* playerCar(engine::World& world) {
  engine::GameObject* holder = world.find("Player");
  // Past this check child 0 exists, so the fallback at the end has something to return.
  if (!holder || holder->transform().childCount() == 0) return nullptr;
  engine::Transform& t = holder->transform();
  for (std::size_t i = 0; i < t.childCount(); ++i)
    if (t.child(i).gameObject().activeSelf()) return &t.child(i).gameObject();
  return &t.child(0).gameObject();
}

void setCarFrozen(engine::GameObject& car, bool frozen) {
  // The Rigidbody is set directly only when the car has no CarController.
  if (auto* controller = car.getComponent<engine::CarController>()) {
    controller->setKinematic(frozen);
  } else if (auto* body = car.getComponent<engine::Rigidbody>()) {
    body->isKinematic = frozen;
  }
}
