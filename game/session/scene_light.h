#pragma once
// The scene's main light as far as the game shell touches it: its intensity.
// The engine has no light component yet; this one carries the value for the
// renderer to read once it has.
#include "platform/core/component.h"

class SceneLight : public engine::Component {
 public:
  float intensity = 1.f;
};
