/*
 * Runs a merchant that serves one client at a time from a fixed spot. Creation records its pose
 * and zeroes its genome, the first frame writes the resource code and fills the stock, and each
 * interaction turns it to the client, waits a second, then restores the recorded pose and lets the
 * client go.
 */
#include "crowd/population/mercadeiro.h"

#include <algorithm>

#include "crowd/body/interaction_handler.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/population/gajo_citizen.h"
#include "crowd/population/gajo_worker.h"
#include "crowd/population/serving.h"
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
  // Resource f (5) writes 1, 0, 1 into genes 10 to 12; h (7) writes nothing, so the zeros from
  // awake stay.
  if (DNA* d = _dna.get(); d && d->dna) writeResourceCode(*d->dna, typeOfResourceProduced);
  startRoutine(beginFountainOfResources());
}

engine::Routine Mercadeiro::beginFountainOfResources() {
  // Adds to the stock instead of setting it: running this routine twice would leave 200 of each.
  for (float& c : _chemicals) c += 100.f;
  co_await engine::WaitSeconds{100.0};
}

void Mercadeiro::startInteraction(engine::Ref<GajoCitizen> gajo) {
  _client = gajo;
  faceClient(transform(), _client);
  startRoutine(interactionAnimation());
  faceClient(transform(), _client);
}

engine::Routine Mercadeiro::interactionAnimation() {
  beginServing(animator);
  co_await engine::WaitSeconds{1.0};
  endInteraction();
}

void Mercadeiro::endInteraction() {
  endServing(animator, idleAction, transform(), originalPosition, originalRotation, _client);
}

void Mercadeiro::onDrawGizmos() { drawClient(transform(), _client); }

}  // namespace Crowd
