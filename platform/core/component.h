#pragma once
// Components: behaviour attached to a scene object and called by the world.
// The calls are virtual functions that a component overrides (publicly); the
// world keeps one list per call and a component is put only on the lists of
// the calls its class defines, so ten thousand characters cost nothing for
// calls they do not use.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/core/handle.h"
#include "platform/routines/routine.h"

namespace engine {

class GameObject;
class Transform;
class World;
class Collider;

struct Collision {
  Ref<GameObject> gameObject;  // the other object
  Collider* collider = nullptr;
  float relativeSpeed = 0.f;
};

enum class Hook : std::uint8_t {
  FixedUpdate,
  Update,
  AnimationStep,
  AnimatorMove,
  LateUpdate,
  TriggerEnter,
  TriggerStay,
  TriggerExit,
  CollisionEnter,
  DrawGizmos,
  Count
};
using HookMask = std::uint32_t;
constexpr HookMask hookBit(Hook h) { return 1u << static_cast<unsigned>(h); }

class Component : public Object {
 public:
  Component() = default;
  // A copy is a fresh component with the same configuration (used when a
  // template is cloned): owner, routines and registrations are not copied.
  Component(const Component& o) : Object(o), enabled_(o.enabled_) {}
  Component& operator=(const Component&) = delete;
  ~Component() override = default;

  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const;
  World& world() const;
  const std::string& name() const;
  const std::string& tag() const;
  bool compareTag(std::string_view tag) const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // Enabled, on an object active in the hierarchy, and not being destroyed.
  bool isActiveAndEnabled() const;

  // Calls. Override the ones the component needs, as public members.
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void start() {}
  virtual void fixedUpdate() {}
  virtual void update() {}
  virtual void animationStep(float /*dt*/) {}  // engine-side components (animators)
  virtual void onAnimatorMove() {}             // takes over root motion when defined
  virtual void lateUpdate() {}
  virtual void onTriggerEnter(Collider& /*other*/) {}
  virtual void onTriggerStay(Collider& /*other*/) {}
  virtual void onTriggerExit(Collider& /*other*/) {}
  virtual void onCollisionEnter(const Collision& /*collision*/) {}
  virtual void onDestroy() {}
  virtual void onDrawGizmos() {}

  // Routines hosted by this component.
  RoutineHandle startRoutine(Routine routine);
  void stopRoutine(RoutineHandle handle);
  void stopAllRoutines();
  bool isRoutineRunning(RoutineHandle handle) const;

  // Scheduled calls by name, in game time.
  void invoke(const std::string& name, double delay, std::function<void()> fn);
  void invokeRepeating(const std::string& name, double delay, double rate, std::function<void()> fn);
  void cancelInvoke(const std::string& name);
  void cancelInvoke();
  bool isInvoking(const std::string& name) const;

  HookMask hooks() const { return hooks_; }
  bool hasHook(Hook h) const { return (hooks_ & hookBit(h)) != 0; }
  bool started() const { return started_; }

  template <class T>
  static constexpr HookMask hooksOf();

 private:
  friend class GameObject;
  friend class World;
  using Cloner = std::unique_ptr<Component> (*)(const Component&);

  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // onEnable delivered without a matching onDisable
  bool freed_ = false;          // its destruction calls ran; memory goes at the end of the flush
  HookMask hooks_ = 0;
  Cloner cloner_ = nullptr;
};

// A hook counts as defined when T (or a base between it and Component)
// declares its own version: then &T::hook no longer has Component's type.
#define ENGINE_HOOK_DEFINED(T, fn) (!std::is_same_v<decltype(&T::fn), decltype(&Component::fn)>)

template <class T>
constexpr HookMask Component::hooksOf() {
  HookMask m = 0;
  if constexpr (ENGINE_HOOK_DEFINED(T, fixedUpdate)) m |= hookBit(Hook::FixedUpdate);
  if constexpr (ENGINE_HOOK_DEFINED(T, update)) m |= hookBit(Hook::Update);
  if constexpr (ENGINE_HOOK_DEFINED(T, animationStep)) m |= hookBit(Hook::AnimationStep);
  if constexpr (ENGINE_HOOK_DEFINED(T, onAnimatorMove)) m |= hookBit(Hook::AnimatorMove);
  if constexpr (ENGINE_HOOK_DEFINED(T, lateUpdate)) m |= hookBit(Hook::LateUpdate);
  if constexpr (ENGINE_HOOK_DEFINED(T, onTriggerEnter)) m |= hookBit(Hook::TriggerEnter);
  if constexpr (ENGINE_HOOK_DEFINED(T, onTriggerStay)) m |= hookBit(Hook::TriggerStay);
  if constexpr (ENGINE_HOOK_DEFINED(T, onTriggerExit)) m |= hookBit(Hook::TriggerExit);
  if constexpr (ENGINE_HOOK_DEFINED(T, onCollisionEnter)) m |= hookBit(Hook::CollisionEnter);
  if constexpr (ENGINE_HOOK_DEFINED(T, onDrawGizmos)) m |= hookBit(Hook::DrawGizmos);
  return m;
}
#undef ENGINE_HOOK_DEFINED

}  // namespace engine
