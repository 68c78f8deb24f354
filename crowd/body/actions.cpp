/*
 * Carries out a citizen's chosen behaviour by writing to its walker, navigation, metabolism,
 * animations and interaction handler. Movement funnels through makeMovement, which falls back to
 * wander when given a zero point. Attacks on a citizen are settled by a chemical trade in
 * negoceia, attacks on a producer by feeding from its stock, and courtship by the mate's
 * connectedness. The small helpers at the top tolerate absent parts, so an action still does what
 * it can for a citizen that lacks some of them.
 */
#include "crowd/body/actions.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "crowd/body/interaction_animations.h"
#include "crowd/body/interaction_handler.h"
#include "crowd/body/navigation.h"
#include "crowd/body/walker_ai.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/mind/metabolism.h"
#include "crowd/population/gajo_citizen.h"
#include "crowd/population/gajo_worker.h"
#include "crowd/population/global.h"
#include "platform/animation/animator.h"
#include "platform/core/game_object.h"
#include "platform/nav/nav_mesh_agent.h"

namespace Crowd {
namespace {

using What = Actions::TypeOfActionBeingPerformed;
using AnimState = InteractionAnimations::MyState;

// Only VIVO counts as alive; a ZOMBIE, like a null citizen, does not.
bool isAlive(const GajoCitizen* g) { return g && g->iEstado == GajoCitizen::GajoState::VIVO; }

// Null when the citizen or its walker is absent. ataca also uses this as a condition: prey without
// an animator is not traded with.
engine::Animator* animatorOf(const GajoCitizen* g) {
  const WalkerAI* w = g ? g->walker.get() : nullptr;
  return w ? w->Animacao().get() : nullptr;
}

Navigation* navigationOf(const GajoCitizen* g) {
  const WalkerAI* w = g ? g->walker.get() : nullptr;
  return w ? w->Navigation() : nullptr;
}

InteractionHandler* handlerOf(const GajoCitizen* g) {
  return g && g->behavior ? g->behavior->Interacao() : nullptr;
}
MemoryOfRelationships* memoryOf(const GajoCitizen* g) {
  InteractionHandler* h = handlerOf(g);
  return h ? &h->Memoria : nullptr;
}

// Null once die has released the animations, so another citizen's action can still address this
// one without effect.
InteractionAnimations* animationsOf(const GajoCitizen* g) {
  if (!g || !g->behavior || !g->behavior->actions) return nullptr;
  return g->behavior->actions->myanimations.get();
}

void setAnimation(const GajoCitizen* g, AnimState s) {
  if (InteractionAnimations* a = animationsOf(g)) a->interactionState = s;
}
void anima(const GajoCitizen* g) {
  if (InteractionAnimations* a = animationsOf(g)) a->anima();
}

void setCooperative(const GajoCitizen* g, bool cooperative) {
  if (MemoryOfRelationships* m = memoryOf(g)) m->isCooperativeInteractionC = cooperative;
}
void setInteracting(const GajoCitizen* g, bool interacting) {
  if (InteractionHandler* h = handlerOf(g)) h->isInteracting = interacting;
}

void enableAnimator(const GajoCitizen* g) {
  if (engine::Animator* a = animatorOf(g)) a->setEnabled(true);
}

void setTarget(const GajoCitizen* g, const engine::Vec3& p) {
  if (WalkerAI* w = g ? g->walker.get() : nullptr) w->setTarget(p);
}

void setDispatcherSpeed(const GajoCitizen* g, float seconds) {
  if (g && g->behavior) g->behavior->dispatcherSpeed = seconds;
}

void spendEnergy(const GajoCitizen* g, float amount) {
  if (Metabolism* m = g ? g->metabolism.get() : nullptr) m->energy -= amount;
}

float relaxationOf(const GajoCitizen* g) { return g && g->behavior ? g->behavior->relaxation : 0.f; }

}  // namespace

Actions::Actions(engine::Ref<GajoCitizen> owner)
    : _owner(owner), myanimations(std::make_unique<InteractionAnimations>(owner)) {}

Actions::~Actions() = default;

// Writes through here also reach Global when this citizen is the tracked one. The outcome states
// that ataca and attemptMate assign directly stay on the citizen alone.
void Actions::record(TypeOfActionBeingPerformed what) {
  GajoCitizen* g = _owner.get();
  if (!g) return;
  if (g->id == Global::whoIsBeingTracked)
    Global::whatAmIDoing = static_cast<decltype(Global::whatAmIDoing)>(what);
  g->whatAmIDoing = what;
}

float Actions::move(const engine::Vec3& p) {
  makeMovement(p);
  return 0.f;
}

float Actions::move(engine::Ref<GajoCitizen> citizen) {
  if (const GajoCitizen* c = citizen.get()) makeMovement(c->transform().position());
  return 0.f;
}

float Actions::makeMovement(const engine::Vec3& p) {
  GajoCitizen* g = _owner.get();
  if (!g) return 0.f;
  record(What::MOVE);
  // No target: wander instead, which never hands a zero point back here.
  if (p == engine::Vec3(0.f)) {
    wander();
    return 0.f;
  }
  setTarget(g, p);
  spendEnergy(g, g->priceMovement);
  if (Navigation* nav = navigationOf(g)) {
    // Running needs all three mood limits at once: (-0.6, 0.7, -0.6) runs, (-0.6, 0.7, 0) walks.
    // Without a behaviour or psy the mood is zero, which walks.
    const engine::Vec3 mood = g->behavior && g->behavior->psy ? g->behavior->psy->mood : engine::Vec3(0.f);
    if (mood.x < -0.5f && mood.y > 0.5f && mood.z < -0.5f)
      nav->startRunning();
    else
      nav->startWalking();
  }
  setDispatcherSpeed(g, 1.f);
  return 0.f;
}

float Actions::wander() {
  GajoCitizen* g = _owner.get();
  if (!g) return -0.01f;
  record(What::WANDER);
  WalkerAI* w = g->walker.get();
  Navigation* nav = navigationOf(g);
  if (w) {
    const float raio = nav ? nav->RAIO : 0.f;
    // Moves on to the next goal before the current one is quite reached: with RAIO 0.5, from 7.5
    // away. Without navigation the limit is 0, and the goal is kept.
    if (engine::distance(g->transform().position(), w->preferedPosition) < 15.f * raio) w->getNextGoalPoint();
    // A zero goal point reads as "no target" to makeMovement; try the rest of
    // the tour, and with no usable point stay where it is.
    for (std::size_t k = 0; w->preferedPosition == engine::Vec3(0.f) && k < w->goalPoints.size(); ++k)
      w->getNextGoalPoint();
  }
  // The nonzero test is what stops makeMovement from calling wander again without end.
  // startWalking comes after makeMovement so that it overrides a run chosen from the mood.
  if (w && w->preferedPosition != engine::Vec3(0.f)) {
    w->setTarget(w->preferedPosition);
    makeMovement(w->preferedPosition);
    if (nav) nav->startWalking();
    spendEnergy(g, g->priceMovement);
  }
  // Set last, because makeMovement has just stored a wait of 1.
  setDispatcherSpeed(g, 5.f);
  return -0.01f;
}

// Each side offers what it holds above a quarter of its own hunger threshold. With thresholds of
// 16 the reserve is 4: holdings {10, 2, 2} against {1, 9, 1} let the owner spare 6 of chemical 0
// and the partner 5 of chemical 1. Five units of each change hands, leaving {5, 7, 2} and {6, 4,
// 1}, and the result is 1 - 1/5 = 0.8.
float Actions::negoceia(engine::Ref<GajoCitizen> prey, bool isTradingForReal) {
  std::array<PotencialNegocio, 3> slots{};
  GajoCitizen* g = _owner.get();
  GajoCitizen* p = prey.get();
  if (!g || !p) return 0.f;
  Metabolism* mine = g->metabolism.get();
  Metabolism* theirs = p->metabolism.get();
  if (!mine || !theirs) return 0.f;
  auto& a = mine->chemicals;
  auto& b = theirs->chemicals;
  const float ta = 0.25f * mine->gajoFomeEnergyThereshold;
  const float tb = 0.25f * theirs->gajoFomeEnergyThereshold;

  std::size_t offers = 0;
  for (int i = 0; i < 3; ++i) {
    // A level of -1 on either side rules the chemical out, and a receiver already at 1000 takes no
    // more. The -1 in the third field marks the offer as still unmatched.
    if (a[i] != -1.f && b[i] < 1000.f && a[i] > ta && b[i] != -1.f)
      slots[offers++] = {static_cast<float>(i), a[i] - ta, -1.f, 0.f};
  }
  for (int j = 0; j < 3; ++j) {
    if (!(a[j] != -1.f && a[j] < 1000.f && b[j] != -1.f && b[j] > tb)) continue;
    // Only offer slots carry -1, so the first wanted chemical takes every offer.
    for (PotencialNegocio& s : slots) {
      if (s.index_J != -1.f) continue;
      s.index_J = static_cast<float>(j);
      s.quantidade_J = b[j] - tb;
    }
  }

  float traded = 0.f;
  for (const PotencialNegocio& s : slots) {
    // Stops at an offer that found no counterpart. Unused slots hold zeros, not -1, so they pass
    // this test but move a quantity of 0.
    if (s.index_I == -1.f || s.index_J == -1.f) break;
    // Only whole units move: spare amounts of 5.7 and 8 trade 5.
    const float q = std::trunc(std::min(s.quantidade_I, s.quantidade_J));
    if (isTradingForReal) {
      const auto i = static_cast<std::size_t>(s.index_I);
      const auto j = static_cast<std::size_t>(s.index_J);
      a[j] += q;
      b[i] += q;
      a[i] -= q;
      b[j] -= q;
    }
    traded += q;
  }

  if (MemoryOfRelationships* m = memoryOf(g)) m->ganhoTradingOrSocializing = traded;
  if (MemoryOfRelationships* m = memoryOf(p)) m->ganhoTradingOrSocializing = traded;
  // Totals of 0 and 1 both give 0, which ataca counts as not won; the result nears 1 as the total
  // grows.
  return traded >= 1.f ? 1.f - 1.f / traded : 0.f;
}

// Heads for the prey, then lets a real trade decide the outcome: a positive result is a
// cooperative win for both, anything else a loss for both. The attack price is paid even when the
// prey is missing or dead.
float Actions::ataca(engine::Ref<GajoCitizen> prey) {
  GajoCitizen* g = _owner.get();
  if (!g) return 0.f;
  record(What::ATACA);
  GajoCitizen* p = prey.get();
  if (p) setTarget(g, p->transform().position());

  float result = 0.f;
  if (isAlive(p) && isAlive(g)) {
    if (animatorOf(p)) {
      setInteracting(g, true);
      setInteracting(p, true);
      p->whatAmIDoing = What::ATACA_COOPERA;
      result = negoceia(prey, true);
      const bool won = result > 0.f;
      if (won) {
        setAnimation(g, AnimState::ATACK_YESinitiative_WIN);
        setAnimation(p, AnimState::ATACK_NOinitiative_WIN);
        g->whatAmIDoing = What::ATACA_COOPERA;
        enableAnimator(g);
        // A winner stops where it stands; after a loss the target stays at the prey's position.
        setTarget(g, g->transform().position());
      } else {
        setAnimation(g, AnimState::ATACK_YESinitiative_LOSE);
        setAnimation(p, AnimState::ATACK_NOinitiative_LOSE);
        g->whatAmIDoing = What::ATACA_NAOCOOPERA;
      }
      setCooperative(g, won);
      setCooperative(p, won);
      // Relaxation shortens the value passed to start: 1 gives 7.5, 0 gives 10 and -1 gives 12.5.
      if (InteractionHandler* h = handlerOf(g)) h->start(prey, 10.f + relaxationOf(g) * 10.f * -0.25f);
    }
    anima(g);
    anima(p);
  }
  spendEnergy(g, g->priceAttack);
  return result;
}

float Actions::ataca(engine::Ref<GajoWorker> producer) {
  record(What::COME_PRODUTOR);
  return producer.exists() ? comeProdutor(producer) : 0.f;
}

float Actions::comeProdutor(engine::Ref<GajoWorker> producer) {
  GajoCitizen* g = _owner.get();
  GajoWorker* w = producer.get();
  if (!g || !w) return 0.f;
  anima(g);
  w->startInteraction(_owner);
  if (InteractionHandler* h = handlerOf(g)) h->start(producer, 0.05f);

  float taken = 0.f, before = 0.f, last = 0.f;
  if (Metabolism* m = g->metabolism.get()) {
    // Own chemical k is fed from the producer's stock s.
    constexpr std::array<std::pair<std::size_t, std::size_t>, 3> kFeeds{{{0, 1}, {1, 2}, {2, 0}}};
    auto& stock = w->chemicals();
    for (const auto& [k, s] : kFeeds) {
      // A chemical at -1 is left alone, and so is the stock that would have fed it.
      if (m->chemicals[k] == -1.f) continue;
      const float p = stock[s];
      stock[s] = p > 10.f ? p - 10.f : 0.f;
      const float t = p > 10.f ? p - 10.f : p;
      // Added before the chemical grows, so this totals the levels from before the meal. It can be
      // 0, hence the fixed divisor of 0.01 in the gain below.
      before += m->chemicals[k];
      m->chemicals[k] += t;
      taken += t;
      last = t;
    }
  }
  setDispatcherSpeed(g, 12.f);
  enableAnimator(g);
  if (MemoryOfRelationships* mem = memoryOf(g))
    mem->ganhoTradingOrSocializing = before > 0.f ? last / before : last / 0.01f;
  return taken;
}

// Without the for-real flag the states, animations and link still change; only reproduz and the
// connectedness boosts are held back.
float Actions::attemptMate(engine::Ref<GajoCitizen> closestMate, bool isSocializingForReal) {
  GajoCitizen* g = _owner.get();
  if (!g) return 0.f;
  g->whatAmIDoing = What::ATTEMPT_MATE;
  GajoCitizen* mate = closestMate.get();
  float result = 0.f;
  if (isAlive(mate) && isAlive(g)) {
    mate->whatAmIDoing = What::ATTEMPT_MATE;
    const Metabolism* theirs = mate->metabolism.get();
    // With a threshold of 10 the mate accepts below 20 and refuses from 20 up. A mate without a
    // metabolism refuses.
    const bool accepts =
        theirs && theirs->connectedness < 2.f * theirs->connectednessLevelForSuccessThreshold;
    const bool mateAnimated = animatorOf(mate) != nullptr;
    if (accepts) {
      setAnimation(g, AnimState::MATE_YESinitiative_WIN);
      if (mateAnimated) setAnimation(mate, AnimState::MATE_NOinitiative_WIN);
      g->whatAmIDoing = What::ATTEMPT_MATE_COOPERA;
      mate->whatAmIDoing = What::ATTEMPT_MATE_COOPERA;
      setCooperative(g, true);
      setCooperative(mate, true);
      if (InteractionHandler* h = handlerOf(g)) h->start(closestMate, 5.f + relaxationOf(g) * -10.f * 0.25f);
      setInteracting(g, true);
      setInteracting(mate, true);
      setDispatcherSpeed(g, 2.5f);
      result = 1.f;
      if (isSocializingForReal) {
        // Replaces the owner's ATTEMPT_MATE_COOPERA with REPRODUZ and its wait of 2.5 with 2. The
        // 5 energy is charged to the owner alone.
        reproduz();
        if (Metabolism* m = g->metabolism.get()) m->connectedness += m->boostConnectednessWithEncounters;
        if (Metabolism* m = mate->metabolism.get()) m->connectedness += m->boostConnectednessWithEncounters;
      }
    } else {
      setAnimation(g, AnimState::MATE_YESinitiative_LOSE);
      if (mateAnimated) setAnimation(mate, AnimState::MATE_NOinitiative_LOSE);
      g->whatAmIDoing = What::ATTEMPT_MATE_NAOCOOPERA;
      mate->whatAmIDoing = What::ATTEMPT_MATE_NAOCOOPERA;
      setCooperative(g, false);
      setCooperative(mate, false);
      setInteracting(g, false);
      setInteracting(mate, false);
    }
    setTarget(g, g->transform().position());
    enableAnimator(g);
  }
  // Runs after acceptance and refusal alike, and also when either citizen was not alive.
  if (mate && mate->behavior) mate->behavior->registaMemoria();
  return result;
}

float Actions::reproduz() {
  GajoCitizen* g = _owner.get();
  if (!g) return 0.f;
  record(What::REPRODUZ);
  spendEnergy(g, 5.f);
  setDispatcherSpeed(g, 2.f);
  enableAnimator(g);
  return 0.f;
}

// With the owner cleared, later calls to the actions return early and change nothing.
void Actions::die() {
  _owner.reset();
  myanimations.reset();
}

}  // namespace Crowd
