/*
 * Runs the decision cycle of a character: it senses partners and producers nearby, turns them into
 * flags, lets the Markov chain pick a numbered state, carries that state out, and feeds the
 * appraised reward back into the chain and the emotions. processBehavior fixes this order. The
 * steps hand results on through member fields such as closestPrey, distanciaObjectivo and valueRet
 * and through the interaction handler's Memoria, so a step moved out of turn would work on values
 * of the previous cycle. Sensing and acting need an owner in state VIVO, while the snapshot is
 * taken in other states too.
 */
#include "crowd/mind/behavior_ai.h"

#include <algorithm>
#include <vector>

#include "crowd/body/interaction_animations.h"
#include "crowd/body/navigation.h"
#include "crowd/body/walker_ai.h"
#include "crowd/mind/emotional_update.h"
#include "crowd/mind/metabolism.h"
#include "crowd/population/citizen_factory.h"
#include "crowd/population/dispatcher.h"
#include "crowd/population/gajo_worker.h"
#include "crowd/population/global.h"
#include "crowd/population/neighbour_index.h"
#include "platform/core/game_object.h"
#include "platform/core/layers.h"
#include "platform/log/log.h"
#include "platform/nav/nav_mesh_agent.h"

namespace Crowd {
namespace {

using State = GajoCitizen::GajoState;
using AnimState = InteractionAnimations::MyState;
using Relationship = MemoryOfRelationships::TypeRelationship;

// Stands for "none found": the scan starts its best distances here, so the first matching
// candidate nearer than this wins, and a partner that was not found fails the reach tests in
// accessesSituation.
constexpr float kFar = 999999.f;
constexpr int kCrowdedAbove = 5;  // more characters than this around a partner make it crowded

// Diet genes 13-15 and chemistry genes 10-12 of a genome, -1 when missing, so
// the inner loops compare plain ints.
struct Genes {
  int chem[3] = {-1, -1, -1};
  int diet[3] = {-1, -1, -1};
};

Genes genesOf(const GeneArray* g) {
  Genes out;
  // Index 15 is the highest gene read below, hence the minimum of 16. A null or shorter genome
  // leaves all six entries at -1, which is why feedsOn and matesWith need to test just the first
  // entry.
  if (!g || g->size() < 16) return out;
  for (int k = 0; k < 3; ++k) {
    out.chem[k] = (*g)[static_cast<std::size_t>(10 + k)];
    out.diet[k] = (*g)[static_cast<std::size_t>(13 + k)];
  }
  return out;
}

const GeneArray* genomeOf(const GajoCitizen& c) {
  // The pointer is borrowed from the DNA object and is null when the character has no blueprint or
  // the blueprint has no genes; genesOf accepts that null.
  const DNA* d = c.blueprint.get();
  return d ? d->dna.get() : nullptr;
}

// Own diet genes against the other's chemistry genes; a missing genome matches nothing.
bool feedsOn(const Genes& own, const Genes& other) {
  if (own.diet[0] < 0 || other.chem[0] < 0) return false;
  // Genes are compared position by position and one hit is enough: diet {1, 2, 3} feeds on
  // chemistry {3, 2, 1} through the middle pair, but not on {3, 1, 2}.
  return own.diet[0] == other.chem[0] || own.diet[1] == other.chem[1] || own.diet[2] == other.chem[2];
}

// At least two of the three diet genes equal.
bool matesWith(const Genes& own, const Genes& other) {
  if (own.diet[0] < 0 || other.diet[0] < 0) return false;
  // Each comparison adds 0 or 1, so diets {1, 2, 3} and {1, 5, 3} give 2 and match, while {1, 2,
  // 3} and {1, 5, 6} give 1 and do not.
  const int same =
      (own.diet[0] == other.diet[0]) + (own.diet[1] == other.diet[1]) + (own.diet[2] == other.diet[2]);
  return same >= 2;
}

const char* stateName(State s) {
  switch (s) {
    case State::INITIALIZE: return "INITIALIZE";
    case State::VIVO: return "VIVO";
    case State::MORTO: return "MORTO";
    case State::DECOMPOS: return "DECOMPOS";
    case State::ZOMBIE: return "ZOMBIE";
  }
  return "";
}

// The action name the snapshot shows for a chosen state, or none to keep the old one.
const char* actionName(int s, bool cooperative, float gain) {
  switch (s) {
    case 0: return "Still";
    case 1:
    case 2:
    case 12: return "Move";
    case 3: return "Wander";
    case 4: return "Attempt_Social_Start";
    case 5: return "Attempt_Social_Conhecido";
    case 6: return "Attempt_Social_Desconhecido";
    case 7:
      // For states 7 and 11 the name also depends on how the interaction went. A gain of exactly 1
      // counts as a loss, since the test is strictly greater.
      if (!cooperative) return "Attempt_Social_NCoop";
      return gain > 1.f ? "Attempt_Social_Coop_Win" : "Attempt_Social_Coop_Lose";
    case 8: return "Trade_Begin";
    case 9: return "Trade_Conhecido";
    case 10: return "Trade_Desconhecido";
    case 11:
      if (!cooperative) return "Trade_NCoop";
      return gain > 1.f ? "Trade_Coop_Win" : "Trade_Coop_Lose";
    default: return nullptr;
  }
}

bool isInteracting(const GajoCitizen& c) {
  // A character without behaviour or handler counts as not interacting, so the scan tests for both
  // separately before it accepts such a character as a partner.
  const InteractionHandler* h = c.behavior ? c.behavior->Interacao() : nullptr;
  return h && h->isInteracting;
}

}  // namespace

BehaviorAI::BehaviorAI(engine::Ref<GajoCitizen> owner) : _owner(owner) {
  actions = std::make_unique<Actions>(owner);
  _interacaoHandler = std::make_unique<InteractionHandler>(owner);
  myMarkov = std::make_unique<MarkovGajo>(this);
  psy = std::make_unique<Psychology>();
  GajoCitizen* o = owner.get();
  if (o && o->blueprint.exists()) psy->personality = o->blueprint->getPersonality();
  rewards = std::make_unique<Rewards>(this);
  // Without an owner the record still gets its parts, but no dispatcher and no routine. With one,
  // the state is set to VIVO and the object activated before the routine starts, because the steps
  // of the cycle return at once for an owner in another state.
  if (!o) return;
  Dispatcher* d = o->gameObject().addComponent<Dispatcher>();
  dispatcher = d;
  d->setOwner(owner);
  o->iEstado = State::VIVO;
  o->gameObject().setActive(true);
  dispatcherRoutine = o->startRoutine(d->init());
}

BehaviorAI::~BehaviorAI() = default;

bool BehaviorAI::ownerIsAlive() const {
  const GajoCitizen* o = _owner.get();
  return o && o->iEstado == State::VIVO;
}

void BehaviorAI::processBehavior() {
  GajoCitizen* o = _owner.get();
  if (!o) return;
  const bool alive = o->iEstado == State::VIVO;
  if (alive && myMarkov && rewards) {
    if (Metabolism* m = o->metabolism.get()) {
      // Metabolism runs before the scan and the flags, so hunger and connectedness are judged on
      // this cycle's energy and not on the last one's.
      m->performMetabolicFunctions();
      levelOfResources = m->chemicals[0] + m->chemicals[1] + m->chemicals[2];
    }
    scanNeighbourhood();
    accessesSituation();
    actionPerformed = myMarkov->processMarkovChoice();
    performAction(actionPerformed);
    // The appraisal comes after the action because it reads, through appraisalInputs, the goal
    // distance, link and memory that performAction has just left behind.
    reward = rewards->calculatesAppraisal();
    rewards->determinesBonusReward(actionPerformed, reward);
    lastActionPerformed = actionPerformed;
    // A reward of 10 or more is brought down to 9, so the chain receives 0.9 and never a value of
    // 1 or above; 9.5 passes as 0.95. Nothing is raised at the lower end, so a negative reward
    // reaches the chain as a negative number.
    if (reward >= 10.f) reward = 9.f;
    myMarkov->updatesChain(reward / 10.f);
    emotionalUpdate();
  }
  // Taken outside the block above, so the snapshot also follows the position and state of an owner
  // that is no longer VIVO.
  registaMemoria();
  // Cleared after the snapshot, because actionName needs this cycle's gain to tell a win from a
  // loss. Cleared any earlier, each cooperative interaction would be shown as a loss.
  if (alive && _interacaoHandler) _interacaoHandler->Memoria.ganhoTradingOrSocializing = 0.f;
}

void BehaviorAI::scanNeighbourhood() {
  GajoCitizen* o = _owner.get();
  if (!o || o->iEstado != State::VIVO) return;

  closestPrey.reset();
  closestMate.reset();
  closestProdutor.reset();
  distanceToClosestPrey = distanceToClosestMate = distanceToClosestProdutor = kFar;
  o->bNumNeighbours = 0;
  o->bInteractingNeighbours = 0;

  const engine::Vec3 here = o->transform().position();
  const Genes own = genesOf(genomeOf(*o));

  for (const engine::Ref<GajoWorker>& entry : CitizenFactory::listaProdutores) {
    const GajoWorker* w = entry.get();
    if (!w) continue;
    const float d = engine::distance(here, w->transform().position());
    // The distance is tested first so that genes are read for a nearer producer alone. The strict
    // comparison leaves an equal distance with the earlier entry of the list.
    if (d < distanceToClosestProdutor && feedsOn(own, genesOf(w->dna().get()))) {
      closestProdutor = entry;
      distanceToClosestProdutor = d;
    }
  }

  const float interactingReach = o->hitDistance + 1.f;
  const float personalSpace = o->proxemia;
  GajoCitizen* prey = nullptr;
  GajoCitizen* mate = nullptr;
  // The index hands out entries nearest first rather than in registry order,
  // so an equal distance goes to the earlier registry entry explicitly.
  int preyAt = -1, mateAt = -1;
  const auto nearer = [](float d, int at, float best, int bestAt) {
    return d < best || (d == best && at < bestAt);
  };
  // A candidate farther than both partners found so far and than both
  // counting radii changes nothing: turned down on its position alone,
  // before its citizen is read. (A NaN distance is kept, as it always was.)
  const float countedWithin = std::max(interactingReach, personalSpace);
  // Example: with prey at 4, mate at 6 and a counting radius of 3, a candidate at 5 is kept
  // because it may replace the mate, and one at 7 is dropped. An equal distance is kept for the
  // tie rule in nearer. While either partner is still unfound its best is kFar, so practically
  // nobody is dropped.
  const auto mayCount = [&](const engine::Vec3& p) {
    const float d = engine::distance(here, p);
    return !(d > distanceToClosestPrey && d > distanceToClosestMate && d >= countedWithin);
  };
  const auto consider = [&](int at, GajoCitizen& c, float d) {
    // The owner is recognised by id, and characters that are not VIVO are neither partners nor
    // neighbours.
    if (c.id == o->id || c.iEstado != State::VIVO) return;
    const bool preyNearer = nearer(d, at, distanceToClosestPrey, preyAt);
    const bool mateNearer = nearer(d, at, distanceToClosestMate, mateAt);
    // Genes and links are looked at only for a candidate nearer than the best so far.
    if ((preyNearer || mateNearer) && c.behavior && c.behavior->Interacao() && !isInteracting(c)) {
      const Genes other = genesOf(genomeOf(c));
      if (preyNearer && feedsOn(own, other)) {
        prey = &c;
        distanceToClosestPrey = d;
        preyAt = at;
      }
      if (mateNearer && matesWith(own, other)) {
        mate = &c;
        distanceToClosestMate = d;
        mateAt = at;
      }
    }
    // Counted whatever the genes or links say: a character busy interacting cannot be chosen as a
    // partner, yet it still adds to both neighbour counts.
    if (d < interactingReach) ++o->bInteractingNeighbours;
    if (d < personalSpace) ++o->bNumNeighbours;
  };
  // The candidates of a ring are gathered and their citizens fetched from
  // memory all at once, then weighed in the order they came. The outcome is
  // the same: a candidate let through by a best that has since improved
  // changes nothing when weighed.
  struct Candidate {
    int at;
    GajoCitizen* c;
    float d;
  };
  // Kept between scans so that its memory is reused, since clear leaves the capacity in place. The
  // raw citizen pointers in it are meant for the current scan and are dropped as soon as a ring is
  // weighed.
  thread_local std::vector<Candidate> ring;
  ring.clear();
  const auto weighRing = [&] {
    for (const Candidate& k : ring) consider(k.at, *k.c, k.d);
    ring.clear();
  };
  NeighbourIndex& index = NeighbourIndex::instance();
  index.visitRegistryOutwards(
      here, mayCount,
      [&](int at, GajoCitizen& c, const engine::Vec3& p) {
        __builtin_prefetch(&c.id);
        __builtin_prefetch(&c.iEstado);
        ring.push_back({at, &c, engine::distance(here, p)});
      },
      [&](float beyond) {
        // The ring is weighed before the answer is given, so the comparisons use the best
        // distances this ring has produced. The partner tests use <= because a candidate at an
        // equal distance can still win by its earlier registry place; the counting tests use <
        // like the counts themselves.
        weighRing();
        return beyond < interactingReach || beyond < personalSpace || beyond <= distanceToClosestPrey ||
               beyond <= distanceToClosestMate;
      });
  // Weighs candidates gathered after the last ring callback, if there are any; on an empty ring it
  // does nothing.
  weighRing();
  closestPrey = prey;
  closestMate = mate;
  if (!prey && !mate) return;

  // Crowding: a partner with more than five characters around it is left for
  // the last other matching character outside that circle.
  const Navigation* nav = o->walker.exists() ? o->walker->Navigation() : nullptr;
  const engine::NavMeshAgent* agent = nav ? nav->agent() : nullptr;
  // The circle is five agent radii wide: a radius of 0.5 gives 2.5. Without a walker or agent it
  // is 0, no distance is below that, crowdAround returns 0 and the partners found above stand.
  const float r = 5.f * (agent ? agent->radius() : 0.f);
  const int gajosLayer = engine::Layers::nameToLayer("Gajos");
  const auto crowdAround = [&](const engine::Vec3& at) {
    int n = 0;
    // The distance first: it needs no look at the character itself.
    index.visitActiveNear(
        at, r, [&](const engine::Vec3& p) { return engine::distance(p, at) < r; },
        [&](Gajo& g, const engine::Vec3&) {
          // Neither the partner in the middle nor the owner is left out of this count, which
          // matters when kCrowdedAbove is changed.
          if (g.gameObject().layer() == gajosLayer) ++n;
        });
    return n;
  };
  // The last character of the list that matches outside the circle: walking
  // the list from its end, the first one.
  const auto lastOutside = [&](const engine::Vec3& at, auto matches) -> GajoCitizen* {
    const std::vector<Gajo*>& all = Gajo::activeGajos();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      Gajo* g = *it;
      if (!g || g->gameObject().layer() != gajosLayer) continue;
      if (engine::distance(g->transform().position(), at) < r) continue;
      // The owner is never its own alternative.
      auto* c = dynamic_cast<GajoCitizen*>(g);
      if (c && c != o && matches(genesOf(genomeOf(*c)))) return c;
    }
    return nullptr;
  };
  if (mate) {
    const engine::Vec3 matePos = mate->transform().position();
    if (crowdAround(matePos) > kCrowdedAbove)
      closestMate = lastOutside(matePos, [&](const Genes& other) { return matesWith(own, other); });
  }
  if (prey) {
    const engine::Vec3 preyPos = prey->transform().position();
    if (crowdAround(preyPos) > kCrowdedAbove)
      closestPrey = lastOutside(preyPos, [&](const Genes& other) { return feedsOn(own, other); });
  }
}

