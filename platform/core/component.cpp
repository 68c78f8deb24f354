/*
 * Connects a component to its game object and to the world's scheduler. Name, tag, transform and
 * world calls forward to gameObject_ and need it to be set. Routine and invoke calls pass the
 * component as owner, and without a game object they do nothing. Starting work is also refused
 * once destruction is pending, while stopping it still works then.
 */
#include "platform/core/component.h"

#include "platform/core/game_object.h"
#include "platform/core/world.h"

namespace engine {

Transform& Component::transform() const { return gameObject_->transform(); }
World& Component::world() const { return gameObject_->world(); }
const std::string& Component::name() const { return gameObject_->name(); }
const std::string& Component::tag() const { return gameObject_->tag(); }
bool Component::compareTag(std::string_view t) const { return gameObject_->compareTag(t); }

bool Component::isActiveAndEnabled() const {
  // The null test stands before the calls through gameObject_, so an unattached component simply
  // counts as inactive.
  return enabled_ && !destroyPending_ && gameObject_ && !gameObject_->isDestroyPending() &&
         !gameObject_->isTemplate() && gameObject_->activeInHierarchy();
}

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  // Stored before the early return, so a template or an object still inactive keeps the setting
  // although the world is not told.
  enabled_ = enabled;
  if (!gameObject_ || gameObject_->isTemplate() || destroyPending_) return;
  // Under an inactive object the flag changes nothing in effect, so there is no change to report.
  if (gameObject_->activeInHierarchy()) world().componentActiveChanged(this, enabled);
}

RoutineHandle Component::startRoutine(Routine routine) {
  // A routine cannot start on an inactive or destroyed host, nor on a template.
  if (!gameObject_ || destroyPending_ || gameObject_->isDestroyPending() || gameObject_->isTemplate() ||
      !gameObject_->activeInHierarchy())
    return {};
  return world().scheduler().start(this, std::move(routine));
}

void Component::stopRoutine(RoutineHandle handle) {
  if (gameObject_) world().scheduler().stop(handle);
}

void Component::stopAllRoutines() {
  if (gameObject_) world().scheduler().stopAll(this);
}

bool Component::isRoutineRunning(RoutineHandle handle) const {
  return gameObject_ && world().scheduler().isRunning(handle);
}

void Component::invoke(const std::string& name, double delay, std::function<void()> fn) {
  // Looser than startRoutine(): a delayed call may be set on an inactive object.
  if (!gameObject_ || destroyPending_) return;
  // The 0.0 stands where invokeRepeating() passes its rate.
  world().scheduler().invoke(this, name, delay, 0.0, std::move(fn));
}

void Component::invokeRepeating(const std::string& name, double delay, double rate,
                                std::function<void()> fn) {
  if (!gameObject_ || destroyPending_) return;
  world().scheduler().invoke(this, name, delay, rate, std::move(fn));
}

void Component::cancelInvoke(const std::string& name) {
  if (gameObject_) world().scheduler().cancelInvoke(this, name);
}

void Component::cancelInvoke() {
  if (gameObject_) world().scheduler().cancelAllInvokes(this);
}

bool Component::isInvoking(const std::string& name) const {
  return gameObject_ && world().scheduler().isInvoking(this, name);
}

}  // namespace engine
