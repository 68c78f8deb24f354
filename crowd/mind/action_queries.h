#pragma once
// The calls the appraisal makes on the action catalogue, which implements
// them; the appraisal calls both with a false last argument, so they only
// value an interaction with the current partner.
#include "platform/core/handle.h"

namespace Crowd {

class GajoCitizen;

class ActionQueries {
 public:
  virtual ~ActionQueries() = default;
  virtual float attemptMate(engine::Ref<GajoCitizen> closestMate, bool isSocializingForReal) = 0;
  virtual float negoceia(engine::Ref<GajoCitizen> prey, bool isTradingForReal) = 0;
};

}  // namespace Crowd