void BehaviorAI::accessesSituation() {
  const GajoCitizen* o = _owner.get();
  if (!o || o->iEstado != State::VIVO) return;
  // The flags are built anew in each call, because the code below mostly sets them to true and
  // would otherwise leave those of the last cycle standing.
  bFome = bHeat = bPertoProdutor = bProdutorExists = bPertoPrey = bPreyExists = false;
  bPertoMate = bMateExists = bConhecido = bDesconhecido = bInteract = bNInteract = false;

  if (const Metabolism* m = o->metabolism.get()) {
    bFome = m->energy < m->gajoFomeEnergyThereshold;
    bHeat = m->connectedness < m->connectednessLevelForSuccessThreshold;
  }
  const InteractionHandler* h = _interacaoHandler.get();
  // Without a handler the reach is 0, and since nearness needs a distance strictly below it,
  // neither producer nor prey can then count as near.
  const float reach = h ? h->interactingDistance_max : 0.f;

  if (Global::hasProdutores && closestProdutor.exists()) {
    bProdutorExists = true;
    if (distanceToClosestProdutor < reach) bPertoProdutor = bConhecido = bNInteract = true;
  }

  const auto remembered = [h](const GajoCitizen& c) {
    if (!h) return false;
    const auto& partners = h->Memoria.listOfInteractionPartners;
    return std::any_of(partners.begin(), partners.end(),
                       [&c](const IndividualRelatioship& r) { return r.id == c.id; });
  };
  const auto sense = [&](const engine::Ref<GajoCitizen>& partner, float d, float within, bool& perto,
                         bool& exists) {
    const GajoCitizen* c = partner.get();
    if (!c) return;
    exists = true;
    // Written as a negated "less than" so that a NaN distance also counts as not near.
    if (!(d < within)) return;
    perto = true;
    const bool known = remembered(*c);
    // Both flags are overwritten by whoever is sensed last, so the order of the two calls below
    // matters: a near mate overrides a near prey, and either overrides the bConhecido set by a
    // near producer. With an unknown prey in reach beside a producer, bConhecido ends false and
    // bDesconhecido true.
    bConhecido = known;
    bDesconhecido = !known;
  };
  sense(closestPrey, distanceToClosestPrey, reach, bPertoPrey, bPreyExists);
  sense(closestMate, distanceToClosestMate, o->reproductiveDistance, bPertoMate, bMateExists);

  // This runs before the cycle's choice, so it is the state the chain stands in beforehand: the
  // two social and the two trade states with a known or unknown partner count as interacting.
  const int current = myMarkov ? myMarkov->currentState : 0;
  if (current == 5 || current == 6 || current == 9 || current == 10)
    bInteract = true;
  else
    bNInteract = true;
}

