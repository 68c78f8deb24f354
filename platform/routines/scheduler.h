#pragma once
// Runs the routines and the scheduled calls by name of one world. Waits are
// queued as entries carrying a token; a routine that is stopped or resumed by
// another path simply leaves stale entries behind, skipped when they come up.
#include <functional>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/routines/routine.h"

namespace engine {

struct RoutineState {
  Routine::Handle coroutine;
  Component* host = nullptr;
  Scheduler* scheduler = nullptr;
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;  // 0 while the slot is free
  std::uint64_t waitToken = 0;   // bumped on every suspension
  bool running = false;
  bool stopRequested = false;
  std::vector<RoutineHandle> waiters;  // routines awaiting this one
};

class Scheduler {
 public:
  Scheduler() = default;
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;
  ~Scheduler();

  RoutineHandle start(Component* host, Routine routine);
  void stop(RoutineHandle h);
  void stopAll(const Component* host);
  bool isRunning(RoutineHandle h) const;
  std::size_t runningCount() const;

  // Scheduled calls by name. A repeat rate of 0 or less means once.
  void invoke(Component* host, std::string name, double delay, double repeatRate, std::function<void()> fn);
  void cancelInvoke(const Component* host, const std::string& name);
  void cancelAllInvokes(const Component* host);
  bool isInvoking(const Component* host, const std::string& name) const;

  // Frame phases. beginFrame sets the clock as soon as the frame's time is
  // known, so waits queued by any call of that frame count from its time.
  void beginFrame(double now, std::int64_t frame);
  void runDue(double now, std::int64_t frame);
  void runEndOfFrame();
  void clear();

  // Used by the awaitables.
  void waitSeconds(RoutineState* s, double seconds);
  void waitFrame(RoutineState* s);
  void waitEndOfFrame(RoutineState* s);
  bool waitRoutine(RoutineState* s, RoutineHandle other);  // false: already finished
  // Resume `h` from outside (e.g. a background load completing).
  void resumeLater(RoutineHandle h);
  RoutineState* find(RoutineHandle h);
  const RoutineState* find(RoutineHandle h) const;

  double now() const { return now_; }
  std::int64_t frame() const { return frame_; }

 private:
  struct Timed {
    double due;
    std::uint64_t seq;
    std::int64_t frameQueued;
    bool isInvoke;
    std::uint32_t slot;
    std::uint64_t token;  // routine wait token, or invoke id
    bool operator>(const Timed& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };
  struct Pending {
    std::uint32_t slot;
    std::uint32_t generation;
    std::uint64_t token;
    std::int64_t frameQueued;  // resumed only in a later frame's routine phase
  };
  struct Invocation {
    Component* host = nullptr;
    std::string name;
    double repeatRate = 0;
    std::function<void()> fn;
    std::uint64_t id = 0;  // 0 while free
  };

  void resume(RoutineState* s);
  void finish(RoutineState* s);
  void destroyState(RoutineState* s);
  void resumePending(const Pending& p);
  void fireInvoke(const Timed& t);
  void releaseInvoke(std::uint32_t slot);
  static void eraseSlot(std::unordered_map<const Component*, std::vector<std::uint32_t>>& byHost,
                        const Component* host, std::uint32_t slot);

  std::vector<RoutineState*> states_;  // stable addresses; slots reused
  std::vector<std::uint32_t> freeStates_;
  std::priority_queue<Timed, std::vector<Timed>, std::greater<Timed>> timed_;
  std::vector<Pending> nextFrame_;
  std::vector<Pending> endOfFrame_;
  std::vector<Invocation> invokes_;
  std::vector<std::uint32_t> freeInvokes_;
  // Per-host slots, so stopping or cancelling one host's entries (every
  // destruction does) never scans the whole crowd's routines.
  std::unordered_map<const Component*, std::vector<std::uint32_t>> routinesByHost_;
  std::unordered_map<const Component*, std::vector<std::uint32_t>> invokesByHost_;
  std::uint64_t seq_ = 0;
  std::uint64_t nextInvokeId_ = 1;
  std::uint32_t generationCounter_ = 0;
  double now_ = 0;
  std::int64_t frame_ = 0;
};

}  // namespace engine
