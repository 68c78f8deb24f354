#pragma once
// Scenes: a build list of named scene builders (content code), loaded by
// name or build index at the end of the frame, or in the background with a
// completion a routine can wait for.
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/routines/routine.h"

namespace engine {

class World;

struct SceneEntry {
  std::string name;
  std::function<void(World&)> build;
};

// A background load. co_await it inside a routine to wait for completion.
class AsyncLoad {
 public:
  float progress() const { return progress_; }
  bool isDone() const { return done_; }
  // While false the load stops at 0.9 and the new scene is not shown.
  bool allowSceneActivation = true;

  // The awaiter only points at the load: the compiler may copy an awaited
  // lvalue into the routine's frame, and a copy must still hear the completion.
  struct Awaiter {
    AsyncLoad* load;
    bool await_ready() const noexcept { return load->done_; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() noexcept { return {this}; }

 private:
  friend class SceneManager;
  float progress_ = 0.f;
  bool done_ = false;
  int framesWaited_ = 0;
  std::vector<RoutineHandle> waiters_;
};

class SceneManager {
 public:
  explicit SceneManager(World& world) : world_(world) {}

  void setBuildList(std::vector<SceneEntry> scenes);
  const std::vector<SceneEntry>& buildList() const { return scenes_; }
  int indexOf(const std::string& name) const;  // -1 when not in the build list

  // Both take effect at the end of the frame; false (and an error in the log)
  // when the scene is not in the build list.
  bool loadScene(const std::string& name);
  bool loadScene(int buildIndex);
  std::shared_ptr<AsyncLoad> loadSceneAsync(const std::string& name);
  std::shared_ptr<AsyncLoad> loadSceneAsync(int buildIndex);
  // Builds a scene right now (start-up, tests).
  void loadNow(int buildIndex);

  int activeSceneIndex() const { return active_; }
  std::string activeSceneName() const;
  std::size_t sceneCount() const { return scenes_.size(); }

  // Called by the world at the end of the frame.
  void applyPending();

 private:
  World& world_;
  std::vector<SceneEntry> scenes_;
  int active_ = -1;
  std::optional<int> pending_;
  std::shared_ptr<AsyncLoad> pendingAsync_;
  int pendingAsyncIndex_ = -1;
};

}  // namespace engine
