/*
 * Brings a linked citizen round to its partner by animated turning steps and then keeps it
 * aligned. rotateBodyToPartner() drives each pass: determinesOrientation() measures the pair and
 * sets isRotating, the playback speed and "frente_a_frente", then either a turn step is requested
 * or the speed returns to normal. snapToInteractor() acts only once the flag is up. While
 * isRotating holds, onAnimatorMove() copies the animation's pose to the body.
 */
#include "crowd/body/look_at.h"

#include "crowd/body/navigation.h"
#include "crowd/body/walker_ai.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/population/gajo_citizen.h"
#include "platform/animation/animator.h"
#include "platform/animation/animator_hash.h"
#include "platform/core/game_object.h"
#include "platform/loop/time.h"
#include "platform/physics/rigidbody.h"

namespace Crowd {
namespace {

constexpr float kFacingProbe = 0.01f;  // m each moves along its forward to tell facing away
constexpr float kSnapBand = 0.25f;     // |measure| above this snaps straight at the partner
const engine::AnimatorParam kFaceToFace{engine::animatorHash("frente_a_frente")};

}  // namespace

// A clone finds its citizen and animator again on its first frame.
LookAt::LookAt(const LookAt& o) : engine::Component(o), layerIndex(o.layerIndex), speed(o.speed) {}

// A component not found leaves its handle empty, and the gaze steps then return early.
void LookAt::start() {
  if (engine::Rigidbody* body = gameObject().getComponent<engine::Rigidbody>())
    body->constraints = engine::RigidbodyConstraints::FreezePositionY;
  gajo = gameObject().getComponent<GajoCitizen>();
  anim = gameObject().getComponent<engine::Animator>();
}

engine::Ref<GajoCitizen> LookAt::partner() const {
  const GajoCitizen* g = gajo.get();
  if (!g || !g->behavior || !g->behavior->Interacao()) return nullptr;
  return g->behavior->Interacao()->interactingPartner();
}

// isInteracting is also raised for a producer, so callers check partner() as well.
bool LookAt::inLink() const {
  const GajoCitizen* g = gajo.get();
  return g && g->behavior && g->behavior->Interacao() && g->behavior->Interacao()->isInteracting;
}

void LookAt::rotateBodyToPartner() {
  const GajoCitizen* other = partner().get();
  if (!other || !inLink() || !anim.exists()) return;
  determinesOrientation();
  if (isRotating) {
    // gajo needs no check: partner() returned a citizen, which it can only do through gajo.
    const WalkerAI* w = gajo->walker.get();
    if (Navigation* nav = w ? w->Navigation() : nullptr)
      nav->makeOneRotationStep(other->transform().position() - transform().position());
  } else {
    anim->setSpeed(1.f);
  }
  snapToInteractor(dotOrientacoes);
}

// Once "frente_a_frente" is up, no branch starts a turn again, wherever the partner goes;
// snapToInteractor() follows it until the flag is lowered.
void LookAt::determinesOrientation() {
  const GajoCitizen* other = partner().get();
  engine::Animator* a = anim.get();
  if (!other || !a) return;
  const engine::Transform& me = transform();
  const engine::Transform& them = other->transform();
  const engine::Vec3 p = me.position();
  const engine::Vec3 q = them.position();
  const float m = glm::dot(me.forward(), p - q);
  const bool faceToFace = a->getBool(kFaceToFace);
  dotOrientacoes = m;

  bool behindOrAway;
  if (m < -0.1f) {
    // If a small move forward by both widens the gap, they face apart. At 1 m, with this body 60
    // degrees off and the partner's back turned, the gap grows to about 1.005.
    const float moved = engine::distance(p + me.forward() * kFacingProbe, q + them.forward() * kFacingProbe);
    behindOrAway = moved > engine::distance(p, q);
    if (behindOrAway) dotOrientacoes = kFacingAway;
  } else {
    behindOrAway = m > 0.f;
  }

  auto turning = [&](float playSpeed) {
    a->setSpeed(playSpeed);
    isRotating = true;
    a->setBool(kFaceToFace, false);
  };
  // The measure scales with distance. With the flag down, 0.5 plays at 2.5, -0.5 at 1.25 and -0.95
  // at 1.05, while -1.2 passes all three tests and counts as facing.
  if (behindOrAway && !faceToFace) return turning(2.5f);
  if (dotOrientacoes > -0.925f && !faceToFace) return turning(1.25f);
  if (dotOrientacoes > -1.001f && !faceToFace) return turning(1.05f);
  a->setSpeed(1.f);
  isRotating = false;
  a->setBool(kFaceToFace, true);
}

void LookAt::snapToInteractor(float d) {
  const GajoCitizen* other = partner().get();
  const engine::Animator* a = anim.get();
  if (!other || !a || !a->getBool(kFaceToFace)) return;
  engine::Transform& me = transform();
  const engine::Vec3 q = other->transform().position();
  targetDir = q - me.position();
  targetDir.y = 0.f;
  // Directly above or below the partner there is no horizontal direction to look along.
  if (targetDir == engine::Vec3(0.f)) return;
  // A measure of -1.2 snaps at once; 0.1 lies inside the band and takes the slow turn below.
  if (d < -kSnapBand || d > kSnapBand) {
    // Level with the partner, so a pair on a slope stays upright.
    me.lookAt({q.x, me.position().y, q.z});
    return;
  }
  speed = 0.5f;
  me.setRotation(engine::rotateTowards(me.rotation(), engine::lookRotation(targetDir),
                                       speed * engine::Time::deltaTime()));
}

void LookAt::onAnimatorMove() {
  // The flag first: most of the crowd is not turning towards anyone.
  if (!isRotating) return;
  const engine::Animator* a = anim.get();
  // isRotating can outlast the link, so the link is checked again before the body is moved.
  if (!a || !gajo.exists() || !partner().exists() || !inLink()) return;
  transform().setRotation(a->targetRotation());
  transform().setPosition(a->targetPosition());
}

}  // namespace Crowd