// Sends the character wandering (state 3) from the third turn in a row with the same partner. The
// first turn sets the counter to 0, the second raises it to 1 and passes, the third makes it 2 and
// returns 3, as do later ones until another id comes. Mates and prey share the counter. The
// partner must exist, which both callers check.
int BehaviorAI::limitRepeats(int s, const engine::Ref<GajoCitizen>& partner) {
  const int id = partner->id;
  if (id == previousPartnerID) {
    if (++qtInteractionsWithThisPartner > 1) return 3;
  } else {
    qtInteractionsWithThisPartner = 0;
    previousPartnerID = id;
  }
  return s;
}

void BehaviorAI::closeInteraction() {
  if (InteractionHandler* h = _interacaoHandler.get()) {
    // The link to the partner itself is left in place; state 0 is the one that clears it,
    // separately.
    h->isInteracting = false;
    h->Memoria.totalInteracoesComEsteGajo = 0;
    h->Memoria.totalCooperativeActionComEsteGajo = 0;
  }
}

void BehaviorAI::engage(InteractionAnimations::MyState animationState) {
  if (InteractionAnimations* a = actions ? actions->myanimations.get() : nullptr) {
    a->interactionState = animationState;
    a->anima();
  }
  distanciaObjectivo = 0.f;
  // While this is set, other characters' scans do not pick the owner as a partner, and the
  // walker's stuck check leaves it standing.
  if (InteractionHandler* h = _interacaoHandler.get()) h->isInteracting = true;
}

