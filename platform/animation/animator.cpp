/*
 * Plays state machines over a shared, read-only controller definition: each animator holds its own
 * parameter values and one runtime record per layer. A step first delivers any owed enter calls,
 * then advances each layer's clocks, tests or progresses transitions, and gathers root motion from
 * layer 0 for the transform or for the object's onAnimatorMove components. State behaviours are
 * called in the middle of these operations and may play other states or install another
 * controller. Code that continues after such a call therefore compares bindVersion_, and the
 * layer's version where it matters, with the values it saved before. Parameter access ends in an
 * index into params_, where -1 stands for a reported fault and turns the access into a no-op.
 */
#include "platform/animation/animator.h"

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <tuple>

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/loop/time.h"

namespace engine {

namespace {
// Returned by reference when there is no controller or the layer is out of range, so both objects
// have to outlive the call.
const std::vector<AnimatorControllerParameter> kNoParameters;
const std::string kNoName;

// Only negative infinity (kKeepTime) means keep; every finite time, negative ones included, is an
// explicit start time.
bool keepTime(float t) { return std::isinf(t) && t < 0.f; }

const char* typeName(AnimatorControllerParameterType t) {
  switch (t) {
    case AnimatorControllerParameterType::Float: return "Float";
    case AnimatorControllerParameterType::Int: return "Int";
    case AnimatorControllerParameterType::Bool: return "Bool";
    case AnimatorControllerParameterType::Trigger: return "Trigger";
  }
  return "?";
}

// Thousands of animators share a controller: report each fault once.
std::set<std::tuple<const void*, int, int>>& warned() {
  // A function-local static is built on first use, so it exists even for a caller that runs during
  // static initialisation.
  static std::set<std::tuple<const void*, int, int>> w;
  return w;
}
// The names AnimatorParams were made for, one slot each (a name made twice
// shares its slot). They are made mostly at static initialisation; one made
// later is resolved by animators that bind after it.
struct ParamNames {
  static constexpr int kCapacity = 1024;
  std::mutex mutex;
  // Entries below count are never changed again, which lets bind() read them without taking the
  // mutex.
  std::array<int, kCapacity> hashes{};
  std::atomic<int> count{0};
};

ParamNames& paramNames() {
  // Built on first use because AnimatorParams in other translation units may be constructed before
  // this one's globals.
  static ParamNames n;
  return n;
}

// Returns the slot for a hash, adding it when it is new. The mutex serialises writers, so the same
// name made twice at once cannot take two slots.
int paramSlot(int hash) {
  ParamNames& n = paramNames();
  std::lock_guard<std::mutex> lock(n.mutex);
  const int count = n.count.load(std::memory_order_relaxed);
  for (int i = 0; i < count; ++i)
    if (n.hashes[static_cast<std::size_t>(i)] == hash) return i;
  // With the table full the param gets -1, which as an unsigned index lies past any slots_ vector
  // and sends each access through the lookup by hash.
  if (count == ParamNames::kCapacity) return -1;
  n.hashes[static_cast<std::size_t>(count)] = hash;
  // The hash is written before the count is released; a reader that acquires the new count is thus
  // sure to see the hash it covers.
  n.count.store(count + 1, std::memory_order_release);
  return count;
}
}  // namespace

// hash_ is declared before slot_ and so is initialised first, which paramSlot(hash_) relies on.
// name_ is only a view: the text must live as long as the param.
AnimatorParam::AnimatorParam(std::string_view name)
    : hash_(animatorHash(name)), slot_(paramSlot(hash_)), name_(name) {}

AnimatorParam::AnimatorParam(int nameHash) : hash_(nameHash), slot_(paramSlot(nameHash)) {}

// Copies the settings and shares the controller, but not parameter values, layer states,
// behaviours or receivers. def_ is still null when the controller is installed, so no exit calls
// go out from the new object.
Animator::Animator(const Animator& o)
    : Component(o),
      speed_(o.speed_),
      applyRootMotion_(o.applyRootMotion_),
      cullingMode_(o.cullingMode_),
      updateMode_(o.updateMode_) {
  setRuntimeAnimatorController(o.controller_);
}

Animator::~Animator() = default;

// True the first time a fault is seen for this definition. The kinds keep faults on one hash
// apart: 0 is a missing parameter, 1 to 5 a type mismatch by Op, 10 + layer a missing state (9 for
// layer -1), 100 an unregistered behaviour.
bool Animator::firstReport(int key, int kind) const {
  // find before insert: a repeated fault must not allocate a node each time.
  const auto k = std::make_tuple(static_cast<const void*>(def_), key, kind);
  if (warned().contains(k)) return false;
  warned().insert(k);
  return true;
}

// ---- controller ----

void Animator::setRuntimeAnimatorController(std::shared_ptr<const RuntimeAnimatorController> controller) {
  if (controller && !controller->valid()) {
    Debug::warning("animator: the override controller \"" + controller->name() +
                   "\" has no base controller; the animator plays nothing");
    controller = nullptr;
  }
  // States that were entered get their exit calls, as on rebind; marking
  // them pending first keeps a nested call from exiting them again.
  if (def_ && !pendingEnter_) {
    pendingEnter_ = true;
    // An exit call may itself install a controller. The layers then belong to that one, whose
    // states were not entered yet, so the loop has to stop.
    const unsigned bound = bindVersion_;
    for (int li = 0; li < layerCount() && bindVersion_ == bound; ++li) {
      // A copy, because the exit call for the current state may change the layer before the next
      // state's exit is sent.
      const LayerRuntime l = layers_[static_cast<std::size_t>(li)];
      notify(li, l.current, l.currentTime, false);
      if (l.next >= 0 && bindVersion_ == bound) notify(li, l.next, l.nextTime, false);
    }
  }
  // Inside a callback one of these behaviours is still running and notify() still reads its state
  // definition, so both are parked until the outermost notify() returns.
  if (callbackDepth_ > 0) {
    for (auto& b : behaviours_) retiredBehaviours_.push_back(std::move(b));
    if (controller_) retiredControllers_.push_back(controller_);
  }
  controller_ = std::move(controller);
  bind();
}

// Rebuilds everything that depends on the controller: parameter values, slots, layers and
// behaviour instances. Raw pointers def_ and clips_ point into controller_, so they must be
// refreshed together with it.
void Animator::bind() {
  // Raised before anything is torn down, so that a callback loop further up the stack sees that
  // its references and indices are no longer current.
  ++bindVersion_;
  behaviours_.clear();
  def_ = controller_ ? &controller_->definition() : nullptr;
  clips_ = controller_ ? &controller_->stateClips() : nullptr;
  slots_.clear();
  if (!def_) {
    params_.clear();
    layers_.clear();
    pendingEnter_ = false;
    return;
  }
  params_.assign(def_->parameters().size(), ParamValue{});
  const ParamNames& names = paramNames();
  // Covers the names known right now. A param made later has a slot past the end and falls back to
  // the lookup by hash until the next bind.
  slots_.resize(static_cast<std::size_t>(names.count.load(std::memory_order_acquire)));
  for (std::size_t s = 0; s < slots_.size(); ++s) {
    const int i = def_->parameterIndex(names.hashes[s]);
    // A name this controller lacks keeps index -1. The type is stored beside the index so that
    // paramFor() can check it without touching the definition.
    if (i >= 0) slots_[s] = {i, def_->parameters()[static_cast<std::size_t>(i)].type};
  }
  layers_.assign(def_->layers().size(), LayerRuntime{});
  const auto& behaviourNames = def_->behaviourNames();
  behaviours_.resize(behaviourNames.size());
  for (const auto& layer : def_->layers()) {
    for (const auto& s : layer.states) {
      // Each state owns a contiguous slice of behaviours_: with behaviourBegin 3 and
      // behaviourCount 2 it owns entries 3 and 4.
      for (int k = s.behaviourBegin; k < s.behaviourBegin + s.behaviourCount; ++k) {
        const std::string& n = behaviourNames[static_cast<std::size_t>(k)];
        // An unregistered name leaves a null entry, which keeps the later indices aligned;
        // notify() skips it.
        behaviours_[static_cast<std::size_t>(k)] = StateMachineBehaviours::create(n);
        if (!behaviours_[static_cast<std::size_t>(k)] && firstReport(animatorHash(n), 100))
          Debug::warning("animator controller \"" + controller_->name() + "\": state \"" + s.fullPath +
                         "\" has the behaviour \"" + n + "\", which no code has registered");
      }
    }
  }
  resetToDefaults();
}

// Needs a bound definition, with params_ and layers_ already sized to it. Makes no calls itself:
// the entry states are only marked as owing their enter calls.
void Animator::resetToDefaults() {
  const auto& ps = def_->parameters();
  for (std::size_t i = 0; i < ps.size(); ++i) {
    switch (ps[i].type) {
      case AnimatorControllerParameterType::Float: params_[i] = {ps[i].defaultFloat, 0}; break;
      case AnimatorControllerParameterType::Int: params_[i] = {0.f, ps[i].defaultInt}; break;
      case AnimatorControllerParameterType::Bool: params_[i] = {0.f, ps[i].defaultBool ? 1 : 0}; break;
      case AnimatorControllerParameterType::Trigger: params_[i] = {}; break;
    }
  }
  for (std::size_t li = 0; li < layers_.size(); ++li) {
    // The version carries on across the reset. Restarting at 0 could bring back a number that a
    // playAt() or switchTo() further up the stack saved, and it would take the layer for
    // unchanged.
    const unsigned v = layers_[li].version + 1;
    layers_[li] = LayerRuntime{};
    layers_[li].current = def_->layers()[li].defaultState;
    layers_[li].weight = def_->layers()[li].defaultWeight;
    layers_[li].version = v;
  }
  deltaPosition_ = Vec3(0.f);
  deltaRotation_ = identityRotation();
  pendingEnter_ = true;
}

void Animator::rebind() {
  if (!def_) return;
  // While enter calls are still owed, no state has been entered, so none is due an exit call.
  if (!pendingEnter_) {
    pendingEnter_ = true;  // a nested rebind from an exit call must not exit again
    const unsigned bound = bindVersion_;
    for (int li = 0; li < layerCount() && bindVersion_ == bound; ++li) {
      const LayerRuntime l = layers_[static_cast<std::size_t>(li)];
      notify(li, l.current, l.currentTime, false);
      if (l.next >= 0 && bindVersion_ == bound) notify(li, l.next, l.nextTime, false);
    }
    if (bindVersion_ != bound) return;  // an exit call installed another controller
  }
  resetToDefaults();
}

// Enter calls for the entry states are delayed until the first step, play or cross-fade, not made
// while a controller is being installed.
void Animator::ensureEntered() {
  if (!pendingEnter_) return;
  // Cleared before the calls: an enter call that plays a state comes back through here and must
  // not start the round again.
  pendingEnter_ = false;
  const unsigned bound = bindVersion_;
  for (int li = 0; li < layerCount() && bindVersion_ == bound; ++li)
    notify(li, layers_[static_cast<std::size_t>(li)].current,
           layers_[static_cast<std::size_t>(li)].currentTime, true);
}

// ---- parameters ----

const std::vector<AnimatorControllerParameter>& Animator::parameters() const {
  return def_ ? def_->parameters() : kNoParameters;
}

bool Animator::hasParameter(int nameHash) const { return def_ && def_->parameterIndex(nameHash) >= 0; }

// Answers from the slot when this bind covered it, otherwise by hash. A missing parameter is not
// reported, since asking is not a fault.
bool Animator::hasParameter(const AnimatorParam& p) const {
  const auto s = static_cast<std::size_t>(p.slot_);
  if (s < slots_.size()) return slots_[s].index >= 0;
  return hasParameter(p.hash_);
}

int Animator::paramFor(std::string_view name, Op op) const {
  return checkParam(animatorHash(name), op, name);
}

// Resolves a hash to an index whose type suits the operation, or returns -1 after reporting the
// fault. Without a definition it stays silent.
int Animator::checkParam(int hash, Op op, std::string_view name) const {
  if (!def_) return -1;
  const int i = def_->parameterIndex(hash);
  // Built only on a fault: parameter writes are per frame and must not allocate.
  auto shown = [&] { return name.empty() ? "#" + std::to_string(hash) : "\"" + std::string(name) + "\""; };
  if (i < 0) {
    if (firstReport(hash, 0))
      Debug::warning("animator controller \"" + controller_->name() + "\": parameter " + shown() +
                     " does not exist");
    return -1;
  }
  using T = AnimatorControllerParameterType;
  const T type = def_->parameters()[static_cast<std::size_t>(i)].type;
  bool ok = false;
  const char* wanted = "";
  switch (op) {
    case Op::Float: ok = type == T::Float, wanted = "Float"; break;
    case Op::Int: ok = type == T::Int, wanted = "Int"; break;
    case Op::SetBool: ok = type == T::Bool, wanted = "Bool"; break;
    // Reading a trigger as a bool is accepted, but writing one is not: setBool on a trigger is
    // reported as a mismatch.
    case Op::GetBool: ok = type == T::Bool || type == T::Trigger, wanted = "Bool"; break;
    case Op::Trigger: ok = type == T::Trigger, wanted = "Trigger"; break;
  }
  if (!ok) {
    if (firstReport(hash, 1 + static_cast<int>(op)))
      Debug::warning("animator controller \"" + controller_->name() + "\": parameter " + shown() + " is a " +
                     typeName(type) + ", not a " + wanted);
    return -1;
  }
  return i;
}

// Reads a parameter as a float whatever its type, so bools and triggers give 0 or 1. The index
// must be valid.
float Animator::parameterValue(int i) const {
  const ParamValue& v = params_[static_cast<std::size_t>(i)];
  return def_->parameters()[static_cast<std::size_t>(i)].type == AnimatorControllerParameterType::Float
             ? v.f
             : static_cast<float>(v.i);
}

// ---- layers and state queries ----

int Animator::getLayerIndex(std::string_view layerName) const {
  return def_ ? def_->layerIndex(animatorHash(layerName)) : -1;
}

const std::string& Animator::getLayerName(int layer) const {
  if (!def_ || layer < 0 || layer >= layerCount()) return kNoName;
  return def_->layers()[static_cast<std::size_t>(layer)].name;
}

float Animator::getLayerWeight(int layer) const {
  if (layer < 0 || layer >= layerCount()) return 0.f;
  return layers_[static_cast<std::size_t>(layer)].weight;
}

void Animator::setLayerWeight(int layer, float weight) {
  if (layer < 0 || layer >= layerCount()) return;
  // Clamped to 0..1, so a weight of 1.5 is stored as 1.
  layers_[static_cast<std::size_t>(layer)].weight = clamp01(weight);
}

// The time is passed in, not read from the layer, because exit calls describe a state the layer
// may already have left.
AnimatorStateInfo Animator::makeInfo(int li, int state, float time) const {
  const AnimatorStateDef& s =
      def_->layers()[static_cast<std::size_t>(li)].states[static_cast<std::size_t>(state)];
  const StateClip& c = clipOf(s);
  AnimatorStateInfo info;
  info.fullPathHash = s.fullPathHash;
  info.shortNameHash = s.nameHash;
  info.normalizedTime = time;
  info.length = c.length;
  info.loop = c.loop;
  info.speed = s.speed;
  info.speedMultiplier = s.speedParameter >= 0 ? params_[static_cast<std::size_t>(s.speedParameter)].f : 1.f;
  return info;
}

AnimatorStateInfo Animator::getCurrentAnimatorStateInfo(int layer) const {
  if (layer < 0 || layer >= layerCount()) return {};
  const LayerRuntime& l = layers_[static_cast<std::size_t>(layer)];
  return makeInfo(layer, l.current, l.currentTime);
}

AnimatorStateInfo Animator::getNextAnimatorStateInfo(int layer) const {
  if (layer < 0 || layer >= layerCount()) return {};
  const LayerRuntime& l = layers_[static_cast<std::size_t>(layer)];
  // Outside a transition the result is a default info whose fullPathHash is 0, so its isName() is
  // false for any name.
  return l.next >= 0 ? makeInfo(layer, l.next, l.nextTime) : AnimatorStateInfo{};
}

bool Animator::isInTransition(int layer) const {
  return layer >= 0 && layer < layerCount() && layers_[static_cast<std::size_t>(layer)].next >= 0;
}

// ---- behaviours ----

void Animator::notify(int li, int state, float time, bool enter) {
  const AnimatorStateDef& s =
      def_->layers()[static_cast<std::size_t>(li)].states[static_cast<std::size_t>(state)];
  if (s.behaviourCount == 0) return;
  const AnimatorStateInfo info = makeInfo(li, state, time);
  const unsigned bound = bindVersion_;
  ++callbackDepth_;
  // Stops once a behaviour has rebound the animator, since k would then index another controller's
  // behaviours. Reading s for the loop test still works because its controller is held in
  // retiredControllers_.
  for (int k = s.behaviourBegin; k < s.behaviourBegin + s.behaviourCount && bindVersion_ == bound; ++k) {
    StateMachineBehaviour* b = behaviours_[static_cast<std::size_t>(k)].get();
    if (!b) continue;
    if (enter)
      b->onStateEnter(*this, info, li);
    else
      b->onStateExit(*this, info, li);
  }
  // Nested calls raise the depth, so what was replaced is freed only when no behaviour call of
  // this animator is left on the stack.
  if (--callbackDepth_ == 0) {
    retiredBehaviours_.clear();
    retiredControllers_.clear();
  }
}

// ---- play and cross-fade ----

bool Animator::findState(int hash, int layer, int& li, int& si, std::string_view nameForLog) const {
  if (!def_) return false;
  const int first = layer < 0 ? 0 : layer;
  const int last = layer < 0 ? layerCount() - 1 : layer;
  // The second test covers an explicit layer past the end: nothing is searched and the miss is
  // reported below.
  for (int l = first; l <= last && l < layerCount(); ++l) {
    const int s = def_->stateIndex(l, hash);
    if (s >= 0) {
      li = l;
      si = s;
      return true;
    }
  }
  auto shown = [&] {
    return nameForLog.empty() ? "#" + std::to_string(hash) : "\"" + std::string(nameForLog) + "\"";
  };
  if (firstReport(hash, 10 + layer))
    Debug::warning("animator controller \"" + controller_->name() + "\": no state " + shown() +
                   (layer < 0 ? std::string(" on any layer") : " on layer " + std::to_string(layer)));
  return false;
}

void Animator::play(std::string_view stateName, int layer, float normalizedTime) {
  int li = 0, si = 0;
  if (findState(animatorHash(stateName), layer, li, si, stateName)) playAt(li, si, normalizedTime);
}

void Animator::play(int stateHash, int layer, float normalizedTime) {
  int li = 0, si = 0;
  if (findState(stateHash, layer, li, si, {})) playAt(li, si, normalizedTime);
}

void Animator::playAt(int li, int si, float normalizedTime) {
  ensureEntered();
  if (li >= layerCount()) return;  // an enter call removed the controller
  LayerRuntime& l = layers_[static_cast<std::size_t>(li)];
  if (keepTime(normalizedTime)) {
    // Already playing and not blending away, so a keep request changes nothing and makes no calls.
    // An explicit time, even 0, restarts the state with an exit and an enter call.
    if (l.current == si && l.next < 0) return;
    normalizedTime = 0.f;
  }
  // The layer is switched before any callback, so a behaviour that queries the animator sees the
  // new state. The exit calls use this copy.
  const LayerRuntime old = l;
  l.current = si;
  l.currentTime = normalizedTime;
  l.next = -1;
  const unsigned v = ++l.version;
  const unsigned bound = bindVersion_;
  // False once a callback has installed a controller or moved this layer on; the newer change wins
  // and the remaining calls of this one are dropped. bindVersion_ is tested first because li may
  // no longer exist.
  auto unchanged = [&] {
    return bindVersion_ == bound && layers_[static_cast<std::size_t>(li)].version == v;
  };
  notify(li, old.current, old.currentTime, false);
  // In a transition both source and target have been entered, so both are due an exit.
  if (old.next >= 0 && unchanged()) notify(li, old.next, old.nextTime, false);
  if (unchanged()) notify(li, si, normalizedTime, true);
}

void Animator::crossFade(std::string_view stateName, float normalizedDuration, int layer, float offset) {
  int li = 0, si = 0;
  if (findState(animatorHash(stateName), layer, li, si, stateName))
    crossFadeAt(li, si, normalizedDuration, false, offset);
}

void Animator::crossFade(int stateHash, float normalizedDuration, int layer, float offset) {
  int li = 0, si = 0;
  if (findState(stateHash, layer, li, si, {})) crossFadeAt(li, si, normalizedDuration, false, offset);
}

void Animator::crossFadeInFixedTime(std::string_view stateName, float seconds, int layer, float offset) {
  int li = 0, si = 0;
  if (findState(animatorHash(stateName), layer, li, si, stateName))
    crossFadeAt(li, si, seconds, true, offset);
}

void Animator::crossFadeInFixedTime(int stateHash, float seconds, int layer, float offset) {
  int li = 0, si = 0;
  if (findState(stateHash, layer, li, si, {})) crossFadeAt(li, si, seconds, true, offset);
}

// Works in three stages: settles a blend that is already running on one state, converts the
// duration to seconds, then starts the new blend from that state.
void Animator::crossFadeAt(int li, int si, float duration, bool fixed, float offset) {
  ensureEntered();
  if (li >= layerCount()) return;
  LayerRuntime& l = layers_[static_cast<std::size_t>(li)];
  if (keepTime(offset)) {
    // Nothing to do when the state is playing alone or is already being blended in. Fading back to
    // the source of a running blend does go on.
    if ((l.next < 0 && l.current == si) || l.next == si) return;
    offset = 0.f;
  }
  int dropped = -1;
  float droppedTime = 0.f;
  if (l.next >= 0) {
    // Progress decides which state is kept as the new source. At 0.3 s of a 0.4 s blend w is 0.75,
    // so the target becomes current and the old source is dropped; at 0.1 s w is 0.25 and the
    // target is dropped.
    const float w = l.duration > 0.f ? l.elapsed / l.duration : 1.f;
    if (w >= 0.5f) {
      dropped = l.current;
      droppedTime = l.currentTime;
      l.current = l.next;
      l.currentTime = l.nextTime;
    } else {
      dropped = l.next;
      droppedTime = l.nextTime;
    }
    l.next = -1;
  }
  // Read after the choice above, because a normalized duration counts in lengths of the state
  // being left: 0.25 of a 2 s clip gives 0.5 s.
  const auto& src = def_->layers()[static_cast<std::size_t>(li)].states[static_cast<std::size_t>(l.current)];
  const float seconds = fixed ? duration : duration * clipOf(src).length;
  const unsigned v = ++l.version;
  const unsigned bound = bindVersion_;
  // The dropped state was entered earlier and will not reach finishTransition(), so its exit call
  // is sent here.
  if (dropped >= 0) notify(li, dropped, droppedTime, false);
  if (bindVersion_ != bound || layers_[static_cast<std::size_t>(li)].version != v) return;
  beginTransition(li, si, offset, seconds);
}

// ---- the step ----

void Animator::animationStep(float dt) {
  // In UnscaledTime mode the dt passed in is ignored in favour of the unscaled frame time.
  update(updateMode_ == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime() : dt);
}

void Animator::update(float deltaTime) {
  // The receivers are called after the layers step: start fetching them now,
  // as each lives in its own allocation and is otherwise a cache miss there.
  if (applyRootMotion_)
    for (Component* c : receivers_) __builtin_prefetch(c);
  // Stays zero without a controller. applyRoot() still runs then, so the root pose is recorded and
  // onAnimatorMove components are still called.
  RootDelta root;
  if (def_) {
    ensureEntered();
    const float dt = deltaTime * speed_;
    const unsigned bound = bindVersion_;
    // Only layer 0 gets the root accumulator. A callback that installs another controller ends the
    // loop, and the new layers first advance in the next step.
    for (int li = 0; li < layerCount() && bindVersion_ == bound; ++li)
      stepLayer(li, dt, li == 0 ? &root : nullptr);
  }
  // Gets the unscaled-by-speed_ deltaTime: at speed 2 the body covers twice the distance in the
  // same time, and velocity() doubles with it.
  applyRoot(root, deltaTime);
}

// State seconds per second of animator time: a state speed of 1.5 with its parameter at 0.5 gives
// 0.75.
float Animator::stateRate(const AnimatorStateDef& s) const {
  return s.speedParameter >= 0 ? s.speed * params_[static_cast<std::size_t>(s.speedParameter)].f : s.speed;
}

// Adds one state's share of the movement in the body's local space. stateSeconds already includes
// the playback rate, so a walk played at half rate moves half as far.
void Animator::addRootMotion(RootDelta& r, const AnimatorStateDef& s, float stateSeconds,
                             float weight) const {
  const RootMotionDef& m = s.rootMotion;
  if (!m.active || weight <= 0.f) return;
  auto value = [&](const RootMotionTerm& t) {
    // A term can follow a parameter: constant 0, scale 1.5 and a parameter of 2 give a rate of 3.
    return t.parameter >= 0 ? t.constant + t.scale * parameterValue(t.parameter) : t.constant;
  };
  const float k = stateSeconds * weight;
  r.local += Vec3(value(m.velocity[0]), value(m.velocity[1]), value(m.velocity[2])) * k;
  r.yaw += value(m.yawRate) * k;
}

// Advances one layer by dt. Callbacks come last on each path, after root motion is added, since
// they may rebind the animator and leave l, cur and states dangling.
void Animator::stepLayer(int li, float dt, RootDelta* root) {
  LayerRuntime& l = layers_[static_cast<std::size_t>(li)];
  const auto& states = def_->layers()[static_cast<std::size_t>(li)].states;
  const AnimatorStateDef& cur = states[static_cast<std::size_t>(l.current)];
  // The time before the advance is kept because exit times on looping states are tested against
  // the interval covered by this step.
  const float prevTime = l.currentTime;
  const float curSeconds = dt * stateRate(cur);
  // From state seconds to loops: 0.015 s of a 3 s clip adds 0.005.
  l.currentTime += curSeconds / clipOf(cur).length;

  if (l.next >= 0) {
    const AnimatorStateDef& nxt = states[static_cast<std::size_t>(l.next)];
    const float nextSeconds = dt * stateRate(nxt);
    l.nextTime += nextSeconds / clipOf(nxt).length;
    // The absolute value lets a blend progress under a negative speed too, while a dt of 0 holds
    // it.
    l.elapsed += std::fabs(dt);
    const float w = l.duration > 0.f ? clamp01(l.elapsed / l.duration) : 1.f;
    if (root) {
      // The two weights add up to 1: 0.1 s into a 0.4 s blend the source moves the body by 0.75 of
      // its motion and the target by 0.25 of its own.
      addRootMotion(*root, cur, curSeconds, 1.f - w);
      addRootMotion(*root, nxt, nextSeconds, w);
    }
    if (l.elapsed >= l.duration) finishTransition(li);
    // No transition is looked for while one is running, nor in the step that finishes it.
    return;
  }
  if (root) addRootMotion(*root, cur, curSeconds, 1.f);
  if (const AnimatorStateTransition* t = findTransition(li, prevTime)) {
    // Triggers are consumed before beginTransition() makes its calls, so one set again by a
    // behaviour there survives for a later transition.
    for (const AnimatorCondition& c : t->conditions)
      if (def_->parameters()[static_cast<std::size_t>(c.parameter)].type ==
          AnimatorControllerParameterType::Trigger)
        params_[static_cast<std::size_t>(c.parameter)].i = 0;
    const float seconds = t->fixedDuration ? t->duration : t->duration * clipOf(cur).length;
    beginTransition(li, t->destination, t->offset, seconds);
  }
}

namespace {
// Exit time on a looping state is met each loop as normalized time crosses
// exitTime + n; on a one-shot state from exitTime on.
bool exitTimeReached(const AnimatorStateTransition& t, bool loop, float prev, float now) {
  if (!t.hasExitTime) return true;
  if (!loop) return now >= t.exitTime;
  float threshold = t.exitTime;
  // Picks the first threshold after prev. With exit time 0.75 and prev 2.5 it is 0.75 +
  // floor(1.75) + 1 = 2.75, so now = 2.8 passes. From prev = 2.75 the next one is 3.75, so the
  // same crossing does not count twice.
  if (prev >= threshold) threshold += std::floor(prev - t.exitTime) + 1.f;
  return now >= threshold;
}
}  // namespace

// Returns the first transition whose exit time and conditions both hold, or null. Any-state
// transitions go first and use the current state's clock and loop flag for their exit times.
const AnimatorStateTransition* Animator::findTransition(int li, float prevTime) const {
  const LayerRuntime& l = layers_[static_cast<std::size_t>(li)];
  const AnimatorLayerDef& layer = def_->layers()[static_cast<std::size_t>(li)];
  const AnimatorStateDef& cur = layer.states[static_cast<std::size_t>(l.current)];
  const bool loop = clipOf(cur).loop;
  for (const auto& t : layer.anyStateTransitions) {
    // Without this an any-state transition whose condition stays true would restart its own
    // destination again and again.
    if (t.destination == l.current && !t.canTransitionToSelf) continue;
    if (exitTimeReached(t, loop, prevTime, l.currentTime) && conditionsHold(t)) return &t;
  }
  for (const auto& t : cur.transitions)
    if (exitTimeReached(t, loop, prevTime, l.currentTime) && conditionsHold(t)) return &t;
  return nullptr;
}

// All conditions must hold; an empty list holds, leaving the exit time alone to decide.
bool Animator::conditionsHold(const AnimatorStateTransition& t) const {
  for (const AnimatorCondition& c : t.conditions) {
    const ParamValue& v = params_[static_cast<std::size_t>(c.parameter)];
    bool holds = false;
    switch (c.mode) {
      case AnimatorConditionMode::If: holds = v.i != 0; break;
      case AnimatorConditionMode::IfNot: holds = v.i == 0; break;
      // Greater and Less work on ints and floats alike because parameterValue() converts; the
      // other modes read the integer value.
      case AnimatorConditionMode::Greater: holds = parameterValue(c.parameter) > c.threshold; break;
      case AnimatorConditionMode::Less: holds = parameterValue(c.parameter) < c.threshold; break;
      // Thresholds are stored as floats and rounded to the nearest integer, so 2.9999 matches 2.
      case AnimatorConditionMode::Equals: holds = v.i == static_cast<int>(std::lround(c.threshold)); break;
      case AnimatorConditionMode::NotEqual: holds = v.i != static_cast<int>(std::lround(c.threshold)); break;
    }
    if (!holds) return false;
  }
  return true;
}

void Animator::beginTransition(int li, int dest, float startTime, float duration) {
  // A blend without length switches at once, which also avoids keeping a transition whose progress
  // cannot be computed.
  if (duration <= 0.f) {
    switchTo(li, dest, startTime);
    return;
  }
  LayerRuntime& l = layers_[static_cast<std::size_t>(li)];
  l.next = dest;
  l.nextTime = startTime;
  l.elapsed = 0.f;
  l.duration = duration;
  ++l.version;
  // The target is entered when the blend starts and the source exits only in finishTransition(),
  // so the behaviours of both are in effect during the blend.
  notify(li, dest, startTime, true);
}

void Animator::switchTo(int li, int dest, float startTime) {
  LayerRuntime& l = layers_[static_cast<std::size_t>(li)];
  const int old = l.current;
  const float oldTime = l.currentTime;
  l.current = dest;
  l.currentTime = startTime;
  l.next = -1;
  const unsigned v = ++l.version;
  const unsigned bound = bindVersion_;
  // Exit before enter: a behaviour that undoes on exit what it did on enter
  // must leave the new state's setting in place.
  notify(li, old, oldTime, false);
  // If the exit call played something else on this layer or replaced the controller, dest is no
  // longer current and must not be entered.
  if (bindVersion_ == bound && layers_[static_cast<std::size_t>(li)].version == v)
    notify(li, dest, startTime, true);
}

// Promotes the target with the time it reached while blending. Only the old state is notified, as
// the target had its enter call in beginTransition().
void Animator::finishTransition(int li) {
  LayerRuntime& l = layers_[static_cast<std::size_t>(li)];
  const int old = l.current;
  const float oldTime = l.currentTime;
  l.current = l.next;
  l.currentTime = l.nextTime;
  l.next = -1;
  ++l.version;
  notify(li, old, oldTime, false);
}

// ---- root motion ----

void Animator::applyRoot(const RootDelta& r, float deltaTime) {
  Transform& t = transform();
  const Quat rot = t.rotation();
  const Vec3 pos = t.position();
  const bool moves = r.yaw != 0.f || r.local != Vec3(0.f);
  lastDeltaTime_ = deltaTime;
  if (!moves) {
    // Cleared explicitly, or a standing body would go on reporting the last step's movement.
    deltaPosition_ = Vec3(0.f);
    deltaRotation_ = identityRotation();
    rootPosition_ = pos;
    rootRotation_ = rot;
  } else {
    // Half the turn before the step keeps a turning walk on its arc.
    deltaPosition_ = (angleAxisDegrees(r.yaw * 0.5f, kUp) * rot) * r.local;
    deltaRotation_ = angleAxisDegrees(r.yaw, kUp);
    rootPosition_ = pos + deltaPosition_;
    // Normalised because repeated quaternion products slowly drift from unit length.
    rootRotation_ = glm::normalize(deltaRotation_ * rot);
  }
  if (!applyRootMotion_) return;
  // When a component has taken over, the animator leaves the transform alone, whatever that
  // component did with the delta.
  if (handToAnimatorMove()) return;
  if (moves) t.setPositionAndRotation(rootPosition_, rootRotation_);
}

// Marks the animators of an object that loses a component: a count alone
// cannot tell one component lost and another gained between two steps.
class AnimatorReceiverWatch final : public WorldSystem {
 public:
  explicit AnimatorReceiverWatch(World& /*world*/) {}
  // Only marks the animators; the list is rebuilt at their next handoff, when the object's
  // components are settled.
  void componentDestroyed(Component& c) override {
    const GameObject& g = c.gameObject();
    if (!g.isLive()) return;  // the whole object goes: its animators never step again
    for (const auto& other : g.components())
      if (auto* a = dynamic_cast<Animator*>(other.get())) a->receiversStale_ = true;
  }
};

void Animator::refreshReceivers() {
  GameObject& g = gameObject();
  g.world().system<AnimatorReceiverWatch>();  // from here on, losses are reported
  receivers_.clear();
  for (const auto& c : g.components())
    if (c.get() != this && c->hasHook(Hook::AnimatorMove)) receivers_.push_back(c.get());
  // The size of the whole component list, not of receivers_, as that is what handToAnimatorMove()
  // compares to notice an added component.
  receiversFrom_ = g.components().size();
  receiversStale_ = false;
}

// Returns true if at least one receiver was called. Components that have not started or are
// disabled stay listed but are skipped; if all are skipped, the animator moves the body itself.
bool Animator::handToAnimatorMove() {
  if (receiversStale_ || receiversFrom_ != gameObject().components().size()) refreshReceivers();
  bool handled = false;
  // By index: a call may add a component, and a nested step may rebuild the
  // list, which keeps its order and only grows (what is added has not started).
  for (std::size_t i = 0; i < receivers_.size(); ++i) {
    Component* c = receivers_[i];
    if (!c->started() || !c->isActiveAndEnabled()) continue;
    // Set before the call: being called counts as handling the motion, even if the component moves
    // nothing.
    handled = true;
    c->onAnimatorMove();
  }
  return handled;
}

// World-space units per second over the last step, and zero when that step had no duration, such
// as after update(0).
Vec3 Animator::velocity() const { return lastDeltaTime_ > 0.f ? deltaPosition_ / lastDeltaTime_ : Vec3(0.f); }

}  // namespace engine
