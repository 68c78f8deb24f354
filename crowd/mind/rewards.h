#pragma once
// Appraisal: turns the outcome of an action into a reward from a motivation
// term, an urgency term and the success carried from the previous cycle.
#include <string>

#include "crowd/mind/appraisal_subject.h"

namespace Crowd {

class Rewards {
 public:
  float _mot = 0.f;  // motivation of the last appraisal, [0, 1]
  float _urg = 0.f;  // urgency of the last appraisal, [0, 1]
  float _dom = 0.f;  // never computed
  float mWeight = 0.25f;
  float uWeight = 0.25f;
  float dWeight = 0.25f;  // weighs nothing
  std::string debugString;
  AppraisalSubject* _parent = nullptr;  // the owning behaviour record; not owned
  float rTotal = 0.f;                   // total of the last appraisal

  explicit Rewards(AppraisalSubject* parent) : _parent(parent) {}

  float calculatesAppraisal();
  float mot();
  float urg();
  void determinesBonusReward(int lastActionPerformed, float valueReturned);
  void die() { _parent = nullptr; }
};

}  // namespace Crowd