void BehaviorAI::logMissingPartner(const char* text) {
  const GajoCitizen* o = _owner.get();
  engine::Debug::error(std::string(text) + stateName(o ? o->iEstado : State::INITIALIZE));
}

void BehaviorAI::performAction(int s) {
  GajoCitizen* o = _owner.get();
  InteractionHandler* h = _interacaoHandler.get();
  Actions* act = actions.get();
  InteractionAnimations* anim = act ? act->myanimations.get() : nullptr;
  if (!o || !h || !act) return;
  const auto show = [anim](AnimState st) {
    if (anim) {
      anim->interactionState = st;
      anim->anima();
    }
  };
  MemoryOfRelationships& mem = h->Memoria;

  if (anim) anim->interactionState = AnimState::REPOUSO;
  // The change stays in the local s: actionPerformed keeps the state the chain chose, and the
  // bonus reward and snapshot go by that one even when the character wanders instead.
  if (s == 7 && closestMate.exists()) s = limitRepeats(s, closestMate);
  if ((s == 10 || s == 11) && closestPrey.exists()) s = limitRepeats(s, closestPrey);
  if (o->iEstado != State::VIVO) return;
  // Reset before the switch because several states pass valueRet to setInteractionPartner before
  // anything has been earned; there it is 0.
  valueRet = 0.f;

  // Strictly nearer: with a producer at 3 and prey at 5 the producer is taken, at equal distances
  // the prey.
  const bool producerNearer = Global::hasProdutores && distanceToClosestProdutor < distanceToClosestPrey;
  switch (s) {
    case 0:
      // This has to run before the partner is cleared and before closeInteraction, because it
      // needs both the link and isInteracting to decide whether to stop the interaction. States 1
      // and 2 keep the same order.
      seEstaEmInteracaoFinalizaPoruqeEstaLonge();
      show(AnimState::REPOUSO);
      distanciaObjectivo = 100.f;
      h->interactingPartner(nullptr);
      mem.isCooperativeInteractionC = false;
      mem.typeOfInteraction = Relationship::VOID;
      closeInteraction();
      break;
    case 1:
      seEstaEmInteracaoFinalizaPoruqeEstaLonge();
      if (closestMate.exists()) {
        act->move(closestMate);
        valueRet = 0.f;
      } else {
        engine::Debug::error(std::string("Move MATE mas sem closestMate ") + stateName(o->iEstado) +
                             "please increase the size of the population?");
      }
      distanciaObjectivo = distanceToClosestMate;
      closeInteraction();
      break;
    case 2:
      seEstaEmInteracaoFinalizaPoruqeEstaLonge();
      if (producerNearer && closestProdutor.exists()) {
        act->makeMovement(closestProdutor->transform().position());
        valueRet = 0.f;
        distanciaObjectivo = distanceToClosestProdutor;
      } else {
        if (closestPrey.exists()) {
          act->move(closestPrey);
          valueRet = 0.f;
        }
        distanciaObjectivo = distanceToClosestPrey;
      }
      closeInteraction();
      break;
    case 4:
      distanciaObjectivo = distanceToClosestMate;
      h->isInteracting = false;
      if (!closestMate.exists()) {
        logMissingPartner("~FOUND MATE mas sem closestMate ");
        seEstaEmInteracaoFinalizaPoruqeEstaLonge();
      }
      break;
    case 5:
    case 6:
      if (closestMate.exists()) {
        h->interactingPartner(closestMate);
        // With false the attempt is a trial that values the partner, and its result is not used
        // here; state 7 makes the real attempt and keeps what it returns in valueRet. States 9 and
        // 10 use negoceia in the same way.
        act->attemptMate(closestMate, false);
        mem.setInteractionPartner(closestMate->id, valueRet, Relationship::SOCIAL);
        engage(s == 5 ? AnimState::CONHECIDO : AnimState::DESCONHECIDO);
      } else {
        logMissingPartner(s == 5 ? "CONHECIDO mas sem closestMate " : "DESCONHECIDO mas sem closestMate ");
        seEstaEmInteracaoFinalizaPoruqeEstaLonge();
      }
      break;
    case 7:
      if (closestMate.exists()) {
        mem.setInteractionPartner(closestMate->id, valueRet, Relationship::SOCIAL);
        valueRet = act->attemptMate(closestMate, true);
        engage(AnimState::ATTEMPTMATE);
      }
      break;
    case 8:
      distanciaObjectivo = Global::hasProdutores ? std::min(distanceToClosestProdutor, distanceToClosestPrey)
                                                 : distanceToClosestPrey;
      h->isInteracting = false;
      break;
    case 9:
    case 10:
      if (closestPrey.exists()) {
        h->interactingPartner(closestPrey);
        act->negoceia(closestPrey, false);
        if (s == 9) mem.setInteractionPartner(closestPrey->id, valueRet, Relationship::TRADE);
        engage(s == 9 ? AnimState::PREYCONHECIDA : AnimState::PREYDESCONHECIDA);
      } else {
        logMissingPartner(s == 9 ? "Conhecido Prey Prey mas sem closestPrey"
                                 : "DesConhecido Prey mas sem closestPrey");
        seEstaEmInteracaoFinalizaPoruqeEstaLonge();
      }
      break;
    case 11: {
      if (closestPrey.exists()) {
        h->interactingPartner(closestPrey);
        mem.setInteractionPartner(closestPrey->id, valueRet, Relationship::TRADE);
      }
      bool attacked = true;
      if (producerNearer && closestProdutor.exists()) {
        if (anim) anim->interactionState = AnimState::ATACAPRODUTOR;
        valueRet = act->ataca(closestProdutor);
      } else if (closestPrey.exists()) {
        valueRet = act->ataca(closestPrey);
        if (anim) anim->interactionState = AnimState::ATACA;
      } else {
        attacked = false;
      }
      // After an attack the goal counts as reached, with distance 0 and the interaction open. With
      // nobody to attack the character rests at distance 100, as in state 0.
      if (attacked) {
        show(anim ? anim->interactionState : AnimState::ATACA);
        distanciaObjectivo = 0.f;
        h->isInteracting = true;
      } else {
        show(AnimState::REPOUSO);
        distanciaObjectivo = 100.f;
      }
      break;
    }
    default: {  // 3, 12 and any other value: wander
      WalkerAI* w = o->walker.get();
      const engine::Vec3 goal = w ? w->preferedPosition : engine::Vec3(0.f);
      if (w) w->setTarget(goal);
      h->isInteracting = false;
      if (engine::distance(o->transform().position(), goal) <= 0.01f) show(AnimState::REPOUSO);
      seEstaEmInteracaoFinalizaPoruqeEstaLonge();
      act->wander();
      valueRet = -0.01f;
      // The target is read back from the agent after wander, so makeMovement gets the destination
      // held at that moment, which need not be the goal set above.
      if (w) act->makeMovement(w->target());
      distanciaObjectivo = 100.f;
      closeInteraction();
      break;
    }
  }
}

