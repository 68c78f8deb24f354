/*
 * Drives a citizen's behaviour over time and winds up its interactions. init is the long-running
 * loop: on each pass it reads the interaction state and either runs one dispatch cycle, waits to
 * enter a link, or ends the link for both partners. dispatch passes the mood on to the animation,
 * runs the behaviour and then waits for the citizen's own interval. The owner can disappear during
 * a wait, so it is looked up again afterwards. StopInteractionEvent is a plain list of callbacks
 * through which others hear of a stop request.
 */
#include "crowd/population/dispatcher.h"

#include <algorithm>

#include "crowd/body/interaction_handler.h"
#include "crowd/body/walker_ai.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/population/citizen_factory.h"
#include "crowd/population/gajo_citizen.h"
#include "platform/animation/animator.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/log/log.h"

namespace Crowd {
namespace {

const engine::AnimatorParam kMoodArousal{"value_MoodArousal"};

using State = InteractionHandler::InteractionState;

// Gives null when the citizen or its behaviour is missing, so callers need a single test.
InteractionHandler* handlerOf(GajoCitizen* g) {
  if (!g || !g->behavior) return nullptr;
  return g->behavior->Interacao();
}

}  // namespace

StopInteractionEvent::Subscription StopInteractionEvent::subscribe(StopInteractionHandler handler) {
  const Subscription s = next_++;
  handlers_.emplace_back(s, std::move(handler));
  return s;
}

// A number that is not in the list removes nothing, so unsubscribing twice does no harm.
void StopInteractionEvent::unsubscribe(Subscription subscription) {
  std::erase_if(handlers_, [subscription](const auto& h) { return h.first == subscription; });
}

void StopInteractionEvent::invoke() const {
  // A copy, so a handler may unsubscribe itself.
  const auto handlers = handlers_;
  // Since the copy is walked, a handler that an earlier one has just unsubscribed is still called
  // this time.
  for (const auto& [s, h] : handlers)
    if (h) h();
}

bool Dispatcher::ownerIsAlive() const {
  GajoCitizen* o = _owner.get();
  return o && o->iEstado == GajoCitizen::GajoState::VIVO;
}

engine::Routine Dispatcher::init() {
  // The routine is hosted by the citizen, so this dispatcher can go while it
  // waits; every pass checks it first.
  const engine::Ref<Dispatcher> self(this);
  isDispatcherActive = true;
  co_await engine::WaitSeconds{1.0};
  // The order matters: _owner is a member of this object and may be read only once self is known
  // to be alive.
  while (self.alive() && _owner.exists()) {
    GajoCitizen* owner = _owner.get();
    InteractionHandler* handler = handlerOf(owner);
    // Not alive (or no mind to run): check again next frame rather than spin.
    if (owner->iEstado != GajoCitizen::GajoState::VIVO || !handler) {
      co_await engine::NextFrame{};
      continue;
    }
    switch (handler->interactionState) {
      case State::NEPIA: {
        // Waiting for the cycle keeps two from overlapping. If it could not be started, the frame
        // wait below still stops the loop from spinning.
        const engine::RoutineHandle cycle = startRoutine(dispatch());
        if (cycle.valid()) co_await cycle;
        co_await engine::NextFrame{};
        break;
      }
      case State::WANTS_TO_GET_LINK: {
        co_await engine::WaitSeconds{owner->behavior->dispatcherSpeed};
        // After the wait the earlier pointers may be stale, so this object is tested and the
        // handler fetched afresh.
        if (!self.alive()) co_return;
        if (InteractionHandler* h = handlerOf(_owner.get())) h->interactionState = State::IN_LINK;
        co_await engine::NextFrame{};
        break;
      }
      case State::IN_LINK: {
        handler->interactionState = State::NEPIA;
        if (handler->isInteracting) {
          // The partner is found through the owner's current link, so it is told before the owner
          // stops its own side.
          if (GajoCitizen* partner = handler->interactingPartner().get()) partner->stopInteraction();
        }
        owner->stopInteraction();
        co_await engine::WaitSeconds{1.0};
        co_await engine::NextFrame{};
        break;
      }
      default:  // WANTS_TO_BREAK_LINK, FINISHED
        co_await engine::NextFrame{};
        break;
    }
  }
}

// One behaviour cycle followed by its pause. A citizen that is not alive skips the cycle but still
// waits out the interval.
engine::Routine Dispatcher::dispatch() {
  if (ownerIsAlive()) {
    GajoCitizen* owner = _owner.get();
    overlaysLocomotionWithEmotion();
    if (owner->walker.exists() && owner->behavior) {
      if (engine::Animator* a = owner->anim.get())
        a->setFloat(kMoodArousal, owner->behavior->psy->mood.y);
    }
    if (owner->behavior) {
      owner->behavior->processBehavior();
      ++cyclesRun_;
    }
  }
  // Read after the cycle, so an interval its action set applies to this wait.
  GajoCitizen* owner = _owner.get();
  if (!owner || !owner->behavior) co_return;
  co_await engine::WaitSeconds{owner->behavior->dispatcherSpeed};
}

// Sorts the mood by the signs of x, y and z, with 0 counted as negative, and copies y into one of
// two values. A mood of (0.2, 0.5, 0.3) sets exuberance to 0.5, and (0.2, -0.5, 0.3) sets
// relaxation to -0.5. Other mixes, such as (+,+,-), leave both as they were.
void Dispatcher::overlaysLocomotionWithEmotion() {
  GajoCitizen* owner = _owner.get();
  if (!owner || !owner->behavior) return;
  BehaviorAI& b = *owner->behavior;
  const engine::Vec3 m = b.psy->mood;
  const bool p = m.x > 0.f, a = m.y > 0.f, d = m.z > 0.f;
  if (p == a && a == d) {
    b.exuberance = m.y;  // (+,+,+) and (-,-,-)
  } else if (p && d && !a) {
    b.relaxation = m.y;  // (+,-,+)
  } else if (!p && !d && a) {
    b.relaxation = m.y;  // (-,+,-)
  }
}

// Recounts the neighbours from zero by walking the whole registry, so its cost grows with the
// number of citizens made. With a hitDistance of 1, another citizen at 1.5 counts as interacting
// but logs no collision. Without an owner the dispatcher destroys itself.
void Dispatcher::hitTest() {
  GajoCitizen* owner = _owner.get();
  if (!owner) {
    world().destroy(this);
    return;
  }
  owner->bNumNeighbours = 0;
  owner->bInteractingNeighbours = 0;
  const engine::Vec3 here = owner->transform().position();
  for (const engine::Ref<GajoCitizen>& entry : CitizenFactory::listaGajos) {
    if (!_owner.exists()) {
      world().destroy(this);
      return;
    }
    GajoCitizen* other = entry.get();
    // The owner is never its own neighbour, whether by identity or by id.
    if (!other || other == owner || other->id == owner->id) continue;
    const float d = engine::distance(here, other->transform().position());
    if (d < owner->hitDistance) engine::Debug::log("collision");
    if (d < owner->hitDistance + 1.f) ++owner->bInteractingNeighbours;
    if (d < owner->proxemia) ++owner->bNumNeighbours;
  }
}

// Clearing the owner is what ends the loop in init, at its next check.
void Dispatcher::die() {
  isDispatcherActive = false;
  _owner.reset();
}

void Dispatcher::PublishStopInteractionOfPartner(engine::Ref<GajoCitizen> /*g1*/) {
  if (requestStopInteraction.hasSubscribers()) requestStopInteraction.invoke();
}

}  // namespace Crowd
