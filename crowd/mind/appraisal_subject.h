#pragma once
// What the appraisal reads of its behaviour record, the owner's interaction
// link, relationship memory and metabolism. The behaviour record implements
// AppraisalSubject.
#include "crowd/mind/action_queries.h"
#include "crowd/mind/type_relationship.h"
#include "platform/core/handle.h"

namespace Crowd {

class GajoCitizen;

struct AppraisalInputs {
  // behaviour record
  float distanciaObjectivo = 0.f;  // distance to the current goal
  bool bPertoPrey = false;
  bool bPertoMate = false;
  // interaction link
  bool isInteracting = false;
  bool hasPartner = false;  // the partner exists (neither none nor destroyed)
  engine::Ref<GajoCitizen> interactingPartner;
  // relationship memory
  TypeRelationship typeOfInteraction = TypeRelationship::VOID;
  bool isCooperativeInteractionC = false;
  float ganhoTradingOrSocializing = 0.f;
  // metabolism
  float energy = 0.f;
  float gajoFomeEnergyThereshold = 0.f;
  float connectedness = 0.f;
  float connectednessLevelForSuccessThreshold = 0.f;
};

class AppraisalSubject {
 public:
  virtual ~AppraisalSubject() = default;
  // Read afresh at each use: a trial attempt or trade changes the memory and
  // the drives in between.
  virtual AppraisalInputs appraisalInputs() const = 0;
  // The record's `sucessoAccaoAnterior`: success carried to the next appraisal.
  virtual float& carriedSuccess() = 0;
  // The record's action catalogue, or none.
  virtual ActionQueries* appraisalActions() = 0;
};

}  // namespace Crowd
