#pragma once
// Running the passenger over before boarding starts loses the level 3 seconds later.
#include "platform/core/component.h"

class PassengerDeath : public engine::Component {
 public:
  void onCollisionEnter(const engine::Collision& collision) override;
  void FailLevel();
};
