#pragma once
// Resumable routines on C++20 coroutines. A routine is a member function
// returning Routine; a component starts it with startRoutine(), which runs it
// at once up to its first wait. Inside, co_await one of:
//   WaitSeconds{s}   game-time seconds (held while the time scale is 0)
//   NextFrame{}      the routine phase of the next frame
//   EndOfFrame{}     the end-of-frame phase of this frame
//   a RoutineHandle  until that routine has finished (or was stopped)
//   an AsyncLoad     until a background scene load has completed
// Routines stop with their host component's destruction and with the
// deactivation of its scene object.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>

namespace engine {

class Component;
class Scheduler;
struct RoutineState;

class Routine {
 public:
  struct promise_type {
    RoutineState* state = nullptr;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = o.h_;
      o.h_ = {};
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  Handle release() {
    Handle h = h_;
    h_ = {};
    return h;
  }

 private:
  Handle h_;
};

// Identifies one started routine; stale once it has finished or stopped.
struct RoutineHandle {
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;
  bool valid() const { return generation != 0; }
  bool await_ready() const noexcept;
  // Does not suspend when the routine has already finished.
  bool await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
  void await_resume() const noexcept {}
};

struct WaitSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
  void await_resume() const noexcept {}
};

struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
  void await_resume() const noexcept {}
};

}  // namespace engine
