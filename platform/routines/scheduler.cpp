/*
 * Drives coroutines and delayed callbacks from the frame loop. start() runs a routine up to its
 * first wait; the awaitables queue it by time, by frame phase or behind another routine, and
 * runDue(), runEndOfFrame() or that routine's end resumes it. Stopping or cancelling leaves queued
 * entries in place: slots are reused, and the generation, wait token or invocation id in an entry
 * tells whether it still applies. Due times count from now_, so beginFrame() or runDue() must set
 * the clock before a frame's waits are queued.
 */
#include "platform/routines/scheduler.h"

#include <algorithm>
#include <string>

#include "platform/log/log.h"

namespace engine {

void Routine::promise_type::unhandled_exception() {
  // Own code raises no errors; a routine that throws anyway is ended and logged.
  try {
    // Runs while the exception is being handled, so a bare throw raises it again to learn its
    // type. Afterwards the coroutine reaches its final suspend, and resume() finishes it like any
    // other.
    throw;
  } catch (const std::exception& e) {
    Debug::error(std::string("routine ended by exception: ") + e.what());
  } catch (...) {
    Debug::error("routine ended by an unknown exception");
  }
}

Scheduler::~Scheduler() { clear(); }

void Scheduler::clear() {
  for (RoutineState* s : states_) {
    // Generation 0 marks a free slot, whose frame destroyState() has already destroyed. Waiters
    // are not woken here.
    if (s->generation != 0 && s->coroutine) s->coroutine.destroy();
    delete s;
  }
  states_.clear();
  freeStates_.clear();
  timed_ = {};
  nextFrame_.clear();
  endOfFrame_.clear();
  invokes_.clear();
  freeInvokes_.clear();
  routinesByHost_.clear();
  invokesByHost_.clear();
}

void Scheduler::eraseSlot(std::unordered_map<const Component*, std::vector<std::uint32_t>>& byHost,
                          const Component* host, std::uint32_t slot) {
  auto it = byHost.find(host);
  if (it == byHost.end()) return;
  auto& v = it->second;
  v.erase(std::remove(v.begin(), v.end(), slot), v.end());
  // May remove the vector itself, so callers that loop over a host's slots work on a copy.
  if (v.empty()) byHost.erase(it);
}

RoutineState* Scheduler::find(RoutineHandle h) {
  if (h.generation == 0 || h.slot >= states_.size()) return nullptr;
  RoutineState* s = states_[h.slot];
  // If slot 3 ran generation 7 and was reused as 8, the handle {3, 7} finds nothing.
  return s->generation == h.generation ? s : nullptr;
}

const RoutineState* Scheduler::find(RoutineHandle h) const { return const_cast<Scheduler*>(this)->find(h); }

RoutineHandle Scheduler::start(Component* host, Routine routine) {
  Routine::Handle h = routine.release();
  if (!h) return {};
  RoutineState* s;
  if (!freeStates_.empty()) {
    s = states_[freeStates_.back()];
    freeStates_.pop_back();
  } else {
    s = new RoutineState;
    s->slot = static_cast<std::uint32_t>(states_.size());
    states_.push_back(s);
  }
  // Skips 0 on wrap-around, since 0 means a free slot or an invalid handle.
  if (++generationCounter_ == 0) generationCounter_ = 1;
  s->generation = generationCounter_;
  s->coroutine = h;
  s->host = host;
  s->scheduler = this;
  s->stopRequested = false;
  s->running = false;
  s->waiters.clear();
  // Must precede resume(): the awaitables reach the scheduler through the promise.
  h.promise().state = s;
  routinesByHost_[host].push_back(s->slot);
  // Taken before running, because the routine may finish at once and give up its slot and
  // generation.
  const RoutineHandle handle{s->slot, s->generation};
  resume(s);  // runs at once up to its first wait
  return handle;
}

void Scheduler::resume(RoutineState* s) {
  // Resuming a coroutine that is not suspended is undefined behaviour, so a nested call does
  // nothing.
  if (s->generation == 0 || s->running) return;
  s->running = true;
  s->coroutine.resume();
  s->running = false;
  if (s->coroutine.done() || s->stopRequested) finish(s);
}

void Scheduler::finish(RoutineState* s) {
  std::vector<RoutineHandle> waiters;
  // Moved out first: destroyState() frees the slot, and a resumed waiter may start a routine in
  // it, which clears the list.
  waiters.swap(s->waiters);
  destroyState(s);
  for (const RoutineHandle& w : waiters) {
    if (RoutineState* ws = find(w)) {
      // Outdates entries still queued for the wait that ends here.
      ws->waitToken++;
      resume(ws);
    }
  }
}

void Scheduler::destroyState(RoutineState* s) {
  if (s->coroutine) s->coroutine.destroy();
  s->coroutine = {};
  s->generation = 0;
  eraseSlot(routinesByHost_, s->host, s->slot);
  s->host = nullptr;
  // Timed entries carry no generation, and start() does not reset this count. An entry queued with
  // token 5 fails once the slot moves on to 6, even after reuse.
  s->waitToken++;
  freeStates_.push_back(s->slot);
}

void Scheduler::stop(RoutineHandle h) {
  RoutineState* s = find(h);
  if (!s) return;
  if (s->running) {
    // Stopping itself from inside: the frame is destroyed once it suspends.
    s->stopRequested = true;
    return;
  }
  finish(s);
}

void Scheduler::stopAll(const Component* host) {
  if (!host) return;
  auto it = routinesByHost_.find(host);
  if (it == routinesByHost_.end()) return;
  // Copy: stopping resumes waiters, which may start or stop routines.
  const std::vector<std::uint32_t> slots = it->second;
  for (std::uint32_t slot : slots) {
    RoutineState* s = states_[slot];
    // Resumed waiters may have ended this routine meanwhile and given its slot to another host.
    if (s->generation != 0 && s->host == host) stop({s->slot, s->generation});
  }
}

bool Scheduler::isRunning(RoutineHandle h) const { return find(h) != nullptr; }

std::size_t Scheduler::runningCount() const { return states_.size() - freeStates_.size(); }

void Scheduler::waitSeconds(RoutineState* s, double seconds) {
  const std::uint64_t token = ++s->waitToken;
  // At now_ 10, a wait of 0.5 is due at 10.5: a run at 10.4 leaves it queued, one at 10.6 resumes
  // it.
  timed_.push({now_ + seconds, seq_++, frame_, false, s->slot, token});
}

void Scheduler::waitFrame(RoutineState* s) {
  const std::uint64_t token = ++s->waitToken;
  nextFrame_.push_back({s->slot, s->generation, token, frame_});
}

void Scheduler::waitEndOfFrame(RoutineState* s) {
  const std::uint64_t token = ++s->waitToken;
  endOfFrame_.push_back({s->slot, s->generation, token, frame_});
}

bool Scheduler::waitRoutine(RoutineState* s, RoutineHandle other) {
  RoutineState* o = find(other);
  // False lets the caller carry on without suspending; a routine waiting for itself would never
  // wake.
  if (!o || o == s) return false;
  ++s->waitToken;
  o->waiters.push_back({s->slot, s->generation});
  return true;
}

void Scheduler::resumeLater(RoutineHandle h) {
  // Uses the current token without raising it, so the entry serves the wait the routine is already
  // in and lapses if that ends first.
  if (RoutineState* s = find(h)) nextFrame_.push_back({s->slot, s->generation, s->waitToken, frame_});
}

void Scheduler::resumePending(const Pending& p) {
  if (p.slot >= states_.size()) return;
  RoutineState* s = states_[p.slot];
  if (s->generation != p.generation || s->waitToken != p.token) return;
  resume(s);
}

void Scheduler::beginFrame(double now, std::int64_t frame) {
  now_ = now;
  frame_ = frame;
}

void Scheduler::runDue(double now, std::int64_t frame) {
  now_ = now;
  frame_ = frame;
  // A routine that asked for the next frame during this frame's earlier calls
  // waits for the next routine phase, not this one.
  std::vector<Pending> frameWaiters;
  frameWaiters.swap(nextFrame_);
  for (const Pending& p : frameWaiters) {
    // An entry queued in frame 8 is kept by the run for frame 8 and resumed by the run for frame
    // 9.
    if (p.frameQueued >= frame)
      nextFrame_.push_back(p);
    else
      resumePending(p);
  }

  // Entries queued this very frame wait for the next one, as a zero wait does.
  std::vector<Timed> deferred;
  while (!timed_.empty() && timed_.top().due <= now) {
    const Timed t = timed_.top();
    timed_.pop();
    if (t.frameQueued >= frame) {
      // Set aside until the loop ends; pushed back at once, an entry already due would come up
      // again without end.
      deferred.push_back(t);
      continue;
    }
    if (t.isInvoke) {
      fireInvoke(t);
    } else if (t.slot < states_.size()) {
      RoutineState* s = states_[t.slot];
      if (s->generation != 0 && s->waitToken == t.token) resume(s);
    }
  }
  for (const Timed& t : deferred) timed_.push(t);
}

void Scheduler::runEndOfFrame() {
  std::vector<Pending> waiters;
  // A routine that waits for the end of frame again joins the emptied list and runs at the next
  // call.
  waiters.swap(endOfFrame_);
  for (const Pending& p : waiters) resumePending(p);
}

void Scheduler::invoke(Component* host, std::string name, double delay, double repeatRate,
                       std::function<void()> fn) {
  std::uint32_t slot;
  if (!freeInvokes_.empty()) {
    slot = freeInvokes_.back();
    freeInvokes_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(invokes_.size());
    invokes_.emplace_back();
  }
  invokesByHost_[host].push_back(slot);
  Invocation& inv = invokes_[slot];
  inv.host = host;
  inv.name = std::move(name);
  inv.repeatRate = repeatRate;
  inv.fn = std::move(fn);
  inv.id = nextInvokeId_++;
  // A negative delay counts as zero, and the frame stamp still holds a zero delay until a later
  // frame.
  timed_.push({now_ + (delay < 0 ? 0 : delay), seq_++, frame_, true, slot, inv.id});
}

void Scheduler::fireInvoke(const Timed& t) {
  // A cancelled or reused slot has another id, so its old entry is dropped here.
  if (t.slot >= invokes_.size() || invokes_[t.slot].id != t.token) return;
  Invocation& inv = invokes_[t.slot];
  if (inv.repeatRate > 0) {
    // Counted from the due time, so lateness does not add up: due at 2.0 with rate 0.5, run at
    // 2.1, next due at 2.5. The frame stamp allows one firing a frame, even when behind. Queued
    // before the call, so that a cancel from inside outdates it.
    timed_.push({t.due + inv.repeatRate, seq_++, frame_, true, t.slot, inv.id});
    auto fn = inv.fn;  // the call may cancel or add invokes
    fn();
  } else {
    auto fn = std::move(inv.fn);
    // Released before the call, so the callback may invoke again and reuse this slot, and
    // isInvoking() no longer counts it.
    releaseInvoke(t.slot);
    fn();
  }
}

void Scheduler::releaseInvoke(std::uint32_t slot) {
  // Needs the host, which the reset below wipes.
  eraseSlot(invokesByHost_, invokes_[slot].host, slot);
  invokes_[slot] = Invocation{};
  freeInvokes_.push_back(slot);
}

void Scheduler::cancelInvoke(const Component* host, const std::string& name) {
  auto it = invokesByHost_.find(host);
  if (it == invokesByHost_.end()) return;
  const std::vector<std::uint32_t> slots = it->second;
  for (std::uint32_t slot : slots) {
    if (invokes_[slot].id != 0 && invokes_[slot].name == name) releaseInvoke(slot);
  }
}

void Scheduler::cancelAllInvokes(const Component* host) {
  auto it = invokesByHost_.find(host);
  if (it == invokesByHost_.end()) return;
  const std::vector<std::uint32_t> slots = it->second;
  for (std::uint32_t slot : slots) {
    if (invokes_[slot].id != 0) releaseInvoke(slot);
  }
}

bool Scheduler::isInvoking(const Component* host, const std::string& name) const {
  auto it = invokesByHost_.find(host);
  if (it == invokesByHost_.end()) return false;
  for (std::uint32_t slot : it->second) {
    if (invokes_[slot].id != 0 && invokes_[slot].name == name) return true;
  }
  return false;
}

// Awaitables.
bool RoutineHandle::await_ready() const noexcept { return !valid(); }
bool RoutineHandle::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
  // A handle that is valid but stale gets this far; waitRoutine() then returns false and the
  // routine continues.
  RoutineState* s = h.promise().state;
  return s->scheduler->waitRoutine(s, *this);
}
void WaitSeconds::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
  // The routine is already suspended here; this only queues it, and runDue() resumes it later.
  RoutineState* s = h.promise().state;
  s->scheduler->waitSeconds(s, seconds);
}
void NextFrame::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
  RoutineState* s = h.promise().state;
  s->scheduler->waitFrame(s);
}
void EndOfFrame::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
  RoutineState* s = h.promise().state;
  s->scheduler->waitEndOfFrame(s);
}

}  // namespace engine
