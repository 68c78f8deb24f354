#pragma once
// Gaze of a citizen in a link: turns the body towards the partner with
// turning steps played faster the farther the pair is from facing, then holds
// the facing ("frente_a_frente") with a fine alignment. While it turns, the
// animation drives the body.
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/math/math.h"

namespace engine {
class Animator;
class Transform;
}  // namespace engine

namespace Crowd {

class GajoCitizen;

class LookAt : public engine::Component {
 public:
  engine::Transform* head = nullptr;  // the child "Head"; the gaze steps do not use it
  engine::Ref<engine::Animator> anim;
  engine::Ref<GajoCitizen> gajo;
  int layerIndex = 0;
  float speed = 0.5f;  // degrees per second of the fine alignment
  float step = 0.f;
  float angulo = 0.f;
  engine::Vec3 targetDir{0.f};  // horizontal direction to the partner
  bool isRotating = false;      // still turning towards the partner
  // dot(forward, own position - partner position), not normalised: minus the
  // distance when facing squarely, positive with the partner behind; 999 when
  // the two face away from each other.
  float dotOrientacoes = 0.f;

  static constexpr float kFacingAway = 999.f;

  LookAt() = default;
  LookAt(const LookAt& o);

  // Freezes the body's vertical position only; finds the citizen and animator.
  void start() override;
  // While turning in a link, the body follows the animation.
  void onAnimatorMove() override;

  // One gaze step; the citizen's per-frame link upkeep calls it.
  void rotateBodyToPartner();
  void determinesOrientation();
  void snapToInteractor(float dotOrientacoes);

 private:
  engine::Ref<GajoCitizen> partner() const;
  bool inLink() const;
};

}  // namespace Crowd
