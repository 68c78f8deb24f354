/*
 * Moves values from a start to an end over time by feeding an eased fraction to a stored callback
 * each frame. New tweens wait in added_ and join tweens_ at the start of the next frameStep, so
 * tweens_ does not grow while it is walked. A handle holds only an id and looks its tween up in
 * both lists on each call. Killing or finishing just sets a flag, and entries are erased before
 * and after the walk, which keeps references valid during callbacks.
 */
#include "platform/tween/tweens.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/loop/time.h"

namespace engine {

float ease(Ease e, float t) {
  // NaN or an infinity counts as finished, so a bad fraction lands on the end value.
  t = std::isfinite(t) ? std::clamp(t, 0.f, 1.f) : 1.f;
  switch (e) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1.f - (1.f - t) * (1.f - t);
    case Ease::InOutQuad: return t < 0.5f ? 2.f * t * t : 1.f - 2.f * (1.f - t) * (1.f - t);
    case Ease::OutCubic: {
      const float u = 1.f - t;
      return 1.f - u * u * u;
    }
    case Ease::OutBack: {
      constexpr float c1 = 1.70158f, c3 = c1 + 1.f;
      const float u = t - 1.f;
      // Passes 1 before settling: t = 0.5 gives about 1.088, so setters must accept values beyond
      // the end value.
      return 1.f + c3 * u * u * u + c1 * u * u;
    }
    case Ease::OutBounce: {
      // n is d squared, so neighbouring arcs meet at exactly 1: the first reaches it at t = 1 / d.
      constexpr float n = 7.5625f, d = 2.75f;
      if (t < 1.f / d) return n * t * t;
      if (t < 2.f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
      }
      if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
      }
      t -= 2.625f / d;
      return n * t * t + 0.984375f;
    }
    case Ease::OutElastic: {
      if (t <= 0.f) return 0.f;
      // The formula gives about 1.0005 at t = 1, so the end is returned exactly.
      if (t >= 1.f) return 1.f;
      constexpr float c4 = 2.f * std::numbers::pi_v<float> / 3.f;
      return std::pow(2.f, -10.f * t) * std::sin((t * 10.f - 0.75f) * c4) + 1.f;
    }
  }
  return t;
}

TweenHandle& TweenHandle::onComplete(std::function<void()> fn) {
  if (owner_)
    if (auto* t = owner_->find(id_)) t->done = std::move(fn);
  return *this;
}

TweenHandle& TweenHandle::ignoreTimeScale(bool ignore) {
  if (owner_)
    if (auto* t = owner_->find(id_)) t->unscaled = ignore;
  return *this;
}

void TweenHandle::kill() {
  if (owner_)
    if (auto* t = owner_->find(id_)) t->killed = true;
}

bool TweenHandle::isRunning() const {
  if (!owner_) return false;
  const auto* t = owner_->find(id_);
  return t && !t->killed;
}

Tweens::Tween* Tweens::find(std::uint64_t id) {
  for (auto* list : {&tweens_, &added_})
    for (auto& t : *list)
      if (t.id == id) return &t;
  return nullptr;
}

TweenHandle Tweens::add(Object* target, std::function<void(float)> apply, float seconds, Ease e) {
  // hasTarget is stored apart from the reference, because a destroyed target must end the tween
  // while a missing one must not.
  Tween t{nextId_++, Ref<Object>(target), target != nullptr, std::move(apply),
          std::isfinite(seconds) ? std::max(seconds, 0.f) : 0.f};
  t.ease = e;
  // Started during this frame: it runs from the next frame, so it lasts its full time.
  added_.push_back(std::move(t));
  return TweenHandle(this, added_.back().id);
}

TweenHandle Tweens::scale(GameObject& obj, Vec3 to, float seconds, Ease e) {
  Ref<GameObject> ref(&obj);
  // The start is read now, not on the first step, and scale changes made by others meanwhile are
  // overwritten.
  const Vec3 from = obj.transform().localScale();
  return add(
      &obj,
      [ref, from, to](float k) {
        if (GameObject* g = ref.get()) g->transform().setLocalScale(from + (to - from) * k);
      },
      seconds, e);
}

TweenHandle Tweens::fill(Component& target, std::function<void(float)> set, float from, float to,
                         float seconds, Ease e) {
  return add(
      &target,
      [set = std::move(set), from, to](float k) {
        if (set) set(from + (to - from) * k);
      },
      seconds, e);
}

TweenHandle Tweens::fillTo(std::function<void(float)> set, float from, float to, float seconds, Ease e) {
  return add(
      nullptr,
      [set = std::move(set), from, to](float k) {
        if (set) set(from + (to - from) * k);
      },
      seconds, e);
}

// Matches the exact object given at the start: passing a GameObject leaves tweens tied to its
// components running.
void Tweens::killAll(const Object& target) {
  for (auto* list : {&tweens_, &added_})
    for (auto& t : *list)
      if (t.hasTarget && t.target.get() == &target) t.killed = true;
}

std::size_t Tweens::runningCount() const {
  std::size_t n = 0;
  for (const auto* list : {&tweens_, &added_})
    for (const auto& t : *list) n += t.killed ? 0 : 1;
  return n;
}

void Tweens::frameStep(float dt) {
  std::erase_if(tweens_, [](const Tween& t) { return t.killed; });
  for (auto& t : added_) tweens_.push_back(std::move(t));
  added_.clear();
  // Index loop: a completion call may start tweens (they land in added_) or kill others.
  for (std::size_t i = 0; i < tweens_.size(); ++i) {
    Tween& t = tweens_[i];
    if (t.killed) continue;
    if (t.hasTarget && !t.target.alive()) {
      t.killed = true;  // the target went: the tween ends without a word
      continue;
    }
    t.elapsed += t.unscaled ? Time::unscaledDeltaTime() : dt;
    const bool finished = t.elapsed >= t.seconds;
    // A zero-length tween finishes on its first step, so 0 / 0 is avoided; overshooting the
    // duration still passes exactly 1.
    t.apply(ease(t.ease, finished ? 1.f : t.elapsed / t.seconds));
    if (!finished) continue;
    // Flagged before the completion call, so isRunning() is already false inside it.
    t.killed = true;
    if (auto done = std::move(tweens_[i].done)) done();
  }
  std::erase_if(tweens_, [](const Tween& t) { return t.killed; });
}

}  // namespace engine
