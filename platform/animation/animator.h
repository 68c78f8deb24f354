#pragma once
// The animator component: plays a controller's state machines, keeps its
// parameters, and moves the body by the states' root motion.
//
// Each animation step (after the routines, before lateUpdate), per layer:
//   1. the current state (and, in a transition, the next one) advances by
//      deltaTime * speed * state speed * speed parameter, in normalized time
//      (state seconds / length; it keeps growing past 1, one unit per loop);
//   2. a running transition progresses and, once its duration has passed,
//      the next state becomes current;
//   3. otherwise the any-state transitions, then the current state's own, are
//      tested in order; the first that holds starts (its triggers are reset).
// Then root motion: the base layer's states give a local velocity and a yaw
// rate (blended by the transition's progress); deltaPosition/deltaRotation
// are what they amount to this step. With applyRootMotion, components of the
// same object that define onAnimatorMove() are called and move the body
// themselves; when there are none, the animator applies the delta. Without
// applyRootMotion the deltas are only reported.
//
// All of it runs on scaled game time (unless updateMode is UnscaledTime), so a
// time scale of 0 holds states, transitions and root motion; transitions
// that need no time are still evaluated, as by update(0).
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/animator_controller.h"
#include "platform/animation/state_machine_behaviour.h"
#include "platform/core/component.h"
#include "platform/math/math.h"

namespace engine {

// Stored; animators here always animate (nothing is culled off screen).
enum class AnimatorCullingMode : int { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 };
// AnimatePhysics animates in the frame like Normal; UnscaledTime ignores the time scale.
enum class AnimatorUpdateMode : int { Normal = 0, AnimatePhysics = 1, UnscaledTime = 2 };

struct AnimatorStateInfo {
  int fullPathHash = 0;   // of "<layer>.<state>"
  int shortNameHash = 0;  // of "<state>"
  float normalizedTime = 0.f;
  float length = 0.f;  // seconds of the state's clip (after overrides)
  float speed = 1.f;
  float speedMultiplier = 1.f;  // the speed parameter's value, 1 without one
  bool loop = false;

  // The short name ("WalkBack") or the full path ("Base Layer.WalkBack").
  bool isName(std::string_view name) const {
    const int h = animatorHash(name);
    return fullPathHash != 0 && (h == fullPathHash || h == shortNameHash);
  }
};

// A parameter the per-frame code names once. Every animator resolves the
// names made this way to indices whenever it binds a controller, so a read or
// write through one skips the lookup by hash. A parameter the controller
// lacks, a type mismatch or no controller behave, and are reported, exactly
// as through the name (or the hash, for one made from a hash).
class AnimatorParam {
 public:
  // The name is kept as given (a literal): warnings quote it.
  explicit AnimatorParam(std::string_view name);
  // Warnings show the hash, as the by-hash calls do.
  explicit AnimatorParam(int nameHash);
  int hash() const { return hash_; }

 private:
  friend class Animator;
  int hash_;
  int slot_;  // -1 when the table of names is full: always looked up
  std::string_view name_;
};

class Animator : public Component {
 public:
  // As normalized time for play/crossFade: keep a state that is already
  // playing, otherwise start from 0.
  static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();
  static int stringToHash(std::string_view name) { return animatorHash(name); }

  Animator() = default;
  // A clone plays the same controller from its entry states, with defaults.
  Animator(const Animator& other);
  ~Animator() override;

  // Installing a controller (also the same one again) starts from defaults
  // and entry states; nothing stops playback.
  void setRuntimeAnimatorController(std::shared_ptr<const RuntimeAnimatorController> controller);
  const std::shared_ptr<const RuntimeAnimatorController>& runtimeAnimatorController() const {
    return controller_;
  }
  bool hasController() const { return def_ != nullptr; }

