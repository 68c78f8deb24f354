#pragma once
// Hooks attached to controller states by name ("behaviours": ["RootMotionOff"]).
// Code registers a factory under that name; every animator bound to the
// controller gets its own instance per state entry, so a behaviour may keep
// per-character fields. Register before animators take the controller.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Animator;
struct AnimatorStateInfo;

class StateMachineBehaviour {
 public:
  virtual ~StateMachineBehaviour() = default;
  // Enter: when a transition into the state starts (or the state is played).
  // Exit: when the transition out of it completes (or another state is played).
  virtual void onStateEnter(Animator& /*animator*/, const AnimatorStateInfo& /*state*/, int /*layerIndex*/) {}
  virtual void onStateExit(Animator& /*animator*/, const AnimatorStateInfo& /*state*/, int /*layerIndex*/) {}
};

using StateMachineBehaviourFactory = std::function<std::unique_ptr<StateMachineBehaviour>()>;

class StateMachineBehaviours {
 public:
  // A second registration under the same name replaces the first.
  static void registerFactory(std::string name, StateMachineBehaviourFactory factory);
  template <class T>
  static void registerType(std::string name) {
    registerFactory(std::move(name), [] { return std::make_unique<T>(); });
  }
  static void unregister(std::string_view name);
  static bool isRegistered(std::string_view name);
  // Nothing when no factory has that name.
  static std::unique_ptr<StateMachineBehaviour> create(std::string_view name);
};

}  // namespace engine
