#pragma once
// Base of every crowd character (citizens, followers, producers): the common
// physical and animation set-up, and the registry of the characters that are
// live right now; the NeighbourIndex follows where they stand.
#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace engine {
class Animator;
}

namespace Crowd {

class NeighbourIndex;
class WalkerAI;

class Gajo : public engine::Component {
 public:
  engine::Ref<WalkerAI> walker;        // walking controller on the same object; not owned
  engine::Ref<engine::Animator> anim;  // the character's animator

  Gajo() = default;
  // A clone keeps the configuration only; it joins the registry when enabled.
  Gajo(const Gajo& o) : engine::Component(o) {}
  ~Gajo() override;

  // Terrain snap, navigation agent, kinematic body, capsule, walker, animator
  // with the locomotion controller, layer "Gajos".
  void initializeGajo();

  // Subclasses that override these must call the base versions.
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

  // Characters enabled on an active object, in no fixed order (removal swaps
  // the last one into the gap). Those asked to be destroyed this frame stay
  // listed until the end of the frame; test isActiveAndEnabled() when it matters.
  static const std::vector<Gajo*>& activeGajos();
  // Position in activeGajos(), -1 when not listed.
  std::int32_t listedAt() const { return registryIndex_; }

 private:
  friend class NeighbourIndex;
  void joinRegistry();
  void leaveRegistry();
  std::int32_t registryIndex_ = -1;  // slot in activeGajos(), -1 when not listed
  std::int32_t bodyIndex_ = -1;      // record in the NeighbourIndex, -1 when not followed
};

}  // namespace Crowd
