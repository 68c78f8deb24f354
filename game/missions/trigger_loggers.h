#pragma once
// Debugging aids: they write the names of what touches them.
#include "platform/core/component.h"

// Logs the name of each collider entering its trigger volume.
class CheckTrigger : public engine::Component {
 public:
  void onTriggerEnter(engine::Collider& other) override;
};

// Prints the name of each object entering its trigger volume or colliding with it.
class ColliderDetection : public engine::Component {
 public:
  void onTriggerEnter(engine::Collider& other) override;
  void onCollisionEnter(const engine::Collision& collision) override;
};
