#include "crowd/population/mercadeiro.h"

#include <algorithm>

#include "crowd/body/interaction_handler.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/population/gajo_citizen.h"
#include "crowd/population/gajo_worker.h"
#include "platform/animation/animator.h"
#include "platform/core/game_object.h"
#include "platform/debug/debug_draw.h"
#include "platform/math/color.h"

namespace Crowd {

SharedGenes Mercadeiro::dna() const {
  const DNA* d = _dna.get();
  return d ? d->dna : nullptr;
}

void Mercadeiro::setDna(SharedGenes genes) {
  if (DNA* d = _dna.get()) d->dna = std::move(genes);
}

void Mercadeiro::awake() {
  animator = gameObject().getComponent<engine::Animator>();
  if (engine::Animator* a = animator.get()) a->setInteger("Num_Mercadeiro", idleAction);
  originalRotation = transform().rotation();
  originalPosition = transform().position();
  gameObject().addComponent<DNA>();
  _dna = gameObject().getComponent<DNA>();
  if (DNA* d = _dna.get(); d && d->dna) std::fill(d->dna->begin(), d->dna->end(), 0);
}

void Mercadeiro::start() {
  if (DNA* d = _dna.get(); d && d->dna) writeResourceCode(*d->dna, typeOfResourceProduced);
  startRoutine(beginFountainOfResources());
}

engine::Routine Mercadeiro::beginFountainOfResources() {
  for (float& c : _chemicals) c += 100.f;
  co_await engine::WaitSeconds{100.0};
}

void Mercadeiro::faceClient() {
  const GajoCitizen* c = _client.get();
  if (!c) return;
  engine::Vec3 d = c->transform().position() - transform().position();
  d.y = 0.f;
  if (glm::length2(d) > 1e-8f) transform().setRotation(engine::lookRotation(glm::normalize(d)));
}

void Mercadeiro::startInteraction(engine::Ref<GajoCitizen> gajo) {
  _client = gajo;
  faceClient();
  startRoutine(interactionAnimation());
  faceClient();
}

engine::Routine Mercadeiro::interactionAnimation() {
  if (engine::Animator* a = animator.get()) {
    a->rebind();
    a->setInteger("Num_Mercadeiro", 0);
  }
  co_await engine::WaitSeconds{1.0};
  endInteraction();
}

void Mercadeiro::endInteraction() {
  if (engine::Animator* a = animator.get()) a->setInteger("Num_Mercadeiro", idleAction);
  transform().setPositionAndRotation(originalPosition, originalRotation);
  if (GajoCitizen* c = _client.get(); c && c->behavior) {
    if (InteractionHandler* h = c->behavior->Interacao()) h->isInteracting = false;
  }
  _client.reset();
}

void Mercadeiro::onDrawGizmos() {
  const GajoCitizen* c = _client.get();
  if (!c) return;
  const engine::Vec3 here = transform().position();
  engine::DebugDraw::wireSphere(here, 2.f, engine::Color::cyan());
  if (c->behavior) engine::DebugDraw::line(here, c->transform().position(), engine::Color::yellow());
}

}  // namespace Crowd
