#include "game/missions/look_at.h"

#include "platform/core/world.h"

void LookAt::ChangeLookAt() { target = world().find("ScreenLook"); }

void LookAt::update() {
  if (engine::GameObject* t = target.get()) transform().lookAt(t->transform().position());
}
