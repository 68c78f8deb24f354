#pragma once
// A citizen's pairwise link with another citizen or a producer, and its
// memory of the partners it has met (counts, cooperations, partner genomes).
#include <cstdint>
#include <vector>

#include "crowd/mind/dna.h"
#include "crowd/mind/type_relationship.h"
#include "platform/core/handle.h"

namespace Crowd {

class GajoCitizen;
class GajoWorker;

// One remembered partner.
class IndividualRelatioship {
 public:
  int id = 0;
  int qtInteractions = 0;
  int qtCooperations = 0;
  // The partner's own gene array (shared, so a later recombination shows
  // here), or an all-zero array of DNA::DNA_LENGHT when none was recorded.
  SharedGenes dna;

  IndividualRelatioship();
};

class MemoryOfRelationships {
 public:
  using TypeRelationship = ::Crowd::TypeRelationship;

  int totalInteractionsN = 0;                 // recorded interactions, all types but VOID
  int totalCooperativeInteractionsW = 0;      // how many of them succeeded
  bool isCooperativeInteractionC = false;     // the current or last interaction
  int totalCooperativeActionComEsteGajo = 0;  // successes with the current partner before the latest
  int totalInteracoesComEsteGajo = 0;         // interactions with the current partner before the latest
  int idInteractionPartner = -1;              // last recorded partner, -1 for none
  float duracaoMediaInteracoes = 0.f;         // running sum of duration / link count
  int numeroInteracoes = 0;                   // citizen links taken part in, either side
  std::vector<IndividualRelatioship> listOfInteractionPartners;  // order of first recording
  TypeRelationship typeOfInteraction = TypeRelationship::VOID;
  float ganhoTradingOrSocializing = 0.f;  // gain of the last trade or feeding; cleared after each cycle

  MemoryOfRelationships() = default;

  // success > 0 counts as cooperative; VOID records nothing.
  void setInteractionPartner(int val, float success, TypeRelationship typeRelationship);
};

class InteractionHandler {
 public:
  enum class InteractionState : std::int32_t {
    NEPIA = 0,
    WANTS_TO_GET_LINK = 1,
    IN_LINK = 2,
    WANTS_TO_BREAK_LINK = 3,
    FINISHED = 4,
  };

  InteractionState interactionState = InteractionState::NEPIA;
  engine::Ref<GajoCitizen> _parent;     // the owning citizen; not owned
  engine::Ref<GajoCitizen> _partner;    // not owned; see interactingPartner
  bool isInteracting = false;           // engaged with a partner or a producer
  float interactingDistance_min = 0.f;  // 1.5 x RAIO: closer than this steps back
  float interactingDistance_max = 0.f;  // 3 x RAIO: farther than this breaks the link
  MemoryOfRelationships Memoria;
  int walkBackAnimation = 0;  // hash of "Base Layer.WalkBack"

  explicit InteractionHandler(engine::Ref<GajoCitizen> parent);

  engine::Ref<GajoCitizen> interactingPartner() const { return _partner; }
  void interactingPartner(engine::Ref<GajoCitizen> partner) { _partner = partner; }

  void start(engine::Ref<GajoCitizen> other, float duracao);
  void start(engine::Ref<GajoWorker> producer, float duracao);
  void stop();
  void breakIfFarAway();
  void stepAwayYourBreathIsTooStinky();
  void resetInteractionAnimationVariables();
};

}  // namespace Crowd
