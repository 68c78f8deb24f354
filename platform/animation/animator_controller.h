#pragma once
// Animator controllers as data: parameters with defaults, layers of states,
// transitions with conditions, and root motion per state. A controller is
// loaded once and shared, immutable, by every animator that plays it; the
// file format is described in platform/animation/README.md.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/animation_clip.h"
#include "platform/animation/animator_hash.h"

namespace engine {

class AnimatorController;

enum class AnimatorControllerParameterType : std::uint8_t { Float, Int, Bool, Trigger };

struct AnimatorControllerParameter {
  std::string name;
  int nameHash = 0;
  AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
  float defaultFloat = 0.f;
  int defaultInt = 0;
  bool defaultBool = false;
};

enum class AnimatorConditionMode : std::uint8_t { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  int parameter = 0;  // index into the controller's parameters
  float threshold = 0.f;
};

struct AnimatorStateTransition {
  int destination = 0;  // state index within the layer
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 1.f;  // normalized time of the source state
  float duration = 0.f;  // seconds, or normalized source time when !fixedDuration
  bool fixedDuration = true;
  float offset = 0.f;                // normalized start time in the destination
  bool canTransitionToSelf = false;  // any-state transitions only
};

// One component of root motion: constant + scale * parameter (when it has one).
struct RootMotionTerm {
  float constant = 0.f;
  int parameter = -1;  // index of a Float or Int parameter, -1 for none
  float scale = 1.f;
};

struct RootMotionDef {
  bool active = false;
  RootMotionTerm velocity[3];  // local m/s: x sideways, y up, z forward
  RootMotionTerm yawRate;      // degrees per second, positive turns right
};

struct AnimatorStateDef {
  std::string name;
  std::string fullPath;  // "<layer>.<state>"
  int nameHash = 0;
  int fullPathHash = 0;
  std::string clip;    // clip slot an override controller can replace; may be empty
  float length = 1.f;  // seconds of the state's own clip
  bool loop = false;
  float speed = 1.f;
  int speedParameter = -1;  // Float parameter multiplying speed, -1 for none
  RootMotionDef rootMotion;
  std::vector<AnimatorStateTransition> transitions;
  int globalIndex = 0;     // index over all layers' states (clip table, behaviours)
  int behaviourBegin = 0;  // range in AnimatorController::behaviourNames()
  int behaviourCount = 0;
};

struct AnimatorLayerDef {
  std::string name;
  int nameHash = 0;
  float defaultWeight = 1.f;
  int defaultState = 0;
  std::vector<AnimatorStateDef> states;
  std::vector<AnimatorStateTransition> anyStateTransitions;
};

// The timing an animator uses for each state, after overrides.
struct StateClip {
  float length = 1.f;
  bool loop = false;
};

// What an animator plays: a controller, or an override controller built on one.
class RuntimeAnimatorController {
 public:
  virtual ~RuntimeAnimatorController() = default;
  // False only for an override controller built on nothing.
  bool valid() const { return definition_ != nullptr; }
  const AnimatorController& definition() const { return *definition_; }
  // Indexed by AnimatorStateDef::globalIndex.
  const std::vector<StateClip>& stateClips() const { return stateClips_; }
  const std::string& name() const { return name_; }

 protected:
  const AnimatorController* definition_ = nullptr;
  std::vector<StateClip> stateClips_;
  std::string name_;
};

class AnimatorController final : public RuntimeAnimatorController {
 public:
  // Both log a clear error naming the source and return nothing when the
  // text is not a valid controller.
  static std::shared_ptr<const AnimatorController> parse(std::string_view jsonText,
                                                         std::string_view sourceName);
  static std::shared_ptr<const AnimatorController> loadFile(const std::filesystem::path& file);
  // A resource path ("Hivara/Animators/Mercadeiro", resolved with ".json").
  // Results are cached by path, failures too, so a
  // thousand characters share one controller and a bad file is reported once.
  // Nothing (and no log line) when no such file exists.
  static std::shared_ptr<const AnimatorController> load(std::string_view path);
  static void clearCache();

  const std::vector<AnimatorControllerParameter>& parameters() const { return parameters_; }
  const std::vector<AnimatorLayerDef>& layers() const { return layers_; }
  const std::vector<std::string>& behaviourNames() const { return behaviourNames_; }
  int stateCount() const { return static_cast<int>(stateClips_.size()); }

  // -1 when absent.
  int parameterIndex(int nameHash) const;
  int layerIndex(int nameHash) const;
  // Matches the state's short name hash or its full path hash.
  int stateIndex(int layer, int hash) const;

  AnimatorController() { definition_ = this; }
  AnimatorController(const AnimatorController&) = delete;
  AnimatorController& operator=(const AnimatorController&) = delete;

 private:
  friend class ControllerParser;
  std::vector<AnimatorControllerParameter> parameters_;
  std::vector<std::pair<int, int>> parameterByHash_;  // (hash, index), sorted by hash
  std::vector<AnimatorLayerDef> layers_;
  std::vector<std::string> behaviourNames_;
};

}  // namespace engine
