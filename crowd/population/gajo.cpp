/*
 * Keeps a process-wide list of enabled characters and builds the body that characters share. Each
 * character stores its own slot in the list, so it can leave without a search. Enabling lists it
 * and hands it to the NeighbourIndex; disabling only unlists it, and destruction also untracks it.
 */
#include "crowd/population/gajo.h"

#include "crowd/body/walker_ai.h"
#include "crowd/population/neighbour_index.h"
#include "platform/animation/animator.h"
#include "platform/animation/animator_controller.h"
#include "platform/core/game_object.h"
#include "platform/core/layers.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/terrain.h"

namespace Crowd {
namespace {

// Built on first use, so the list exists however early a character asks for it.
std::vector<Gajo*>& registry() {
  static std::vector<Gajo*> r;
  return r;
}

}  // namespace

const std::vector<Gajo*>& Gajo::activeGajos() { return registry(); }

void Gajo::joinRegistry() {
  NeighbourIndex::instance().track(*this);
  // The tracking above is repeated on each enable, but a character already holding a slot is not
  // listed twice.
  if (registryIndex_ >= 0) return;
  registryIndex_ = static_cast<std::int32_t>(registry().size());
  registry().push_back(this);
}

void Gajo::leaveRegistry() {
  if (registryIndex_ < 0) return;
  auto& r = registry();
  const auto slot = static_cast<std::size_t>(registryIndex_);
  // Removing A from [A, B, C] moves C into slot 0 and sets its index to 0. When the leaver is
  // itself last, these writes land on itself, so its index may become -1 only after them.
  r[slot] = r.back();
  r[slot]->registryIndex_ = registryIndex_;
  r.pop_back();
  registryIndex_ = -1;
}

Gajo::~Gajo() {
  leaveRegistry();
  NeighbourIndex::instance().untrack(*this);
}
void Gajo::onEnable() { joinRegistry(); }
void Gajo::onDisable() { leaveRegistry(); }
// Here rather than only in the destructor: the object and its transform are
// certain to exist during the destruction calls.
void Gajo::onDestroy() {
  leaveRegistry();
  NeighbourIndex::instance().untrack(*this);
}

// Call once per object: the capsule and the walker are added without looking for existing ones.
void Gajo::initializeGajo() {
  engine::GameObject& go = gameObject();
  engine::Transform& t = transform();
  if (const engine::Terrain* terrain = engine::Terrain::activeTerrain()) {
    const engine::Vec3 p = t.position();
    t.setPosition({p.x, terrain->sampleHeight(p), p.z});
  }
  if (!go.getComponent<engine::NavMeshAgent>()) go.addComponent<engine::NavMeshAgent>();

  engine::Rigidbody* body = go.getComponent<engine::Rigidbody>();
  if (!body) body = go.addComponent<engine::Rigidbody>();
  body->drag = 0.f;
  body->mass = 1.f;
  body->angularDrag = 0.05f;
  body->useGravity = true;
  body->collisionDetectionMode = engine::CollisionDetectionMode::ContinuousDynamic;
  body->isKinematic = true;
  body->constraints = engine::RigidbodyConstraints::FreezeRotationY;

  engine::CapsuleCollider* capsule = go.addComponent<engine::CapsuleCollider>();
  capsule->isTrigger = false;
  // Centre 1 and height 2 span 0 to 2, which puts the object's origin at the feet.
  capsule->center = {0.f, 1.f, 0.f};
  capsule->radius = 0.5f;
  capsule->height = 2.f;

  WalkerAI* w = go.addComponent<WalkerAI>();
  walker = w;
  w->myawake();

  engine::Animator* a = go.getComponent<engine::Animator>();
  if (!a) a = go.addComponent<engine::Animator>();
  anim = a;
  a->setRuntimeAnimatorController(engine::AnimatorController::load("Hivara/Animators/LocomotionController"));
  a->setApplyRootMotion(true);
  a->setCullingMode(engine::AnimatorCullingMode::CullUpdateTransforms);
  a->setUpdateMode(engine::AnimatorUpdateMode::Normal);

  go.setLayer(engine::Layers::define("Gajos"));
}

}  // namespace Crowd
