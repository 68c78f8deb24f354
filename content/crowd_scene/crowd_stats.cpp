/*
 * Turns the citizen registry into numbers without changing a citizen. The census and the world
 * hash each walk the registry afresh and keep nothing between calls. The observer instead keeps a
 * record per registry position and compares it with what the citizen shows now, so its totals are
 * built from differences between successive calls. Anything that changes and changes back between
 * two calls goes unnoticed.
 */
#include "content/crowd_scene/crowd_stats.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "crowd/body/interaction_handler.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/mind/metabolism.h"
#include "crowd/population/citizen_factory.h"
#include "platform/core/game_object.h"

namespace content {
namespace {

using Crowd::GajoCitizen;
using State = GajoCitizen::GajoState;
using What = Crowd::Actions::TypeOfActionBeingPerformed;

// Null when the citizen has no behaviour or the behaviour has no handler; otherwise it points into
// the handler, so use it at once and don't keep it.
const Crowd::MemoryOfRelationships* memoryOf(const GajoCitizen& c) {
  const Crowd::InteractionHandler* h = c.behavior ? c.behavior->Interacao() : nullptr;
  return h ? &h->Memoria : nullptr;
}

// The hash depends on the order of the calls and on the bytes as they lie in memory. Feed it
// fixed-width integers, as worldHash does: padding or a type of varying size would alter the
// result.
class Fnv1a {
 public:
  template <class T>
  void add(const T& value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) hash_ = (hash_ ^ b) * 0x100000001b3ull;
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

// Rounds to whole steps so that tiny float differences mostly vanish: 1.2344 with 1000 units gives
// 1234. NaN and the infinities share INT64_MIN, as llround has no defined result for them.
std::int64_t quantised(float v, float unitsPerOne) {
  return std::isfinite(v) ? std::llround(static_cast<double>(v) * unitsPerOne) : INT64_MIN;
}

}  // namespace

// The enum's number is the index, so the names must stay in the enum's order.
const char* actionName(What what) {
  static constexpr const char* kNames[kActionKinds] = {"NEPIA",
                                                       "MOVE",
                                                       "WANDER",
                                                       "ATACA",
                                                       "ATACA_COOPERA",
                                                       "ATACA_COOPERA_WIN",
                                                       "ATACA_COOPERA_LOSE",
                                                       "ATACA_NAOCOOPERA",
                                                       "ATTEMPT_MATE",
                                                       "ATTEMPT_MATE_COOPERA",
                                                       "ATTEMPT_MATE_NAOCOOPERA",
                                                       "REPRODUZ",
                                                       "COME_GAJO",
                                                       "COME_PRODUTOR"};
  const int i = static_cast<int>(what);
  return i >= 0 && i < kActionKinds ? kNames[i] : "?";
}

const char* lifeStateName(State state) {
  switch (state) {
    case State::INITIALIZE: return "INITIALIZE";
    case State::VIVO: return "VIVO";
    case State::MORTO: return "MORTO";
    case State::DECOMPOS: return "DECOMPOS";
    case State::ZOMBIE: return "ZOMBIE";
  }
  return "?";
}

CrowdCensus takeCensus() {
  CrowdCensus census;
  std::vector<Crowd::DietSample> samples;
  samples.reserve(Crowd::CitizenFactory::listaGajos.size());
  for (const auto& entry : Crowd::CitizenFactory::listaGajos) {
    const GajoCitizen* c = entry.get();
    if (!c) continue;
    ++census.citizens;
    const bool alive = c->iEstado == State::VIVO;
    if (alive) {
      ++census.alive;
      if (const Crowd::Metabolism* m = c->metabolism.get()) {
        census.meanEnergy += m->energy;
        census.meanConnectedness += m->connectedness;
      }
    } else if (c->iEstado == State::ZOMBIE) {
      ++census.zombies;
    } else if (c->iEstado == State::MORTO) {
      // INITIALIZE and DECOMPOS add to `citizens` alone, so alive, zombies and dead may sum to
      // less than it.
      ++census.dead;
    }
    const Crowd::DNA* d = c->blueprint.get();
    // The sample borrows the genome, or holds null without one, so the registry must stay as it is
    // until dietIndices has returned.
    samples.push_back({d && d->dna ? d->dna.get() : nullptr, alive});
  }
  if (census.alive > 0) {
    census.meanEnergy /= census.alive;
    census.meanConnectedness /= census.alive;
  }
  census.diet = Crowd::Log::dietIndices(samples);
  return census;
}

void CrowdObserver::observe() {
  const auto& registry = Crowd::CitizenFactory::listaGajos;
  // Grown before the loop because a resize inside it would invalidate the reference `s`.
  if (seen_.size() < registry.size()) seen_.resize(registry.size());
  for (std::size_t k = 0; k < registry.size(); ++k) {
    const GajoCitizen* c = registry[k].get();
    if (!c) continue;  // removed: its history stays counted
    Seen& s = seen_[k];
    const Crowd::BehaviorAI* b = c->behavior.get();
    const Crowd::MemoryOfRelationships* mem = memoryOf(*c);
    // First sight only sets the baseline: a citizen first met with 40 cycles behind it adds none
    // of them to the totals.
    if (!s.present) {
      s.present = true;
      s.state = c->iEstado;
      s.cycles = b ? b->time : 0;
      s.links = mem ? mem->numeroInteracoes : 0;
      s.interactions = mem ? mem->totalInteractionsN : 0;
      ++totals_.citizensSeen;
      continue;
    }
    if (c->iEstado != s.state) {
      // Only steps between two observed states count: ZOMBIE to MORTO adds nothing, and a later
      // MORTO to VIVO is one rebirth.
      const bool wasDown = s.state == State::ZOMBIE || s.state == State::MORTO;
      if (wasDown && c->iEstado == State::VIVO) ++totals_.rebirths;
      if (s.state == State::VIVO && c->iEstado == State::ZOMBIE) ++totals_.deaths;
      s.state = c->iEstado;
    }
    if (b && b->time != s.cycles) {
      // A counter that went back was reset: count from its new value.
      if (b->time > s.cycles) countCycle(*c, s, b->time - s.cycles);
      s.cycles = b->time;
    }
    if (mem) {
      // A drop only lowers the baseline: 5, then 2, then 4 adds 2.
      if (mem->numeroInteracoes > s.links) totals_.linkEnds += mem->numeroInteracoes - s.links;
      s.links = mem->numeroInteracoes;
      // Must come after countCycle, whose mating test compares the new total with the one stored
      // on the previous call.
      s.interactions = mem->totalInteractionsN;
    }
  }
}

// At most one cycle per frame in practice (the shortest wait is 0.09 s); a
// larger step is credited to the state the citizen shows now.
void CrowdObserver::countCycle(const GajoCitizen& c, Seen& seen, int newCycles) {
  // Dereferenced unchecked: the caller gets here only with a behaviour present.
  const Crowd::BehaviorAI& b = *c.behavior;
  totals_.decisionCycles += newCycles;
  if (b.actionPerformed >= 0 && b.actionPerformed < kBehaviourStates)
    totals_.states[static_cast<std::size_t>(b.actionPerformed)] += newCycles;
  else
    totals_.otherStates += newCycles;
  const int what = static_cast<int>(c.whatAmIDoing);
  if (what >= 0 && what < kActionKinds) totals_.actions[static_cast<std::size_t>(what)] += newCycles;

  const bool attack = c.whatAmIDoing == What::ATACA || c.whatAmIDoing == What::ATACA_COOPERA ||
                      c.whatAmIDoing == What::ATACA_NAOCOOPERA;
  // Events count once per call whatever newCycles is: a step of 3 adds 3 to the cycle and state
  // counters but at most 1 to attacks, feedings or matings.
  if (b.actionPerformed == 11 && b.distanciaObjectivo == 0.f) {
    if (attack) {
      ++totals_.attacks;
      if (c.whatAmIDoing == What::ATACA_COOPERA) ++totals_.trades;
    } else {
      ++totals_.feedings;
    }
  } else if (b.actionPerformed == 7 && b.valueRet > 0.f) {
    const Crowd::MemoryOfRelationships* mem = memoryOf(c);
    // A positive valueRet is not enough; an interaction must also have been recorded since the
    // last call.
    if (mem && mem->totalInteractionsN > seen.interactions) ++totals_.matings;
  }
}

std::uint64_t worldHash() {
  Fnv1a h;
  for (const auto& entry : Crowd::CitizenFactory::listaGajos) {
    const GajoCitizen* c = entry.get();
    // Empty entries add nothing, so a removed citizen leaves no trace of its position in the
    // registry.
    if (!c) continue;
    h.add(static_cast<std::int32_t>(c->id));
    h.add(static_cast<std::int32_t>(c->iEstado));
    const engine::Vec3 p = c->transform().position();
    for (float v : {p.x, p.y, p.z}) h.add(quantised(v, 1000.f));
    const Crowd::Metabolism* m = c->metabolism.get();
    // A citizen without a metabolism hashes like one with energy 0.
    h.add(quantised(m ? m->energy : 0.f, 1000.f));
    if (const Crowd::DNA* d = c->blueprint.get(); d && d->dna)
      for (int gene : *d->dna) h.add(static_cast<std::int32_t>(gene));
  }
  return h.value();
}

std::string hashText(std::uint64_t hash) {
  // Sixteen digits and the terminator; leading zeros are kept, so 255 becomes 00000000000000ff.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace content