  // Parameters. A missing name or a type mismatch is reported once per
  // controller and name, and the call does nothing (getters return 0/false).
  // Without a controller every call is silently ignored.
  const std::vector<AnimatorControllerParameter>& parameters() const;
  int parameterCount() const { return static_cast<int>(params_.size()); }
  bool hasParameter(std::string_view name) const { return hasParameter(animatorHash(name)); }
  bool hasParameter(int nameHash) const;
  void setFloat(std::string_view name, float value) { setFloatAt(paramFor(name, Op::Float), value); }
  void setFloat(int id, float value) { setFloatAt(paramFor(id, Op::Float), value); }
  float getFloat(std::string_view name) const { return floatAt(paramFor(name, Op::Float)); }
  float getFloat(int id) const { return floatAt(paramFor(id, Op::Float)); }
  void setInteger(std::string_view name, int value) { setIntAt(paramFor(name, Op::Int), value); }
  void setInteger(int id, int value) { setIntAt(paramFor(id, Op::Int), value); }
  int getInteger(std::string_view name) const { return intAt(paramFor(name, Op::Int)); }
  int getInteger(int id) const { return intAt(paramFor(id, Op::Int)); }
  void setBool(std::string_view name, bool value) { setIntAt(paramFor(name, Op::SetBool), value ? 1 : 0); }
  void setBool(int id, bool value) { setIntAt(paramFor(id, Op::SetBool), value ? 1 : 0); }
  // Also reads whether a trigger is set.
  bool getBool(std::string_view name) const { return intAt(paramFor(name, Op::GetBool)) != 0; }
  bool getBool(int id) const { return intAt(paramFor(id, Op::GetBool)) != 0; }
  // A trigger stays set until a transition that tests it fires.
  void setTrigger(std::string_view name) { setIntAt(paramFor(name, Op::Trigger), 1); }
  void setTrigger(int id) { setIntAt(paramFor(id, Op::Trigger), 1); }
  void resetTrigger(std::string_view name) { setIntAt(paramFor(name, Op::Trigger), 0); }
  void resetTrigger(int id) { setIntAt(paramFor(id, Op::Trigger), 0); }
  bool hasParameter(const AnimatorParam& p) const;
  void setFloat(const AnimatorParam& p, float value) { setFloatAt(paramFor(p, Op::Float), value); }
  float getFloat(const AnimatorParam& p) const { return floatAt(paramFor(p, Op::Float)); }
  void setInteger(const AnimatorParam& p, int value) { setIntAt(paramFor(p, Op::Int), value); }
  int getInteger(const AnimatorParam& p) const { return intAt(paramFor(p, Op::Int)); }
  void setBool(const AnimatorParam& p, bool value) { setIntAt(paramFor(p, Op::SetBool), value ? 1 : 0); }
  bool getBool(const AnimatorParam& p) const { return intAt(paramFor(p, Op::GetBool)) != 0; }
  void setTrigger(const AnimatorParam& p) { setIntAt(paramFor(p, Op::Trigger), 1); }
  void resetTrigger(const AnimatorParam& p) { setIntAt(paramFor(p, Op::Trigger), 0); }

  float speed() const { return speed_; }
  void setSpeed(float speed) { speed_ = speed; }
  bool applyRootMotion() const { return applyRootMotion_; }
  void setApplyRootMotion(bool apply) { applyRootMotion_ = apply; }
  AnimatorCullingMode cullingMode() const { return cullingMode_; }
  void setCullingMode(AnimatorCullingMode mode) { cullingMode_ = mode; }
  AnimatorUpdateMode updateMode() const { return updateMode_; }
  void setUpdateMode(AnimatorUpdateMode mode) { updateMode_ = mode; }

