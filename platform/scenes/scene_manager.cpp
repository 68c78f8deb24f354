/*
 * Holds the build list and swaps the world from one scene to another. Requests are only noted in
 * pending_ or pendingAsync_; applyPending picks them up at the end of the frame and passes the
 * index to loadNow, which destroys the old scene and builds the new one. A background load is
 * shared with its caller as an AsyncLoad, whose waiters_ are the routines to wake.
 */
#include "platform/scenes/scene_manager.h"

#include "platform/core/world.h"
#include "platform/log/log.h"

namespace engine {

void AsyncLoad::Awaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
  RoutineState* s = h.promise().state;
  // Kept as slot and generation, not as a pointer, because the routine may end and its slot be
  // reused before the load completes.
  load->waiters_.push_back({s->slot, s->generation});
  ++s->waitToken;  // only the completion resumes it
}

void SceneManager::setBuildList(std::vector<SceneEntry> scenes) { scenes_ = std::move(scenes); }

int SceneManager::indexOf(const std::string& name) const {
  for (std::size_t i = 0; i < scenes_.size(); ++i)
    if (scenes_[i].name == name) return static_cast<int>(i);
  return -1;
}

std::string SceneManager::activeSceneName() const {
  return active_ >= 0 && active_ < static_cast<int>(scenes_.size()) ? scenes_[active_].name : std::string();
}

bool SceneManager::loadScene(const std::string& name) {
  const int i = indexOf(name);
  if (i < 0) {
    Debug::error("Scene '" + name + "' couldn't be loaded because it is not in the build list");
    return false;
  }
  // A later request in the same frame overwrites this one: asking for 2 and then 5 loads only 5.
  pending_ = i;
  return true;
}

bool SceneManager::loadScene(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= static_cast<int>(scenes_.size())) {
    Debug::error("Scene with build index " + std::to_string(buildIndex) +
                 " couldn't be loaded because it is not in the build list");
    return false;
  }
  pending_ = buildIndex;
  return true;
}

std::shared_ptr<AsyncLoad> SceneManager::loadSceneAsync(int buildIndex) {
  auto op = std::make_shared<AsyncLoad>();
  if (buildIndex < 0 || buildIndex >= static_cast<int>(scenes_.size())) {
    Debug::error("Scene with build index " + std::to_string(buildIndex) +
                 " couldn't be loaded because it is not in the build list");
    // Handed back already finished, not null, so a routine can co_await it and goes straight on.
    op->done_ = true;
    return op;
  }
  pendingAsync_ = op;
  pendingAsyncIndex_ = buildIndex;
  return op;
}

std::shared_ptr<AsyncLoad> SceneManager::loadSceneAsync(const std::string& name) {
  const int i = indexOf(name);
  if (i < 0) {
    Debug::error("Scene '" + name + "' couldn't be loaded because it is not in the build list");
    auto op = std::make_shared<AsyncLoad>();
    op->done_ = true;
    return op;
  }
  return loadSceneAsync(i);
}

void SceneManager::loadNow(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= static_cast<int>(scenes_.size())) {
    Debug::error("Scene with build index " + std::to_string(buildIndex) + " is not in the build list");
    return;
  }
  world_.destroyAllForSceneLoad();
  // Set before the builder runs, so content code asking for the active scene gets the new one.
  active_ = buildIndex;
  if (scenes_[buildIndex].build) scenes_[buildIndex].build(world_);
  for (auto& s : world_.systems_) s->sceneLoaded();
}

void SceneManager::applyPending() {
  if (pending_) {
    const int i = *pending_;
    // Cleared before loading, so a loadScene call made by the builder is kept for the next
    // applyPending.
    pending_.reset();
    loadNow(i);
  }
  if (pendingAsync_) {
    // The "background" part of a load is one frame of progress; the scene is
    // built when activation is allowed, at the end of a frame like any load.
    auto op = pendingAsync_;
    // A load takes at least two calls: the first finds framesWaited_ at 0 and stops at 0.9, the
    // second builds if activation is allowed.
    if (op->framesWaited_++ == 0 || !op->allowSceneActivation) {
      op->progress_ = 0.9f;
      return;
    }
    pendingAsync_.reset();
    loadNow(pendingAsyncIndex_);
    op->progress_ = 1.f;
    op->done_ = true;
    for (const RoutineHandle& h : op->waiters_) world_.scheduler().resumeLater(h);
    op->waiters_.clear();
  }
}

}  // namespace engine
