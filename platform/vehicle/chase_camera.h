#pragma once
// The driving camera: on the camera object (which also carries the engine's
// Camera), it follows `target` smoothly in game time. Modes: chase, far
// chase, bonnet, top-down. It never ends inside a building: the way from the
// car to the wanted point is swept with a small sphere and the camera stops short.
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/math/math.h"
#include "platform/physics/physics.h"

namespace engine {

class GameObject;

class ChaseCamera : public Component {
 public:
  enum Mode { Chase = 0, FarChase = 1, Bonnet = 2, TopDown = 3, ModeCount = 4 };

  Ref<GameObject> target;
  bool readInputActions = true;  // NextCamera switches the mode
  float followSharpness = 6.f;   // 1/s: how fast the camera closes on its wanted pose
  float collisionRadius = 0.3f;  // m, of the sweep that keeps it out of walls

  void nextMode();
  int mode() const { return mode_; }
  void setMode(int mode);
  // Jumps to the wanted pose at once (after a reset or a teleport).
  void snap();

  void lateUpdate() override;

 private:
  struct Pose {
    Vec3 position{0.f};
    Quat rotation{1.f, 0.f, 0.f, 0.f};
  };
  Pose wanted(const GameObject& car) const;
  Vec3 keepOutOfWalls(const GameObject& car, const Vec3& from, const Vec3& to) const;

  int mode_ = Chase;
  mutable std::vector<RaycastHit> hits_;  // reused by the sweep
  bool snapNext_ = true;
};

}  // namespace engine
