#pragma once
// The catalogue of animation clips currently loaded: the clips of every
// controller loaded by resource path, and clip libraries, in load order.
// Code that picks a clip by name (a producer's work clip, say) asks here.
#include <optional>
#include <string_view>
#include <vector>

#include "platform/animation/animation_clip.h"

namespace engine {

class AnimationClips {
 public:
  // A clip library by resource path ("Hivara/Animations/Producers", resolved
  // with ".json"): {"clips": [{"name": "...", "length": 3, "loop": true}]}.
  // Loaded once per path; a bad file is logged once and adds nothing. False
  // when nothing was added (missing or bad file).
  static bool loadLibrary(std::string_view path);
  // Oldest first; a name may appear more than once.
  static std::vector<AnimationClip> loaded();
  // Called by the controller loader: a controller's state clips join the catalogue.
  static void addControllerClips(const std::vector<AnimationClip>& clips);
  // Drops the controllers' clips (their cache was cleared), or everything.
  static void forgetControllerClips();
  static void clear();
};

// The last clip of `clips` named `name`, unless that name is `excluded`; none
// when there is no such clip.
std::optional<AnimationClip> lastClipNamed(const std::vector<AnimationClip>& clips, std::string_view name,
                                           std::string_view excluded = {});

}  // namespace engine
