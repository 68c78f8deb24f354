/*
 * Gives a base controller's states other clip figures without touching its graph. Overrides are
 * kept by slot name, and the constructor and each accepted set end in rebuild, which works out
 * every state's length and looping again from the base table plus the overrides. Because nothing
 * is patched incrementally, removing an override brings the base figures back.
 */
#include "platform/animation/animator_override_controller.h"

#include <algorithm>

#include "platform/log/log.h"

namespace engine {

AnimatorOverrideController::AnimatorOverrideController(std::shared_ptr<const RuntimeAnimatorController> base)
    : base_(std::move(base)) {
  if (base_) {
    // A bare pointer: base_ has to stay held for as long as definition_ is used.
    definition_ = &base_->definition();
    name_ = base_->name() + " (override)";
  }
  rebuild();
}

std::vector<std::string> AnimatorOverrideController::slots() const {
  std::vector<std::string> out;
  if (!definition_) return out;
  for (const auto& l : definition_->layers())
    for (const auto& s : l.states)
      if (!s.clip.empty() && std::find(out.begin(), out.end(), s.clip) == out.end()) out.push_back(s.clip);
  return out;
}

bool AnimatorOverrideController::hasSlot(std::string_view slot) const {
  if (!definition_ || slot.empty()) return false;
  for (const auto& l : definition_->layers())
    for (const auto& s : l.states)
      if (s.clip == slot) return true;
  return false;
}

void AnimatorOverrideController::set(std::string_view slot, std::optional<AnimationClip> clip) {
  if (!hasSlot(slot)) {
    Debug::warning("override controller \"" + name_ + "\": no state plays the clip slot \"" +
                   std::string(slot) + "\"");
    return;
  }
  if (!clip) {
    if (auto it = overrides_.find(slot); it != overrides_.end()) overrides_.erase(it);
  } else if (!(clip->length > 0.f)) {
    // Being a negated comparison, the test sends a NaN length here too. An earlier override of the
    // slot stays in force.
    Debug::warning("override controller \"" + name_ + "\": clip \"" + clip->name + "\" for slot \"" +
                   std::string(slot) + "\" has no positive length; the slot keeps its clip");
    return;
  } else {
    overrides_.insert_or_assign(std::string(slot), std::move(*clip));
  }
  rebuild();
}

std::optional<AnimationClip> AnimatorOverrideController::get(std::string_view slot) const {
  if (auto it = overrides_.find(slot); it != overrides_.end()) return it->second;
  return std::nullopt;
}

void AnimatorOverrideController::rebuild() {
  if (!base_) return;
  // In place, so animators playing this controller keep a valid table.
  const auto& baseClips = base_->stateClips();
  stateClips_.resize(baseClips.size());
  for (const auto& l : definition_->layers()) {
    for (const auto& s : l.states) {
      // globalIndex numbers states across layers, so it picks the same state in both tables. Two
      // states sharing the slot "state1" both take its override.
      StateClip c = baseClips[static_cast<std::size_t>(s.globalIndex)];
      if (auto it = overrides_.find(s.clip); !s.clip.empty() && it != overrides_.end())
        c = StateClip{it->second.length, it->second.loop};
      stateClips_[static_cast<std::size_t>(s.globalIndex)] = c;
    }
  }
}

}  // namespace engine
