/*
 * Ties two citizens, or a citizen and a producer, together for an encounter and keeps count of
 * past partners. start() writes both ends of a citizen link: handles, states, dispatcher intervals
 * and animator flags, then halts both bodies. stop() can be called from either end and releases
 * the other side too, while breakIfFarAway() calls it on distance. Recording an outcome is a
 * separate step, setInteractionPartner(), whose counts outlive the link.
 */
#include "crowd/body/interaction_handler.h"

#include <algorithm>

#include "crowd/body/navigation.h"
#include "crowd/body/walker_ai.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/mind/markov_gajo.h"
#include "crowd/mind/metabolism.h"
#include "crowd/population/citizen_factory.h"
#include "crowd/population/gajo_citizen.h"
#include "crowd/population/gajo_worker.h"
#include "crowd/population/global.h"
#include "crowd/population/neighbour_index.h"
#include "platform/animation/animator.h"
#include "platform/core/game_object.h"
#include "platform/nav/nav_mesh_agent.h"

namespace Crowd {
namespace {

const engine::AnimatorParam kInteract{engine::animatorHash("interact")};
const engine::AnimatorParam kFrenteAFrente{engine::animatorHash("frente_a_frente")};
// The flags that resetInteractionAnimationVariables() polls and clears. "frente_a_frente" is not
// among them; stop() lowers that one.
const engine::AnimatorParam kInteractionFlags[] = {
    engine::AnimatorParam{engine::animatorHash("interact")},
    engine::AnimatorParam{engine::animatorHash("ataca")},
    engine::AnimatorParam{engine::animatorHash("mate")},
    engine::AnimatorParam{engine::animatorHash("noInitiativeWin")},
    engine::AnimatorParam{engine::animatorHash("noInitiativeLose")},
    engine::AnimatorParam{engine::animatorHash("initiativeWin")},
    engine::AnimatorParam{engine::animatorHash("initiativeLose")},
};
// Used before the locomotion component has read its agent.
constexpr float kDefaultAgentRadius = 0.5f;

engine::Animator* animatorOf(const GajoCitizen* g) {
  if (!g) return nullptr;
  if (const WalkerAI* w = g->walker.get()) return w->Animacao().get();
  return nullptr;
}

Navigation* navigationOf(const GajoCitizen* g) {
  const WalkerAI* w = g ? g->walker.get() : nullptr;
  return w ? w->Navigation() : nullptr;
}

// Null also when the citizen has no behavior, so a non-null result proves that behavior exists.
// start() relies on this for the partner.
InteractionHandler* handlerOf(const GajoCitizen* g) {
  return g && g->behavior ? g->behavior->Interacao() : nullptr;
}

// Accepts a null animator, so callers can pass the result of animatorOf() unchecked.
void setBool(engine::Animator* a, const engine::AnimatorParam& param, bool value) {
  if (a) a->setBool(param, value);
}

// Null counts as not alive, which lets stop() test a vanished partner and a dead one in the same
// way.
bool isAlive(const GajoCitizen* g) { return g && g->iEstado == GajoCitizen::GajoState::VIVO; }

}  // namespace

IndividualRelatioship::IndividualRelatioship()
    : dna(std::make_shared<GeneArray>(static_cast<std::size_t>(DNA::DNA_LENGHT), 0)) {}

// A success of exactly 0 counts as a failure. VOID returns before idInteractionPartner changes, so
// the previous partner stays on record.
void MemoryOfRelationships::setInteractionPartner(int val, float success, TypeRelationship typeRelationship) {
  if (typeRelationship == TypeRelationship::VOID) return;
  const bool succeeded = success > 0.f;
  idInteractionPartner = val;

  // This all-zero array remains the genome if no living citizen with DNA is found under the id.
  SharedGenes genome = std::make_shared<GeneArray>(static_cast<std::size_t>(DNA::DNA_LENGHT), 0);
  NeighbourIndex::instance().visitRegistryWithId(val, [&genome](const GajoCitizen& g) {
    if (g.iEstado != GajoCitizen::GajoState::VIVO) return;
    if (const DNA* d = g.blueprint.get(); d && d->dna) genome = d->dna;  // the partner's own array
  });

  // Genes are stored on a social success only; a failure or another type of interaction leaves the
  // genome recorded earlier in place.
  const bool socialSuccess = succeeded && typeRelationship == TypeRelationship::SOCIAL;
  auto known = std::find_if(listOfInteractionPartners.begin(), listOfInteractionPartners.end(),
                            [val](const IndividualRelatioship& r) { return r.id == val; });
  if (known != listOfInteractionPartners.end()) {
    // The post-increment hands out the count before this meeting: after two earlier ones the total
    // becomes 2 and qtInteractions 3. The cooperation count below works the same way.
    totalInteracoesComEsteGajo = known->qtInteractions++;
    if (succeeded) {
      totalCooperativeActionComEsteGajo = known->qtCooperations++;
      if (socialSuccess) known->dna = genome;
    }
  } else {
    IndividualRelatioship& r = listOfInteractionPartners.emplace_back();
    r.id = val;
    r.qtInteractions = 1;
    r.qtCooperations = succeeded ? 1 : 0;
    if (socialSuccess) r.dna = genome;
  }

  ++totalInteractionsN;
  isCooperativeInteractionC = succeeded;
  if (succeeded) ++totalCooperativeInteractionsW;
  typeOfInteraction = typeRelationship;
}

// Both distances are fixed here and do not follow a later change of RAIO. Without a walker, or
// with RAIO still 0, the default radius 0.5 gives 0.75 and 1.5.
InteractionHandler::InteractionHandler(engine::Ref<GajoCitizen> parent)
    : _parent(parent), walkBackAnimation(engine::animatorHash("Base Layer.WalkBack")) {
  const Navigation* nav = navigationOf(parent.get());
  const float raio = nav && nav->RAIO > 0.f ? nav->RAIO : kDefaultAgentRadius;
  interactingDistance_min = raio * 1.5f;
  interactingDistance_max = raio * 3.f;
}

// Each rejected case returns before anything is written, so a refused link leaves both citizens as
// they were.
void InteractionHandler::start(engine::Ref<GajoCitizen> other, float duracao) {
  GajoCitizen* parent = _parent.get();
  GajoCitizen* partner = other.get();
  InteractionHandler* theirs = handlerOf(partner);
  // A citizen never links with itself, and a partner without a mind cannot hold a link.
  if (!parent || !partner || partner == parent || !theirs) return;

  // Both handles are set first because stepAwayYourBreathIsTooStinky() reads _partner and would do
  // nothing without it.
  _partner = other;
  theirs->_partner = _parent;
  stepAwayYourBreathIsTooStinky();

  ++Memoria.numeroInteracoes;
  ++theirs->Memoria.numeroInteracoes;
  // The link count was raised just above, so the divisor is at least 1. Two links of 4 each bring
  // the sum to 4, then to 4 + 4/2 = 6.
  Memoria.duracaoMediaInteracoes += duracao / static_cast<float>(Memoria.numeroInteracoes);
  theirs->Memoria.duracaoMediaInteracoes += duracao / static_cast<float>(theirs->Memoria.numeroInteracoes);

  if (Metabolism* m = parent->metabolism.get()) m->connectedness += m->boostConnectednessWithEncounters;
  if (Metabolism* m = partner->metabolism.get()) m->connectedness += m->boostConnectednessWithEncounters;

  // A link holds both dispatchers for at least 2: a duracao of 0.5 becomes 2, one of 5 stays 5.
  const float hold = std::max(duracao, 2.f);
  if (parent->behavior) parent->behavior->dispatcherSpeed = hold;
  partner->behavior->dispatcherSpeed = hold;

  interactionState = InteractionState::WANTS_TO_GET_LINK;
  theirs->interactionState = InteractionState::WANTS_TO_GET_LINK;
  isInteracting = true;
  theirs->isInteracting = true;

  setBool(animatorOf(parent), kInteract, true);
  setBool(animatorOf(partner), kInteract, true);

  // The partner's chain is placed one state below the initiator's, 5 giving 4. Both chains must
  // exist, otherwise the partner keeps its own state.
  if (parent->behavior && parent->behavior->myMarkov && partner->behavior->myMarkov)
    partner->behavior->myMarkov->currentState = parent->behavior->myMarkov->currentState - 1;

  if (Navigation* n = navigationOf(partner)) n->stopMoving();
  if (Navigation* n = navigationOf(parent)) n->stopMoving();
}

// A producer is not a partner: _partner and interactionState stay untouched, and duracao is used
// without the minimum of 2. The citizen halts even if the producer no longer exists.
void InteractionHandler::start(engine::Ref<GajoWorker> producer, float duracao) {
  GajoCitizen* parent = _parent.get();
  if (!parent) return;
  setBool(animatorOf(parent), kInteract, true);
  if (Navigation* n = navigationOf(parent)) n->stopMoving();
  isInteracting = true;
  if (parent->behavior) parent->behavior->dispatcherSpeed = duracao;
  if (GajoWorker* w = producer.get()) w->startInteraction(_parent);
}

// Works with either end gone: own fields are reset even without a parent, and a living partner is
// still released. Dispatcher intervals return to normal for living citizens only.
void InteractionHandler::stop() {
  GajoCitizen* parent = _parent.get();
  interactionState = InteractionState::NEPIA;
  engine::Animator* own = animatorOf(parent);
  setBool(own, kInteract, false);
  // Left up, this flag would make LookAt take the next encounter as already facing and skip the
  // turning steps.
  setBool(own, kFrenteAFrente, false);
  // Only the marks of a running interaction are cleared; the totals and the list of partners stay.
  Memoria.typeOfInteraction = MemoryOfRelationships::TypeRelationship::VOID;
  Memoria.isCooperativeInteractionC = false;
  isInteracting = false;

  if (isAlive(parent) && parent->behavior)
    parent->behavior->dispatcherSpeed = Global::normalDispatcherInterval;

  GajoCitizen* partner = _partner.get();
  if (isAlive(partner)) {
    if (partner->behavior) {
      if (InteractionHandler* theirs = partner->behavior->Interacao()) {
        theirs->interactionState = InteractionState::NEPIA;
        theirs->isInteracting = false;
        theirs->Memoria.typeOfInteraction = MemoryOfRelationships::TypeRelationship::VOID;
        theirs->Memoria.isCooperativeInteractionC = false;
      }
      partner->behavior->dispatcherSpeed = Global::normalDispatcherInterval;
    }
    // The partner's body is not set walking here. Its own Navigation::update() does that once
    // isInteracting is false and podeAndar is set.
    if (partner->walker.exists()) {
      engine::Animator* theirs = animatorOf(partner);
      setBool(theirs, kInteract, false);
      setBool(theirs, kFrenteAFrente, false);
    }
  }
  _partner.reset();

  if (!parent) return;
  if (WalkerAI* w = parent->walker.get()) {
    if (Navigation* n = w->Navigation()) {
      // The goal is set before walking resumes, since stopMoving() leaves the agent its old path.
      // startWalking() also puts the animator back to speed 1, which LookAt may have changed.
      if (engine::NavMeshAgent* agent = n->agent()) agent->setDestination(w->preferedPosition);
      n->startWalking();
    }
  }
}

// Without a partner there is nothing to measure, so an encounter with a producer alone is not
// ended here. With a RAIO of 0.5 the link breaks beyond 1.5; exactly 1.5 still holds.
void InteractionHandler::breakIfFarAway() {
  const GajoCitizen* parent = _parent.get();
  const GajoCitizen* partner = _partner.get();
  if (!parent || !partner) return;
  if (engine::distance(parent->transform().position(), partner->transform().position()) >
      interactingDistance_max)
    stop();
}

void InteractionHandler::stepAwayYourBreathIsTooStinky() {
  GajoCitizen* parent = _parent.get();
  const GajoCitizen* partner = _partner.get();
  if (!parent || !partner) return;
  engine::Transform& own = parent->transform();
  const engine::Transform& theirs = partner->transform();
  // The negated comparison also returns when the distance is not a number.
  if (!(engine::distance(own.position(), theirs.position()) < interactingDistance_min)) return;

  engine::Animator* a = animatorOf(parent);
  if (a) a->crossFade(walkBackAnimation, 0.001f, a->getLayerIndex("Base Layer"));
  const Navigation* nav = navigationOf(parent);
  // With an agent height of 2, a pair facing each other gives a step of 0.04; if both face the
  // same way the terms cancel and the body stays put. The position is written directly, and
  // Navigation::keepOnMesh() corrects a step that leaves the mesh.
  if (const engine::NavMeshAgent* agent = nav ? nav->agent() : nullptr) {
    const float h = agent->height();
    // Facing each other, the two terms add up to a step of 2h/100 straight back.
    own.setPosition(own.position() + own.forward() * (h / -100.f) + theirs.forward() * (h / 100.f));
  }
  setBool(a, kInteract, true);
}

void InteractionHandler::resetInteractionAnimationVariables() {
  engine::Animator* a = animatorOf(_parent.get());
  if (!a) return;
  // Reading first means that nothing is written when all flags are already down.
  const bool anySet = std::any_of(std::begin(kInteractionFlags), std::end(kInteractionFlags),
                                  [a](const engine::AnimatorParam& p) { return a->getBool(p); });
  if (!anySet) return;
  for (const engine::AnimatorParam& p : kInteractionFlags) a->setBool(p, false);
}

}  // namespace Crowd