void BehaviorAI::seEstaEmInteracaoFinalizaPoruqeEstaLonge() {
  const GajoCitizen* o = _owner.get();
  InteractionHandler* h = _interacaoHandler.get();
  if (!o || !h || !h->isInteracting) return;
  const GajoCitizen* partner = h->interactingPartner().get();
  // With the partner gone there is no distance to measure, so the interaction is left as it is. A
  // partner at exactly the maximum distance is still close enough.
  if (!partner) return;
  if (engine::distance(o->transform().position(), partner->transform().position()) >
      h->interactingDistance_max)
    h->stop();
}

void BehaviorAI::emotionalUpdate() {
  if (!ownerIsAlive() || !psy || !rewards) return;
  // The Crowd:: prefix is needed: inside the class the plain name finds this method, which hides
  // the free function.
  const engine::Vec3 e = Crowd::emotionalUpdate(*psy, *rewards);
  x = e.x;
  y = e.y;
  z = 0.f;
  ++time;
}

// Parts that are missing, for example after die, leave their fields at the last recorded values.
// The neutral form still records body, mood and metabolism, but sets the interaction counts to 0
// and the action to state 1, whose name in actionName is also "Move".
void BehaviorAI::fillSnapshot(bool neutral) {
  const GajoCitizen* o = _owner.get();
  if (!o) return;
  Snapshot& s = snapshot;
  s.position = o->transform().position();
  s.iEstado = o->iEstado;
  if (psy) {
    s.mood = psy->mood;
    s.emotion = psy->emotion;
    s.personality = psy->personality;
  }
  const MemoryOfRelationships* mem = _interacaoHandler ? &_interacaoHandler->Memoria : nullptr;
  if (mem) s.duracaoMediaInteracoes = mem->duracaoMediaInteracoes;
  if (const Metabolism* m = o->metabolism.get()) {
    s.energy = m->energy;
    s.connectedness = m->connectedness;
    s.chemicals = {m->chemicals[0], m->chemicals[1], m->chemicals[2]};
  }
  if (const DNA* d = o->blueprint.get()) {
    s.blueprint = d->dna;
    s.energyTolerance = static_cast<float>(d->getEnergyTolerance());
  }
  if (neutral) {
    s.action = "Move";
    s.numeroInteracoes = s.totalInteractionsN = s.totalCooperativeInteractionsW = 0;
    s.typeOfInteraction = Relationship::VOID;
    s.actionPerformed = 1;
    return;
  }
  if (mem) {
    s.numeroInteracoes = mem->numeroInteracoes;
    s.totalCooperativeInteractionsW = mem->totalCooperativeInteractionsW;
    s.totalInteractionsN = mem->totalInteractionsN;
    s.typeOfInteraction = mem->typeOfInteraction;
  }
  s.actionPerformed = actionPerformed;
  if (o->iEstado != State::VIVO) {
    s.action = "Move";
  } else if (const char* name = actionName(actionPerformed, mem && mem->isCooperativeInteractionC,
                                           mem ? mem->ganhoTradingOrSocializing : 0.f)) {
    s.action = name;
  }
}

