/*
 * Scores a citizen's latest action from the state of its behaviour record. calculatesAppraisal
 * weighs the results of mot and urg and adds the carried success, which it takes out of the parent
 * and resets to 0. determinesBonusReward fills that same carried value, so it has to run before
 * the appraisal that is to collect it. Without a parent, as after die, each term is 0.
 */
#include "crowd/mind/rewards.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Crowd {
namespace {

float clampUnit(float v) {
  if (v > 1.f) v = 1.f;
  if (v < 0.f) v = 0.f;
  return v;
}

// 1 with the drive at 0, 0.25 at its threshold, 0.0625 at twice the threshold.
float driveTerm(float level, float threshold) { return std::pow(0.25f, std::max(level, 0.f) / threshold); }

}  // namespace

float Rewards::mot() {
  if (!_parent) return 0.f;
  AppraisalInputs in = _parent->appraisalInputs();
  // Taken before the trial, so the switch below keeps this kind even though the other inputs are
  // read again.
  const TypeRelationship type = in.typeOfInteraction;

  // A social or trade relationship with no gain yet is valued by a trial on
  // the partner, which can change the gain, the cooperation and the drives.
  const bool trial = in.ganhoTradingOrSocializing == 0.f && in.isInteracting && in.hasPartner;
  ActionQueries* actions = _parent->appraisalActions();
  if (trial && actions && type != TypeRelationship::VOID) {
    if (type == TypeRelationship::SOCIAL) actions->attemptMate(in.interactingPartner, false);
    if (type == TypeRelationship::TRADE) actions->negoceia(in.interactingPartner, false);
    in = _parent->appraisalInputs();
  }

  float value = 0.f;
  switch (type) {
    // A goal 4 away gives 0.25; one nearer than 1, or at 0 where the division gives infinity, is
    // clamped to 1.
    case TypeRelationship::VOID: value = 1.f / in.distanciaObjectivo; break;
    case TypeRelationship::SOCIAL:
      value = in.isCooperativeInteractionC && in.connectedness > 0.f ? 1.f : 0.f;
      break;
    case TypeRelationship::TRADE: {
      const float gain = in.ganhoTradingOrSocializing;
      // Zero is tested first to keep it out of the division. A gain of 2 gives 0.85 * 0.5 = 0.425,
      // and a gain between 0 and 1 turns negative and is clamped to 0.
      value = gain == 0.f ? 0.f : 0.85f * (1.f - 1.f / gain);
      break;
    }
  }
  return clampUnit(value);
}

float Rewards::urg() {
  if (!_parent) return 0.f;
  const AppraisalInputs in = _parent->appraisalInputs();
  const float social = driveTerm(in.connectedness, in.connectednessLevelForSuccessThreshold);
  const float hunger = driveTerm(in.energy, in.gajoFomeEnergyThereshold);
  float value = 0.f;
  switch (in.typeOfInteraction) {
    case TypeRelationship::VOID: value = social + hunger; break;
    // Doubling one drive keeps the scale of the two-drive sum: at its threshold it gives 0.5, at
    // half the threshold already 1.
    case TypeRelationship::SOCIAL: value = 2.f * social; break;
    case TypeRelationship::TRADE: value = 2.f * hunger; break;
  }
  return clampUnit(value);
}

float Rewards::calculatesAppraisal() {
  // mot goes first because its trial can change the drives that urg reads.
  _mot = mot();
  _urg = urg();
  float carried = 0.f;
  if (_parent) carried = std::exchange(_parent->carriedSuccess(), 0.f);
  rTotal = carried + uWeight * _urg + mWeight * _mot;
  return rTotal;
}

void Rewards::determinesBonusReward(int lastActionPerformed, float valueReturned) {
  if (!_parent) return;
  float& carried = _parent->carriedSuccess();
  // Cleared first, so an action that earns nothing leaves no older success behind.
  carried = 0.f;
  const AppraisalInputs in = _parent->appraisalInputs();
  const bool preySought = (lastActionPerformed == 2 || lastActionPerformed == 3) && in.bPertoPrey;
  const bool mateSought = (lastActionPerformed == 1 || lastActionPerformed == 3) && in.bPertoMate;
  // A sought action carries even a zero or negative value; otherwise only a positive one is kept.
  // A value of -1 is carried after action 2 near prey but dropped after action 0.
  if (preySought || mateSought || valueReturned > 0.f) carried = valueReturned;
}

}  // namespace Crowd