  // Switch at once. Layer -1 takes the first layer that has the state.
  void play(std::string_view stateName, int layer = -1, float normalizedTime = kKeepTime);
  void play(int stateHash, int layer = -1, float normalizedTime = kKeepTime);
  // Blend into a state over a duration given as a fraction of the current
  // state's length (crossFade) or in seconds (crossFadeInFixedTime). A
  // cross-fade that interrupts another keeps the state that weighs more.
  void crossFade(std::string_view stateName, float normalizedDuration, int layer = -1,
                 float normalizedTimeOffset = kKeepTime);
  void crossFade(int stateHash, float normalizedDuration, int layer = -1,
                 float normalizedTimeOffset = kKeepTime);
  void crossFadeInFixedTime(std::string_view stateName, float seconds, int layer = -1,
                            float normalizedTimeOffset = kKeepTime);
  void crossFadeInFixedTime(int stateHash, float seconds, int layer = -1,
                            float normalizedTimeOffset = kKeepTime);

  // During a transition the current state is its source, the next its target.
  AnimatorStateInfo getCurrentAnimatorStateInfo(int layer) const;
  AnimatorStateInfo getNextAnimatorStateInfo(int layer) const;
  bool isInTransition(int layer) const;

  int layerCount() const { return static_cast<int>(layers_.size()); }
  int getLayerIndex(std::string_view layerName) const;  // -1 when absent
  const std::string& getLayerName(int layer) const;
  float getLayerWeight(int layer) const;
  void setLayerWeight(int layer, float weight);

  // Parameters, layer weights and states back to the controller's defaults;
  // the states playing get their exit calls, the entry states their enter
  // calls at the next step.
  void rebind();
  // One step by hand; update(0) re-evaluates transitions without advancing.
  void update(float deltaTime);

  // Root motion of the last step, in world space.
  const Vec3& deltaPosition() const { return deltaPosition_; }
  const Quat& deltaRotation() const { return deltaRotation_; }
  // Where the body goes this step: its pose at the step plus the delta.
  const Vec3& rootPosition() const { return rootPosition_; }
  const Quat& rootRotation() const { return rootRotation_; }
  const Vec3& targetPosition() const { return rootPosition_; }
  const Quat& targetRotation() const { return rootRotation_; }
  Vec3 velocity() const;

  // The first state behaviour of type T this animator holds.
  template <class T>
  T* getBehaviour() const {
    for (const auto& b : behaviours_)
      if (auto* t = dynamic_cast<T*>(b.get())) return t;
    return nullptr;
  }

  void animationStep(float dt) override;

 private:
  enum class Op : std::uint8_t { Float, Int, SetBool, GetBool, Trigger };
  struct ParamValue {
    float f = 0.f;
    int i = 0;  // ints, bools and triggers
  };
  struct LayerRuntime {
    int current = 0;
    float currentTime = 0.f;
    int next = -1;  // target of the running transition, -1 for none
    float nextTime = 0.f;
    float elapsed = 0.f;   // seconds into the transition
    float duration = 0.f;  // seconds
    float weight = 1.f;
    unsigned version = 0;  // bumped on every change of state, so callbacks can tell
  };
  struct RootDelta {
    Vec3 local{0.f};
    float yaw = 0.f;
  };

  int paramFor(std::string_view name, Op op) const;
  int paramFor(int hash, Op op) const { return checkParam(hash, op, {}); }
  int paramFor(const AnimatorParam& p, Op op) const {
    const auto s = static_cast<std::size_t>(p.slot_);  // -1 wraps past the end
    if (s < slots_.size()) {
      const Slot& x = slots_[s];
      if (x.index >= 0 && fits(x.type, op)) return x.index;
    }
    return checkParam(p.hash_, op, p.name_);  // the faults, with their warnings
  }
  static bool fits(AnimatorControllerParameterType type, Op op) {
    using T = AnimatorControllerParameterType;
    switch (op) {
      case Op::Float: return type == T::Float;
      case Op::Int: return type == T::Int;
      case Op::SetBool: return type == T::Bool;
      case Op::GetBool: return type == T::Bool || type == T::Trigger;
      case Op::Trigger: return type == T::Trigger;
    }
    return false;
  }
  int checkParam(int hash, Op op, std::string_view name) const;
  void setFloatAt(int i, float v) {
    if (i >= 0) params_[static_cast<std::size_t>(i)].f = v;
  }
  void setIntAt(int i, int v) {
    if (i >= 0) params_[static_cast<std::size_t>(i)].i = v;
  }
  float floatAt(int i) const { return i >= 0 ? params_[static_cast<std::size_t>(i)].f : 0.f; }
  int intAt(int i) const { return i >= 0 ? params_[static_cast<std::size_t>(i)].i : 0; }

