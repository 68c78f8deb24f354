#pragma once
// The behaviour record's emotional update, kept here so the record only
// forwards to it (it also checks that its citizen is alive, keeps the result
// in its x, y, z and counts the cycle).
#include "crowd/mind/psychology.h"
#include "crowd/mind/rewards.h"
#include "platform/math/math.h"

namespace Crowd {

// Emotion becomes the last motivation and urgency blended with the mood, and
// the mood moves a twentieth of the way toward it. Returns the new emotion.
engine::Vec3 emotionalUpdate(Psychology& psy, const Rewards& rewards);

}  // namespace Crowd
