/*
 * Takes a text label once in awake, then each frame derives its opacity from the game clock.
 */
#include "crowd/population/fading_message.h"

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/loop/time.h"
#include "platform/math/math.h"

namespace Crowd {

void FadingMessage::awake() {
  engine::ScreenText* label = gameObject().getComponent<engine::ScreenText>();
  if (!label) label = gameObject().addComponent<engine::ScreenText>();
  gt = label;
}

void FadingMessage::update() {
  const float t = static_cast<float>(engine::Time::time());
  if (t > DURATION) world().destroy(&gameObject());
  // At t = 1.25 the ratio is 0.5, giving alpha 0.5; the clamp holds alpha at 0 past DURATION.
  if (engine::ScreenText* label = gt.get())
    label->color.a = engine::lerp(1.f, 0.f, engine::clamp01(t / DURATION));
}

}  // namespace Crowd
