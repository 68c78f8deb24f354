/*
 * Holds the serving steps a merchant needs, as free functions working on the caller's own
 * animator, transform and client reference. A serving turns to the client, switches the animator
 * to its serving value, and finally undoes both and frees the citizen.
 */
#include "crowd/population/serving.h"

#include "crowd/body/interaction_handler.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/population/gajo_citizen.h"
#include "platform/animation/animator.h"
#include "platform/core/game_object.h"
#include "platform/debug/debug_draw.h"
#include "platform/math/color.h"

namespace Crowd {

void faceClient(engine::Transform& t, const engine::Ref<GajoCitizen>& client) {
  const GajoCitizen* c = client.get();
  if (!c) return;
  engine::Vec3 d = c->transform().position() - t.position();
  // Dropping the height difference keeps the server upright when the client stands higher or
  // lower.
  d.y = 0.f;
  // The limit is on the squared length, so a client within 0.0001 units horizontally causes no
  // turn; normalising a zero vector would give an invalid rotation.
  if (glm::length2(d) > 1e-8f) t.setRotation(engine::lookRotation(glm::normalize(d)));
}

void beginServing(const engine::Ref<engine::Animator>& animator) {
  if (engine::Animator* a = animator.get()) {
    a->rebind();
    a->setInteger("Num_Mercadeiro", 0);
  }
}

void endServing(const engine::Ref<engine::Animator>& animator, int idleAction, engine::Transform& t,
                const engine::Vec3& originalPosition, const engine::Quat& originalRotation,
                engine::Ref<GajoCitizen>& client) {
  if (engine::Animator* a = animator.get()) a->setInteger("Num_Mercadeiro", idleAction);
  t.setPositionAndRotation(originalPosition, originalRotation);
  // A client that is gone by now is skipped, but the pose is restored and the reference cleared
  // all the same.
  if (GajoCitizen* c = client.get(); c && c->behavior) {
    // Ends the citizen's producer link.
    if (InteractionHandler* h = c->behavior->Interacao()) h->isInteracting = false;
  }
  // Clears the caller's own field, as client is passed by reference; it has to come after the
  // citizen's flag is lowered through it.
  client.reset();
}

void drawClient(const engine::Transform& t, const engine::Ref<GajoCitizen>& client) {
  const GajoCitizen* c = client.get();
  if (!c) return;
  const engine::Vec3 here = t.position();
  engine::DebugDraw::wireSphere(here, 2.f, engine::Color::cyan());
  if (c->behavior) engine::DebugDraw::line(here, c->transform().position(), engine::Color::yellow());
}

}  // namespace Crowd