void BehaviorAI::registaMemoria() { fillSnapshot(false); }

void BehaviorAI::cleanMemoria() { fillSnapshot(true); }

void BehaviorAI::restart() {
  GajoCitizen* o = _owner.get();
  // The running routine is stopped before another is started; otherwise two would drive the same
  // dispatcher. Emptying the partner list makes everyone unknown again to accessesSituation.
  if (o) o->stopRoutine(dispatcherRoutine);
  if (_interacaoHandler) _interacaoHandler->Memoria.listOfInteractionPartners.clear();
  if (o && dispatcher.exists()) dispatcherRoutine = o->startRoutine(dispatcher->init());
}

// Psychology, chain and rewards get their own die call before they are freed. Once the chain and
// rewards are null, processBehavior skips the decision cycle but still takes the snapshot. The
// actions object is told to die yet stays allocated; performAction returns early anyway because
// the handler is gone.
void BehaviorAI::die() {
  closestPrey.reset();
  closestMate.reset();
  _interacaoHandler.reset();
  if (psy) psy->die();
  if (myMarkov) myMarkov->die();
  if (rewards) rewards->die();
  psy.reset();
  myMarkov.reset();
  rewards.reset();
  if (Dispatcher* d = dispatcher.get()) d->die();
  dispatcher.reset();
  if (actions) actions->die();
}

