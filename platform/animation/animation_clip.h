#pragma once
// What a state plays. Clips carry no curves here: the engine layer only needs
// their timing (length, looping) and the root motion the state declares.
#include <string>

namespace engine {

struct AnimationClip {
  std::string name;
  float length = 1.f;  // seconds, > 0
  bool loop = false;
};

}  // namespace engine
