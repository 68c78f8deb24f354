#include "game/missions/look_at.h"

#include "platform/core/world.h"

void LookAt::ChangeLookAt() { target = world().find("ScreenLook"); }

void LookAt::update() {
  engine::GameObject* t = target.get();
  if (!t) return;
  // Turns about the vertical only: a standing passenger does not lean towards a point above it.
  engine::Vec3 to = t->transform().position() - transform().position();
  to.y = 0.f;
  if (glm::length(to) > 1e-4f) transform().setRotation(engine::lookRotation(glm::normalize(to)));
}
