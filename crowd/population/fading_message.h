#pragma once
// A caption that fades out over the first DURATION seconds of game time and
// then removes its scene object. It reads the game time since start, not since
// it appeared: a caption made late is already faded.
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/ui/screen_text.h"

namespace Crowd {

class FadingMessage : public engine::Component {
 public:
  static constexpr float DURATION = 2.5f;  // seconds of game time

  engine::Ref<engine::ScreenText> gt;

  FadingMessage() = default;
  FadingMessage(const FadingMessage& o) : engine::Component(o) {}  // a clone takes its own label

  // Takes the object's label, adding one when it has none.
  void awake() override;
  void update() override;
};

}  // namespace Crowd
