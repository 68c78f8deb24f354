#pragma once
// A controller with some clips replaced: states keep their graph, but a state
// whose clip slot ("state1", "state9") is overridden takes the new clip's
// length and looping. Several animators may share one override controller.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/animator_controller.h"

namespace engine {

class AnimatorOverrideController final : public RuntimeAnimatorController {
 public:
  explicit AnimatorOverrideController(std::shared_ptr<const RuntimeAnimatorController> base);

  const std::shared_ptr<const RuntimeAnimatorController>& runtimeAnimatorController() const { return base_; }
  // The clip slots the base controller's states use, in state order.
  std::vector<std::string> slots() const;
  bool hasSlot(std::string_view slot) const;
  // Nothing puts the base controller's clip back. An unknown slot or a clip
  // whose length is not positive is reported and ignored.
  void set(std::string_view slot, std::optional<AnimationClip> clip);
  std::optional<AnimationClip> get(std::string_view slot) const;

 private:
  void rebuild();
  std::shared_ptr<const RuntimeAnimatorController> base_;
  std::map<std::string, AnimationClip, std::less<>> overrides_;
};

}  // namespace engine