  void bind();
  void resetToDefaults();
  void ensureEntered();
  bool findState(int hash, int layer, int& li, int& si, std::string_view nameForLog) const;
  void playAt(int li, int si, float normalizedTime);
  void crossFadeAt(int li, int si, float duration, bool fixed, float offset);
  void stepLayer(int li, float dt, RootDelta* root);
  const AnimatorStateTransition* findTransition(int li, float prevTime) const;
  bool conditionsHold(const AnimatorStateTransition& t) const;
  float parameterValue(int i) const;
  float stateRate(const AnimatorStateDef& s) const;
  const StateClip& clipOf(const AnimatorStateDef& s) const {
    return (*clips_)[static_cast<std::size_t>(s.globalIndex)];
  }
  void beginTransition(int li, int dest, float startTime, float duration);
  void switchTo(int li, int dest, float startTime);
  void finishTransition(int li);
  void notify(int li, int state, float time, bool enter);
  AnimatorStateInfo makeInfo(int li, int state, float time) const;
  void addRootMotion(RootDelta& r, const AnimatorStateDef& s, float stateSeconds, float weight) const;
  void applyRoot(const RootDelta& r, float deltaTime);
  bool handToAnimatorMove();
  void refreshReceivers();
  // Thousands of animators share a controller: each fault is reported once.
  bool firstReport(int key, int kind) const;

  std::shared_ptr<const RuntimeAnimatorController> controller_;
  const AnimatorController* def_ = nullptr;
  const std::vector<StateClip>* clips_ = nullptr;
  std::vector<ParamValue> params_;
  // Each AnimatorParam's index in this controller (-1: lacks it), by slot.
  struct Slot {
    int index = -1;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
  };
  std::vector<Slot> slots_;
  std::vector<LayerRuntime> layers_;
  std::vector<std::unique_ptr<StateMachineBehaviour>> behaviours_;  // parallel to behaviourNames()

  // A behaviour may replace the controller while it runs; what it replaced
  // is kept until the outermost call returns.
  int callbackDepth_ = 0;
  unsigned bindVersion_ = 0;
  std::vector<std::unique_ptr<StateMachineBehaviour>> retiredBehaviours_;
  std::vector<std::shared_ptr<const RuntimeAnimatorController>> retiredControllers_;

  float speed_ = 1.f;
  bool applyRootMotion_ = false;
  bool pendingEnter_ = false;
  AnimatorCullingMode cullingMode_ = AnimatorCullingMode::AlwaysAnimate;
  AnimatorUpdateMode updateMode_ = AnimatorUpdateMode::Normal;

  // This object's components that take over root motion, in their order.
  // Scanning every component of thousands of characters each frame was most
  // of the handoff's cost. Components are only appended to an object and
  // only leave it when freed, so the list holds while the count is the one
  // it was built from and no component was freed (AnimatorReceiverWatch).
  friend class AnimatorReceiverWatch;
  std::vector<Component*> receivers_;
  std::size_t receiversFrom_ = 0;  // the object's component count when built
  bool receiversStale_ = true;

  Vec3 deltaPosition_{0.f};
  Quat deltaRotation_{1.f, 0.f, 0.f, 0.f};
  Vec3 rootPosition_{0.f};
  Quat rootRotation_{1.f, 0.f, 0.f, 0.f};
  float lastDeltaTime_ = 0.f;
};

}  // namespace engine
