#pragma once
// A citizen's own clock: a supervisor that either runs the next decision
// cycle or advances and ends the interaction link, and the decision routine
// that runs one cycle and then waits the citizen's current interval.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/routines/routine.h"

namespace Crowd {

class GajoCitizen;

using StopInteractionHandler = std::function<void()>;

// A process-wide multicast notification with subscribe / unsubscribe.
class StopInteractionEvent {
 public:
  using Subscription = std::uint64_t;
  Subscription subscribe(StopInteractionHandler handler);
  void unsubscribe(Subscription subscription);
  bool hasSubscribers() const { return !handlers_.empty(); }
  void invoke() const;
  void clear() { handlers_.clear(); }

 private:
  std::vector<std::pair<Subscription, StopInteractionHandler>> handlers_;
  Subscription next_ = 1;
};

class Dispatcher : public engine::Component {
 public:
  using StopInteractionHandler = Crowd::StopInteractionHandler;

  using StopInteractionEvent = Crowd::StopInteractionEvent;

  int lastActionPerformed = -1;
  // Asks for an interaction to stop; nothing in the crowd subscribes to it.
  static inline StopInteractionEvent requestStopInteraction;

  // Supervisor. Start it hosted by the owner citizen's component, so that
  // stopping the citizen's routines stops it.
  engine::Routine init();
  // One decision cycle, then the decision wait; hosted by this component.
  engine::Routine dispatch();
  // Mood octants onto the behaviour's exuberance or relaxation.
  void overlaysLocomotionWithEmotion();
  // Recounts the owner's near neighbours; writes "collision" on contact.
  void hitTest();

  void setOwner(engine::Ref<GajoCitizen> owner) { _owner = owner; }
  engine::Ref<GajoCitizen> owner() const { return _owner; }
  void enable() { isDispatcherActive = true; }
  void disable() { isDispatcherActive = false; }
  bool isActive() const { return isDispatcherActive; }
  void die();
  void PublishStopInteractionOfPartner(engine::Ref<GajoCitizen> g1);

  // Decision cycles this dispatcher has run (observability for tools and tests).
  std::int64_t cyclesRun() const { return cyclesRun_; }

 private:
  bool ownerIsAlive() const;
  engine::Ref<GajoCitizen> _owner;  // not owned; cleared when the dispatcher dies
  bool isDispatcherActive = false;
  std::int64_t cyclesRun_ = 0;
};

}  // namespace Crowd
