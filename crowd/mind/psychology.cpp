#include "crowd/mind/psychology.h"

#include "platform/random/random.h"

namespace Crowd {
namespace {

engine::Vec3 uniformVector() {
  // Drawn x, y, z in this order; braces alone would not fix the order.
  const float x = engine::Random::value();
  const float y = engine::Random::value();
  const float z = engine::Random::value();
  return {x, y, z};
}

}  // namespace

Psychology::Psychology() { init_Mood_Emotion(); }

void Psychology::init_Mood_Emotion() {
  mood = uniformVector();
  emotion = uniformVector();
}

}  // namespace Crowd
