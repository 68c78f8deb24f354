/*
 * Computes the emotion from the mood as it stood before the call, then lets the mood drift toward
 * that emotion.
 */
#include "crowd/mind/emotional_update.h"

namespace Crowd {

engine::Vec3 emotionalUpdate(Psychology& psy, const Rewards& rewards) {
  const float x = engine::clamp01(0.55f * rewards._mot + 0.45f * psy.mood.x);
  const float y = engine::clamp01(0.55f * rewards._urg + 0.45f * psy.mood.y);
  psy.emotion = {x, y, 0.f};
  psy.mood = 0.95f * psy.mood + 0.05f * psy.emotion;
  return psy.emotion;
}

}  // namespace Crowd
