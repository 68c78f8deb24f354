#pragma once
// Personality, mood and emotion of a citizen: 3-vectors in [0, 1].
#include "platform/math/math.h"

namespace Crowd {

class Psychology {
 public:
  engine::Vec3 personality{0.f};  // from the genome, set by the behaviour record
  engine::Vec3 mood{0.f};         // slow; y is the arousal shown by the gait
  engine::Vec3 emotion{0.f};      // the latest appraisal-driven state

  Psychology();
  void init_Mood_Emotion();
  void die() {}
};

}  // namespace Crowd
