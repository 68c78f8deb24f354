/*
 * Places the camera each frame from its target's transform. The late update takes a mode switch
 * from input, asks for the ideal pose of the current mode, eases towards it unless a snap is
 * pending, then shortens the result against fixed colliders before writing the transform. Bonnet
 * mode skips both easing and sweep, so it stays rigidly on the car.
 */
#include "platform/vehicle/chase_camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/input/input_actions.h"
#include "platform/loop/time.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "platform/vehicle/car_controller.h"

namespace engine {
namespace {

struct ModeShape {
  float back;    // m behind the car
  float height;  // m above the car's centre
  float lookAhead;
};
constexpr ModeShape kChase{6.f, 2.4f, 3.f};
constexpr ModeShape kFar{11.f, 4.8f, 4.f};
constexpr float kTopDownHeight = 38.f;
constexpr float kPivotHeight = 1.2f;  // the sweep starts above the car's centre

// The heading on the ground plane, so pitch and roll don't swing the camera. With the nose
// straight up, forward has no flat part left and the flattened underside direction gives the
// heading instead.
Vec3 flatForward(const Transform& t) {
  Vec3 f = t.forward();
  f.y = 0.f;
  if (glm::length(f) < 1e-3f) f = t.up() * -1.f, f.y = 0.f;
  return glm::length(f) < 1e-3f ? kForward : glm::normalize(f);
}

}  // namespace

void ChaseCamera::nextMode() {
  mode_ = (mode_ + 1) % ModeCount;
  snapNext_ = mode_ == Bonnet || mode_ == TopDown;
}

void ChaseCamera::setMode(int mode) {
  // An out-of-range mode is ignored and the current one stays.
  if (mode < 0 || mode >= ModeCount) return;
  mode_ = mode;
}

void ChaseCamera::snap() { snapNext_ = true; }

ChaseCamera::Pose ChaseCamera::wanted(const GameObject& car) const {
  const Transform& t = car.transform();
  const Vec3 p = t.position();
  const Vec3 f = flatForward(t);
  Pose out;
  switch (mode_) {
    case Bonnet: {
      float top = 0.6f, front = 0.5f;
      if (const auto* c = car.getComponent<CarController>()) {
        const CarDefinition& d = c->definition();
        // Subtracting the centre of mass turns car-frame values into offsets from the transform's
        // origin. With the default definition: 0.8 + 0.55 - 0.5 = 0.85 m up.
        top = d.bodyCenter.y + d.bodySize.y * 0.5f - d.centreOfMass.y;
        front = d.bodyCenter.z + d.bodySize.z * 0.18f - d.centreOfMass.z;
      }
      out.position = t.transformPoint(Vec3(0.f, top + 0.15f, front));
      out.rotation = t.rotation();
      return out;
    }
    case TopDown:
      out.position = p + Vec3(0.f, kTopDownHeight, 0.f);
      // Looking straight down, world up is parallel to the view and can't fix the roll, so the
      // heading serves as up.
      out.rotation = lookRotation(-kUp, f);
      return out;
    default: {
      const ModeShape& s = mode_ == FarChase ? kFar : kChase;
      // Bigger cars are followed from further back, so they fill the view alike.
      float scale = 1.f;
      // A body 8.6 m long gives 2, so chase sits 12 m back; smaller cars stay at 1.
      if (const auto* c = car.getComponent<CarController>())
        scale = std::max(1.f, std::max(c->definition().bodySize.z / 4.3f, c->definition().bodySize.y / 1.4f));
      out.position = p - f * (s.back * scale) + Vec3(0.f, s.height * scale, 0.f);
      const Vec3 look = p + f * s.lookAhead + Vec3(0.f, 0.6f, 0.f);
      out.rotation = lookRotation(look - out.position, kUp);
      return out;
    }
  }
}

// Sweeps a small sphere from above the car towards `to` and stops short of the
// first static collider; moving bodies (the car, people) never pull it in.
Vec3 ChaseCamera::keepOutOfWalls(const GameObject& car, const Vec3& from, const Vec3& to) const {
  const Vec3 d = to - from;
  const float length = glm::length(d);
  if (length < 1e-3f) return to;
  const Vec3 dir = d / length;
  const int n = Physics::sphereCastAll(from, collisionRadius, dir, hits_, length,
                                       Physics::kDefaultRaycastLayers, QueryTriggerInteraction::Ignore);
  for (int i = 0; i < n; ++i) {
    const RaycastHit& h = hits_[static_cast<std::size_t>(i)];
    if (h.rigidbody) continue;
    if (h.gameObject && h.gameObject->transform().isChildOf(car.transform())) continue;
    // Relies on hits arriving nearest first. The 5 cm gap never pushes the camera behind the
    // pivot.
    return from + dir * std::max(0.f, h.distance - 0.05f);
  }
  return to;
}

void ChaseCamera::lateUpdate() {
  if (readInputActions) {
    if (const InputActions* in = world().findSystem<InputActions>(); in && in->pressed(Action::NextCamera))
      nextMode();
  }
  const GameObject* car = target.get();
  if (!car) return;
  const Pose want = wanted(*car);
  Transform& t = transform();
  Vec3 pos = want.position;
  Quat rot = want.rotation;
  if (!snapNext_ && mode_ != Bonnet) {
    // Exponential easing closes the same share per second at any frame rate: about 0.095 of the
    // gap at sharpness 6 and 1/60 s.
    const float k = 1.f - std::exp(-followSharpness * Time::deltaTime());
    pos = glm::mix(t.position(), want.position, k);
    rot = glm::slerp(t.rotation(), want.rotation, k);
  }
  // Cleared only once a target was followed, so a snap requested without one waits.
  snapNext_ = false;
  if (mode_ != Bonnet) {
    const Vec3 pivot = car->transform().position() + Vec3(0.f, kPivotHeight, 0.f);
    // Swept after easing, because the eased point can lie in a wall even when the wanted one
    // doesn't.
    pos = keepOutOfWalls(*car, pivot, pos);
  }
  t.setPositionAndRotation(pos, rot);
}

}  // namespace engine
