#pragma once
// Statistics of a running crowd, gathered by looking at the citizens once
// per frame (the crowd itself is never changed). A citizen's decision cycle
// is seen as a step of its behaviour record's cycle counter (`time`, one per
// emotional update); at that boundary the chosen state and `whatAmIDoing`
// are counted, and the events below are read from what the cycle left:
//
//   links started  every citizen link adds 1 to `numeroInteracoes` on both
//                  sides, so it is half the sum of their growth (the
//                  appraisal's trial courtships start links too)
//   attacks        a state-11 cycle that acted (goal distance 0) on a citizen:
//                  `whatAmIDoing` is ATACA, ATACA_COOPERA or ATACA_NAOCOOPERA
//   trades         the attacks the attacker won (ATACA_COOPERA): an attack is
//                  a forced trade and only a won one surely moved goods
//                  (states 9 and 10 only value a trade)
//   feedings       a state-11 cycle that acted on a producer instead
//   matings        a state-7 cycle that recorded a social interaction and
//                  whose courtship was accepted (`valueRet` 1: it reproduced)
//
// Why these tests hold: an acting state 11 leaves the goal distance at 0 and
// one that found nobody 100; an attack records a trade first, so the
// appraisal's trial after it only values a trade and leaves `whatAmIDoing`
// alone, while after a feeding (or a mating) a trial courtship may rewrite
// it; a state 7 without a mate records nothing. A citizen that has just
// acted is engaged, so no other citizen picks it as prey or mate in the
// same frame.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "crowd/body/actions.h"
#include "crowd/mind/population_log.h"
#include "crowd/population/gajo_citizen.h"

namespace content {

inline constexpr int kBehaviourStates = 13;
inline constexpr int kActionKinds = 14;  // Actions::TypeOfActionBeingPerformed values

const char* actionName(Crowd::Actions::TypeOfActionBeingPerformed what);
const char* lifeStateName(Crowd::GajoCitizen::GajoState state);

// The crowd as it stands right now.
struct CrowdCensus {
  int citizens = 0;                // existing registry entries
  int alive = 0;                   // VIVO
  int zombies = 0;                 // ZOMBIE
  int dead = 0;                    // MORTO
  double meanEnergy = 0.0;         // over the living; 0 without any
  double meanConnectedness = 0.0;  // over the living
  Crowd::DietIndices diet;         // Shannon index and evenness as the Log computes them
};

CrowdCensus takeCensus();

// What has happened since the observer first saw each citizen.
struct CrowdTotals {
  int citizensSeen = 0;
  std::int64_t decisionCycles = 0;
  std::int64_t rebirths = 0;  // ZOMBIE or MORTO -> VIVO
  std::int64_t deaths = 0;    // VIVO -> ZOMBIE
  std::int64_t linkEnds = 0;  // growth of numeroInteracoes, both sides of a link
  std::int64_t trades = 0;
  std::int64_t attacks = 0;
  std::int64_t matings = 0;
  std::int64_t feedings = 0;
  std::array<std::int64_t, kBehaviourStates> states{};  // cycles per chosen state
  std::int64_t otherStates = 0;                         // cycles whose state was outside 0-12
  std::array<std::int64_t, kActionKinds> actions{};     // whatAmIDoing at cycle boundaries

  std::int64_t linksStarted() const { return linkEnds / 2; }
};

class CrowdObserver {
 public:
  // Call once per frame, after the world's frame.
  void observe();
  const CrowdTotals& totals() const { return totals_; }

 private:
  struct Seen {
    bool present = false;
    Crowd::GajoCitizen::GajoState state = Crowd::GajoCitizen::GajoState::INITIALIZE;
    int cycles = 0;        // BehaviorAI::time
    int links = 0;         // numeroInteracoes
    int interactions = 0;  // totalInteractionsN
  };
  void countCycle(const Crowd::GajoCitizen& c, Seen& seen, int newCycles);

  std::vector<Seen> seen_;  // by registry position: entries never move
  CrowdTotals totals_;
};

// FNV-1a (64-bit) over every existing citizen's id, life state, position
// (millimetres), energy (thousandths) and genome, in registry order.
std::uint64_t worldHash();
std::string hashText(std::uint64_t hash);  // 16 lower-case hex digits

}  // namespace content