SensorFlags BehaviorAI::sensorFlags() const {
  SensorFlags f;
  f.bFome = bFome;
  f.bHeat = bHeat;
  f.bPertoProdutor = bPertoProdutor;
  f.bPertoPrey = bPertoPrey;
  f.bPertoMate = bPertoMate;
  f.bConhecido = bConhecido;
  f.bDesconhecido = bDesconhecido;
  f.bInteract = bInteract;
  f.bNInteract = bNInteract;
  // Passed on as it stands: accessesSituation neither clears nor sets this flag, unlike the ones
  // above.
  f.bEmergency = bEmergency;
  f.hasProdutores = Global::hasProdutores;
  return f;
}

AppraisalInputs BehaviorAI::appraisalInputs() const {
  AppraisalInputs in;
  in.distanciaObjectivo = distanciaObjectivo;
  // The nearness flags date from accessesSituation, before the action, while the distance, link
  // and memory values are those of the moment of the call. A missing handler or metabolism leaves
  // the defaults of AppraisalInputs, such as 0 and VOID.
  in.bPertoPrey = bPertoPrey;
  in.bPertoMate = bPertoMate;
  if (const InteractionHandler* h = _interacaoHandler.get()) {
    in.isInteracting = h->isInteracting;
    in.interactingPartner = h->interactingPartner();
    in.hasPartner = in.interactingPartner.exists();
    in.typeOfInteraction = h->Memoria.typeOfInteraction;
    in.isCooperativeInteractionC = h->Memoria.isCooperativeInteractionC;
    in.ganhoTradingOrSocializing = h->Memoria.ganhoTradingOrSocializing;
  }
  if (const GajoCitizen* o = _owner.get()) {
    if (const Metabolism* m = o->metabolism.get()) {
      in.energy = m->energy;
      in.gajoFomeEnergyThereshold = m->gajoFomeEnergyThereshold;
      in.connectedness = m->connectedness;
      in.connectednessLevelForSuccessThreshold = m->connectednessLevelForSuccessThreshold;
    }
  }
  return in;
}

}  // namespace Crowd
