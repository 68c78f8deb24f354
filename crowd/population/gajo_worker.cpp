/*
 * Drives a producer through its working states and serves citizens on the side. update starts a
 * production cycle near the base and, for a two-state producer with a delivery place, a
 * transaction near that place; each cycle is a routine that waits, sets the next state and sends a
 * walking producer on. init has to run before any of this, since update does nothing until isReady
 * is set. Serving a client is a separate routine that leaves the state alone.
 */
#include "crowd/population/gajo_worker.h"

#include <string>

#include "crowd/body/interaction_handler.h"
#include "crowd/body/navigation.h"
#include "crowd/body/walker_ai.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/population/gajo_citizen.h"
#include "crowd/population/serving.h"
#include "platform/animation/animator.h"
#include "platform/animation/animator_override_controller.h"
#include "platform/core/game_object.h"
#include "platform/debug/debug_draw.h"
#include "platform/log/log.h"
#include "platform/math/color.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/random/random.h"

namespace Crowd {
namespace {

constexpr float kBaseReach = 5.f;      // within this of the base production starts
constexpr float kDeliveryReach = 3.f;  // within this of the delivery place trading starts

}  // namespace

// Only the configuration is copied. The state, the genome reference, the client and isReady are
// not, so a clone needs its own init.
GajoWorker::GajoWorker(const GajoWorker& o)
    : Gajo(o),
      type(o.type),
      basePositionTr(o.basePositionTr),
      freedomBasePosition(o.freedomBasePosition),
      animationProduction(o.animationProduction),
      entregaPositionTr(o.entregaPositionTr),
      freedomEntregaPosition(o.freedomEntregaPosition),
      animationTransaction(o.animationTransaction),
      isWalkingAgent(o.isWalkingAgent),
      classe_animacao(o.classe_animacao),
      idleAction(o.idleAction),
      typeOfResourceProduced(o.typeOfResourceProduced),
      timeCycleProduction(o.timeCycleProduction),
      timeCycleTransaction(o.timeCycleTransaction) {}

SharedGenes GajoWorker::dna() const {
  const DNA* d = _dna.get();
  return d ? d->dna : nullptr;
}

// Without a DNA component, as before init, the genes are dropped silently.
void GajoWorker::setDna(SharedGenes genes) {
  if (DNA* d = _dna.get()) d->dna = std::move(genes);
}

engine::Vec3 GajoWorker::basePosition() const {
  return basePositionTr.exists() ? basePositionTr->transform().position() : transform().position();
}

// Falls back in two steps: the delivery place, then the base, then the producer's own position.
engine::Vec3 GajoWorker::deliveryPosition() const {
  return entregaPositionTr.exists() ? entregaPositionTr->transform().position() : basePosition();
}

void GajoWorker::setTarget(const engine::Vec3& p) {
  if (WalkerAI* w = walker.get()) w->setTarget(p);
}

void GajoWorker::startWalking() {
  if (WalkerAI* w = walker.get())
    if (Navigation* nav = w->Navigation()) nav->startWalking();
}

engine::Vec3 GajoWorker::withFreedom(engine::Vec3 p, float freedom) const {
  // Zero freedom gives the exact place and draws no random number.
  if (freedom == 0.f) return p;
  // The offset lies in the plane of the first two axes.
  const engine::Vec2 u = engine::Random::insideUnitCircle();
  return p + engine::Vec3{u.x * freedom, u.y * freedom, 0.f};
}

void GajoWorker::init() {
  initializeGajo();
  if (isWalkingAgent) {
    const engine::NavMeshAgent* agent = gameObject().getComponent<engine::NavMeshAgent>();
    // Off the mesh no walk is ordered; the rest of the set-up still runs.
    if (agent && agent->isOnNavMesh()) {
      setTarget(basePosition());
      startWalking();
    }
  }

  animator = gameObject().getComponent<engine::Animator>();
  if (engine::Animator* a = animator.get()) {
    a->setRuntimeAnimatorController(engine::AnimatorController::load("Hivara/Animators/Mercadeiro"));
    // A missing controller is only logged, and the producer goes on working without its clips.
    if (!a->hasController()) {
      engine::Debug::error("Please do not delete Mercadeiro controller from Resources/Characters folder!");
    } else {
      auto overrides = std::make_shared<engine::AnimatorOverrideController>(a->runtimeAnimatorController());
      // With classe_animacao 3 the production clip replaces the one named "state3"; a two-state
      // producer also replaces "state9" with its transaction clip.
      overrides->set("state" + std::to_string(classe_animacao), animationProduction);
      if (type == Profession::ProfessionType::Two_States) overrides->set("state9", animationTransaction);
      a->setRuntimeAnimatorController(overrides);
      a->update(0.f);
    }
    state = estado::BASE;
    a->setInteger("Animation_State", 1);
    a->setInteger("Num_Mercadeiro", classe_animacao);
  }
  state = estado::BASE;
  // Taken after initializeGajo, so the position includes the snap to the terrain. endInteraction
  // hands both values to endServing.
  originalRotation = transform().rotation();
  originalPosition = transform().position();

  gameObject().addComponent<DNA>();
  _dna = gameObject().getComponent<DNA>();
  // Blanks the genome; start then writes the code of the produced resource into it.
  if (DNA* d = _dna.get(); d && d->dna) std::fill(d->dna->begin(), d->dna->end(), 0);
  // Set last, so update cannot act on a half-built producer.
  isReady = true;
}

void GajoWorker::start() {
  if (DNA* d = _dna.get(); d && d->dna) writeResourceCode(*d->dna, typeOfResourceProduced);
  startRoutine(beginFountainOfResources());
}

engine::Routine GajoWorker::beginFountainOfResources() {
  // Filled once; nothing refills it.
  for (float& c : _chemicals) c += 100.f;
  co_await engine::WaitSeconds{100.0};
}

void GajoWorker::update() {
  if (!isReady) return;
  const engine::Vec3 here = transform().position();
  switch (state) {
    case estado::BASE:
      // The place itself must exist. basePosition would otherwise fall back to the producer's own
      // position, and a distance of 0 would start production anywhere.
      if (basePositionTr.exists() && engine::distance(basePosition(), here) < kBaseReach) {
        // Changed before the routine starts, so the next update does not start a second cycle.
        state = estado::PRODUCAO;
        startRoutine(cycleProduction());
      }
      break;
    case estado::ENTREGA:
      // Set again each frame, so the walker follows a delivery place that moves.
      setTarget(deliveryPosition());
      if (engine::distance(deliveryPosition(), here) < kDeliveryReach) {
        state = estado::TRANSACIONA;
        startRoutine(cycleTransaction());
      }
      break;
    case estado::PRODUCAO:
    case estado::TRANSACIONA: break;  // the running cycle advances the state
  }
}

engine::Routine GajoWorker::cycleProduction() {
  if (engine::Animator* a = animator.get()) {
    a->setInteger("Animation_State", 1);
    a->setInteger("Num_Mercadeiro", classe_animacao);
    a->play(std::to_string(classe_animacao));
  }
  co_await engine::WaitSeconds{timeCycleProduction};
  // Without a delivery place a two-state producer has nowhere to go: it
  // works like a one-state producer instead of walking to the origin.
  const bool delivers = type == Profession::ProfessionType::Two_States && entregaPositionTr.exists();
  // From ENTREGA, update waits for the delivery place to come within reach. From BASE it starts
  // the next production as soon as the producer is near its base.
  state = delivers ? estado::ENTREGA : estado::BASE;
  // The animator is looked up afresh, since it may have gone during the wait.
  if (engine::Animator* a = animator.get()) a->setInteger("Animation_State", delivers ? 2 : 0);
  // A walking producer heads for its delivery place whatever its type.
  if (isWalkingAgent && entregaPositionTr.exists()) {
    setTarget(withFreedom(deliveryPosition(), freedomEntregaPosition));
    startWalking();
  }
}

engine::Routine GajoWorker::cycleTransaction() {
  // Halts the walk so that the producer stands still while it trades.
  if (WalkerAI* w = walker.get())
    if (Navigation* nav = w->Navigation()) nav->stopMoving();
  if (engine::Animator* a = animator.get()) a->play("Transaction");
  co_await engine::WaitSeconds{timeCycleTransaction};
  // A producer within 5 units of its base starts producing again on the next update; one further
  // away must first get there.
  state = estado::BASE;
  if (isWalkingAgent) {
    setTarget(withFreedom(basePosition(), freedomBasePosition));
    startWalking();
  }
}

void GajoWorker::startInteraction(engine::Ref<GajoCitizen> gajo) {
  // Stored rather than passed along, because endInteraction still needs the client when the
  // one-second wait is over.
  _client = gajo;
  faceClient(transform(), _client);
  startRoutine(interactionAnimation());
  faceClient(transform(), _client);
}

engine::Routine GajoWorker::interactionAnimation() {
  beginServing(animator);
  co_await engine::WaitSeconds{1.0};
  endInteraction();
}

void GajoWorker::endInteraction() {
  endServing(animator, idleAction, transform(), originalPosition, originalRotation, _client);
}

void GajoWorker::onDrawGizmos() { drawClient(transform(), _client); }

}  // namespace Crowd
