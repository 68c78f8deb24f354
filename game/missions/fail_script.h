#pragma once
// On the player's car: driving into water loses the level. Only the water's
// clones count ("WaterCollider(Clone)"), so a hand-placed water volume of
// the plain name is scenery.
#include "platform/core/component.h"

class FailScript : public engine::Component {
 public:
  void onTriggerEnter(engine::Collider& other) override;
};
