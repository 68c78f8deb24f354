#include "platform/physics/physics_system.h"

#include <algorithm>
#include <cmath>

#include "platform/log/log.h"
#include "platform/loop/time.h"
#include "platform/physics/detail/contacts.h"
#include "platform/physics/detail/entries.h"
#include "platform/physics/detail/runtime.h"
#include "platform/physics/detail/shapes.h"

namespace engine {

using physics::BodyEntry;
using physics::ColliderEntry;
using physics::ObjectInfo;
using physics::Pose;
using physics::toBt;
using physics::toVec3;

namespace physics {
namespace {

bool kindsPair(bool triggerA, bool bodyA, bool dynamicA, bool triggerB, bool bodyB, bool dynamicB) {
  if (triggerA || triggerB) return bodyA || bodyB;
  return dynamicA || dynamicB;
}

bool pairWanted(const ObjectInfo& a, const ObjectInfo& b) {
  if (a.body && a.body == b.body) return false;
  if ((a.meets & b.layers) == 0 || (b.meets & a.layers) == 0) return false;
  return kindsPair(a.trigger, a.body, a.dynamic, b.trigger, b.body, b.dynamic);
}

// Bullet's broadphase asks the pair filter about every two overlapping
// bounds, and in a crowd nearly all of those are two characters, or a
// character and the static city, which never pair. So each of our proxies
// carries its pair kind in its filter group (beside kOurs) and the kinds it
// pairs with in its mask: the filter turns those pairs away from the two
// proxies alone, without the cache misses of reaching the objects behind them.
// Groups from bit 20 up are ours; Bullet's own filter groups sit below.
constexpr int kOurs = 1 << 20;
constexpr int kKindShift = 21;
constexpr int kKinds = 5;  // static solid, body solid, dynamic body, static trigger, body trigger
constexpr bool kKindTrigger[kKinds] = {false, false, false, true, true};
constexpr bool kKindBody[kKinds] = {false, true, true, false, true};
constexpr bool kKindDynamic[kKinds] = {false, false, true, false, false};

int kindOf(const ObjectInfo& o) {
  if (o.trigger) return o.body ? 4 : 3;
  return o.dynamic ? 2 : (o.body ? 1 : 0);
}

int kindsMetBy(int k) {
  int mask = 0;
  for (int j = 0; j < kKinds; ++j)
    if (kindsPair(kKindTrigger[k], kKindBody[k], kKindDynamic[k], kKindTrigger[j], kKindBody[j], kKindDynamic[j]))
      mask |= 1 << (kKindShift + j);
  return mask;
}

// A proxy's group and mask as other packages' objects see them.
int publicGroup(const btBroadphaseProxy* p) {
  return (p->m_collisionFilterGroup & kOurs) ? int(btBroadphaseProxy::DefaultFilter) : p->m_collisionFilterGroup;
}
int publicMask(const btBroadphaseProxy* p) {
  return (p->m_collisionFilterGroup & kOurs) ? int(btBroadphaseProxy::AllFilter) : p->m_collisionFilterMask;
}

// Of an object's half size, how far its bounds in Bullet's broadphase reach
// ahead of its move.
constexpr float kBroadphasePrediction = 0.5f;

// Children of one compound meet others only where their own layers do.
bool childShapesMeet(const btCollisionShape* s0, const btCollisionShape* s1) {
  const auto* c0 = static_cast<const ColliderEntry*>(s0->getUserPointer());
  const auto* c1 = static_cast<const ColliderEntry*>(s1->getUserPointer());
  if (!c0 || !c1) return true;
  return (Physics::collisionMask(c0->layer) & Layers::bit(c1->layer)) != 0;
}

// Bullet's damping scales velocity by (1 - d)^dt; drag scales it by
// 1 / (1 + drag·dt) per step. Equal after one step of dt.
float dampingFor(float drag, float dt) {
  if (!(drag > 0.f) || !(dt > 0.f)) return 0.f;
  return std::clamp(1.f - std::pow(1.f + drag * dt, -1.f / dt), 0.f, 1.f);
}

BodySettings settingsOf(const Rigidbody& r) {
  BodySettings s;
  s.mass = std::isfinite(r.mass) ? std::max(r.mass, 1e-4f) : 1.f;
  s.drag = std::isfinite(r.drag) ? std::max(r.drag, 0.f) : 0.f;
  s.angularDrag = std::isfinite(r.angularDrag) ? std::max(r.angularDrag, 0.f) : 0.f;
  s.useGravity = r.useGravity;
  s.isKinematic = r.isKinematic;
  s.detection = r.collisionDetectionMode;
  s.constraints = r.constraints;
  return s;
}

btVector3 axisFactor(RigidbodyConstraints c, RigidbodyConstraints x, RigidbodyConstraints y,
                     RigidbodyConstraints z) {
  return {hasConstraint(c, x) ? 0.f : 1.f, hasConstraint(c, y) ? 0.f : 1.f, hasConstraint(c, z) ? 0.f : 1.f};
}

bool sameTransform(const btTransform& a, const btTransform& b) {
  return a.getOrigin() == b.getOrigin() && a.getBasis() == b.getBasis();
}

}  // namespace

int filterGroupOf(const ObjectInfo& o) { return kOurs | (1 << (kKindShift + kindOf(o))); }
int filterMaskOf(const ObjectInfo& o) { return kindsMetBy(kindOf(o)); }

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  const int g0 = p0->m_collisionFilterGroup, g1 = p1->m_collisionFilterGroup;
  if ((g0 & g1 & kOurs) != 0 &&
      ((g0 & p1->m_collisionFilterMask) == 0 || (g1 & p0->m_collisionFilterMask) == 0))
    return false;
  const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
  const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
  const ObjectInfo* a = o0 ? infoOf(o0) : nullptr;
  const ObjectInfo* b = o1 ? infoOf(o1) : nullptr;
  if (a && b) return pairWanted(*a, *b);
  return (publicGroup(p0) & publicMask(p1)) != 0 && (publicGroup(p1) & publicMask(p0)) != 0;
}

}  // namespace physics

// ---- life ----

PhysicsSystem::PhysicsSystem(World& world)
    : world_(world),
      rt_(std::make_unique<physics::Runtime>()),
      contacts_(std::make_unique<physics::Contacts>()) {
  rt_->world.getPairCache()->setOverlapFilterCallback(&rt_->filter);
  // Only moving objects refresh their bounds each step; static ones are
  // refreshed when the sync finds them moved.
  rt_->world.setForceUpdateAllAabbs(false);
  // A moving object's broadphase bounds reach half its size ahead, so a
  // walking character re-tests its neighbours every few dozen steps rather
  // than every other one; the pairs found are only candidates either way.
  rt_->broadphase.setVelocityPrediction(physics::kBroadphasePrediction);
  rt_->world.setGravity(toBt(Physics::gravity()));
  gCompoundChildShapePairCallback = &physics::childShapesMeet;
  gCompoundCompoundChildShapePairCallback = &physics::childShapesMeet;
  settingsVersion_ = Physics::settingsVersion();
}

PhysicsSystem::~PhysicsSystem() {
  // The world frees its components before its systems, and each collider and
  // body leaves on its way out; this only empties Bullet's world in order.
  for (auto& c : colliders_) removeObject(*c);
  for (auto& b : bodies_) removeBodyFromWorld(*b);
  colliders_.clear();
  bodies_.clear();
}

std::size_t PhysicsSystem::colliderCount() const { return colliders_.size(); }
std::size_t PhysicsSystem::bodyCount() const { return bodies_.size(); }
std::size_t PhysicsSystem::touchingPairCount() const { return contacts_->size(); }
btDiscreteDynamicsWorld& PhysicsSystem::dynamicsWorld() { return rt_->world; }

// ---- the step ----

void PhysicsSystem::fixedStep(float dt) {
  if (colliders_.empty() && bodies_.empty() && contacts_->size() == 0) return;
  lastDt_ = dt;
  flushJoined();
  applySettings();
  syncBodies();
  syncColliders();
  rt_->world.stepSimulation(dt, 0);
  writeBack();
  contacts_->update(rt_->dispatcher, world_);
}

void PhysicsSystem::syncTransforms() {
  flushJoined();
  applySettings();
  syncBodies();
  syncColliders();
  // Outside a step Bullet does not refresh moving objects' bounds itself.
  for (auto& b : bodies_)
    if (!b->pending) rt_->world.updateSingleAabb(b->rb.get());
}

void PhysicsSystem::applySettings() {
  const std::uint64_t v = Physics::settingsVersion();
  if (v == settingsVersion_) return;
  settingsVersion_ = v;
  rt_->world.setGravity(toBt(Physics::gravity()));
  // The matrix may have changed: re-add everything so Bullet asks the pair
  // filter again. Rare (set up before a scene runs), so no finer bookkeeping.
  for (auto& c : colliders_) {
    c->meets = Physics::collisionMask(c->layer);
    if (c->object) {
      removeObject(*c);
      addObject(*c);
    }
  }
  for (auto& b : bodies_) {
    if (b->pending) continue;
    applyBodySettings(*b, true);
    refreshBodyMasks(*b);
    removeBodyFromWorld(*b);
    addBodyToWorld(*b);
  }
}

// Components asked to be destroyed leave the world at the next sync rather
// than at the end of the frame: they stop taking part at once, as they stop
// receiving calls at once.
void PhysicsSystem::syncBodies() {
  markNearHeavier();
  for (std::size_t i = 0; i < bodies_.size();) {
    if (bodies_[i]->component->isDestroyPending()) {
      remove(*bodies_[i]->component);
      continue;
    }
    if (!bodies_[i]->pending) syncBody(*bodies_[i]);
    ++i;
  }
}

void PhysicsSystem::syncColliders() {
  retriggered_.clear();
  for (std::size_t i = 0; i < colliders_.size();) {
    if (colliders_[i]->collider->isDestroyPending()) {
      remove(*colliders_[i]->collider);
      continue;
    }
    if (!colliders_[i]->pending) syncCollider(*colliders_[i]);
    ++i;
  }
  // A collider that became or stopped being a trigger starts afresh, so its
  // pairs end with their exits rather than changing kind unseen.
  for (const Ref<Collider>& r : retriggered_) {
    if (Collider* col = r.get()) {
      remove(*col);
      if (col->isActiveAndEnabled()) add(*col);
    }
  }
}

void PhysicsSystem::syncBody(BodyEntry& b) {
  applyBodySettings(b, false);
  Pose p = physics::worldPose(b.component->gameObject());
  if (p == b.pose) return;
  if (b.applied.isKinematic && b.nearHeavier == syncIndex_ && holdBack(b, b.pose, p)) {
    GameObject& g = b.component->gameObject();
    g.transform().setPosition(p.position);
    p = physics::worldPose(g);  // through the hierarchy, so the next sync sees no change
  }
  b.pose = p;
  const btTransform t = toBt(p.position, p.rotation);
  btRigidBody& rb = *b.rb;
  rb.setWorldTransform(t);
  if (!b.applied.isKinematic) {
    // Moved by its transform: placed there, velocity kept.
    rb.setInterpolationWorldTransform(t);
    rb.activate(true);
    rt_->world.updateSingleAabb(&rb);
  }
}

void PhysicsSystem::syncCollider(ColliderEntry& c) {
  Collider& col = *c.collider;
  GameObject& g = col.gameObject();
  const physics::ShapeParams params = physics::paramsOf(col);
  if (col.isTrigger != c.appliedTrigger) {
    retriggered_.push_back(&col);
    return;
  }
  if (g.layer() != c.layer) {
    detach(c);
    attach(c);
    return;
  }
  if (c.member) {
    BodyEntry& b = *c.body;
    GameObject& bodyObject = b.component->gameObject();
    Pose rel;
    const bool onBody = &g == &bodyObject;
    if (!onBody && !physics::poseIn(g, bodyObject, rel)) {  // re-parented away from its body
      detach(c);
      attach(c);
      return;
    }
    const Vec3 scale = onBody ? b.pose.scale : b.pose.scale * rel.scale;
    if (params != c.params || scale != c.shapeScale) {
      detach(c);
      attach(c);
      return;
    }
    if (!onBody) {  // on the body's own object the offset changes only with the shape
      const btTransform local =
          toBt(b.pose.scale * rel.position + rel.rotation * physics::shapeOffset(c), rel.rotation);
      if (!physics::sameTransform(local, c.local)) {
        c.local = local;
        b.compound->updateChildTransform(c.childIndex, local, true);
        if (!b.applied.isKinematic) rt_->world.updateSingleAabb(b.rb.get());
      }
    }
    const btTransform world = b.rb->getWorldTransform() * c.local;
    if (!physics::sameTransform(world, c.shapeWorld)) {
      c.shapeWorld = world;
      refreshQuery(c);
    }
    return;
  }
  std::uint64_t ancestry = 0;
  const Pose p = physics::worldPose(g, &ancestry);
  if (ancestry != c.ancestry) {
    c.ancestry = ancestry;
    if (bodyFor(col) != c.body) {
      detach(c);
      attach(c);
      return;
    }
  }
  if (params != c.params || (p.scale != c.shapeScale && c.params.shape != ColliderShape::Terrain)) {
    detach(c);
    attach(c);
    return;
  }
  if (p == c.pose) return;
  c.pose = p;
  placeCollider(c);
}

void PhysicsSystem::placeCollider(ColliderEntry& c) {
  if (c.params.shape == ColliderShape::Terrain) {
    c.shapeWorld = btTransform(btQuaternion::getIdentity(), toBt(c.pose.position + physics::shapeOffset(c)));
  } else {
    c.shapeWorld = toBt(c.pose.position + c.pose.rotation * physics::shapeOffset(c), c.pose.rotation);
  }
  refreshQuery(c);
  if (c.object) {
    c.object->setWorldTransform(c.shapeWorld);
    c.object->setInterpolationWorldTransform(c.shapeWorld);
    if (c.object->getBroadphaseHandle()) rt_->world.updateSingleAabb(c.object.get());
  }
}

void PhysicsSystem::refreshQuery(ColliderEntry& c) {
  physics::updateQueryGeometry(c);
  physics::QueryGrid& grid = rt_->grid;
  if (!c.shape) {
    if (c.gridRecord != ColliderEntry::kNoRecord) {
      if (ColliderEntry* moved = grid.remove(c.gridRecord)) moved->gridRecord = c.gridRecord;
      c.gridRecord = ColliderEntry::kNoRecord;
    }
    return;
  }
  if (c.gridRecord == ColliderEntry::kNoRecord) c.gridRecord = grid.add(&c, c.serial);
  physics::QueryRecord& r = grid.record(c.gridRecord);
  r.bounds = c.bounds;
  r.primitive = c.primitive;
  r.isPrimitive = c.isPrimitive;
  r.layer = c.layer;
  r.trigger = c.appliedTrigger;
  r.collider = c.collider;
  r.gameObject = &c.collider->gameObject();
  r.rigidbody = c.body ? c.body->component : nullptr;
  grid.moved(c.gridRecord);
}

void PhysicsSystem::writeBack() {
  for (auto& bp : bodies_) {
    BodyEntry& b = *bp;
    if (b.pending || b.applied.isKinematic) continue;
    const btTransform& t = b.rb->getWorldTransform();
    if (physics::sameTransform(t, toBt(b.pose.position, b.pose.rotation))) continue;
    Transform& tr = b.component->transform();
    tr.setPosition(toVec3(t.getOrigin()));
    tr.setRotation(physics::toQuat(t.getRotation()));
    // Read back through the hierarchy, so the next sync sees no change.
    b.pose = physics::worldPose(b.component->gameObject());
    rt_->world.updateSingleAabb(b.rb.get());
    for (ColliderEntry* m : b.members) {
      m->shapeWorld = t * m->local;
      refreshQuery(*m);
    }
    for (ColliderEntry* r : b.riders) {
      r->pose = physics::worldPose(r->collider->gameObject(), &r->ancestry);
      placeCollider(*r);
    }
  }
}

// ---- registration ----

void PhysicsSystem::add(Collider& col) {
  if (col.entry_) return;
  auto e = std::make_unique<ColliderEntry>();
  e->collider = &col;
  e->serial = nextSerial_++;
  e->index = colliders_.size();
  col.entry_ = e.get();
  colliders_.push_back(std::move(e));
  joinedColliders_.push_back(&col);
}

void PhysicsSystem::flushJoined() {
  if (joinedBodies_.empty() && joinedColliders_.empty()) return;
  // Bodies first, so the colliders find the bodies they move with.
  // Bodies enter Bullet's world only once their colliders are in their
  // compound: a body's shape cannot change in the world without leaving it.
  std::vector<Ref<Rigidbody>> bodies;
  bodies.swap(joinedBodies_);
  for (const Ref<Rigidbody>& r : bodies) {
    Rigidbody* rb = r.get();
    if (rb && rb->entry_ && rb->entry_->pending) placeBody(*rb->entry_);
  }
  std::vector<Ref<Collider>> colliders;
  colliders.swap(joinedColliders_);
  for (const Ref<Collider>& r : colliders) {
    Collider* col = r.get();
    if (col && col->entry_ && col->entry_->pending) {
      col->entry_->pending = false;
      attach(*col->entry_);
    }
  }
  for (const Ref<Rigidbody>& r : bodies) {
    if (Rigidbody* rb = r.get(); rb && rb->entry_) addBodyToWorld(*rb->entry_);
  }
}

void PhysicsSystem::remove(Collider& col, bool deliverCalls) {
  ColliderEntry* e = col.entry_;
  if (!e) return;
  // Out of the world first: calls made below may query or reach it again.
  col.entry_ = nullptr;
  GameObject* bodyObject = e->body ? &e->body->component->gameObject() : nullptr;
  detach(*e);
  contacts_->removeCollider(*e, bodyObject, world_, deliverCalls);
  const std::size_t i = e->index;
  if (i != colliders_.size() - 1) {
    colliders_[i] = std::move(colliders_.back());
    colliders_[i]->index = i;
  }
  colliders_.pop_back();
}

void PhysicsSystem::attach(ColliderEntry& c) {
  Collider& col = *c.collider;
  GameObject& g = col.gameObject();
  c.layer = g.layer();
  c.appliedTrigger = col.isTrigger;
  c.trigger = col.isTrigger;
  c.params = physics::paramsOf(col);
  c.layers = Layers::bit(c.layer);
  c.meets = Physics::collisionMask(c.layer);
  c.dynamic = false;
  c.body = bodyFor(col);
  c.pose = physics::worldPose(g, &c.ancestry);

  Vec3 scale = c.pose.scale;
  Pose rel;
  const bool onBody = c.body && &g == &c.body->component->gameObject();
  if (c.body && !onBody) physics::poseIn(g, c.body->component->gameObject(), rel);
  if (c.body) scale = onBody ? c.body->pose.scale : c.body->pose.scale * rel.scale;
  const bool built = physics::buildShape(c, scale);

  c.member = c.body && built && !c.trigger && physics::isCompoundKind(c.params.shape);
  if (c.member) {
    const Vec3 relPos = onBody ? Vec3(0.f) : c.body->pose.scale * rel.position;
    const Quat relRot = onBody ? identityRotation() : rel.rotation;
    c.local = toBt(relPos + relRot * physics::shapeOffset(c), relRot);
    c.body->members.push_back(&c);
    rebuildBody(*c.body);
    c.shapeWorld = c.body->rb->getWorldTransform() * c.local;
    refreshQuery(c);
    return;
  }
  if (c.body) c.body->riders.push_back(&c);
  if (!built) {
    refreshQuery(c);
    return;  // registered, so fixing the configuration brings it in, but nothing to collide with
  }
  c.object = std::make_unique<btCollisionObject>();
  c.object->setCollisionShape(c.shape.get());
  c.object->setUserPointer(static_cast<ObjectInfo*>(&c));
  placeCollider(c);
  addObject(c);
}

void PhysicsSystem::detach(ColliderEntry& c) {
  if (BodyEntry* b = c.body) {
    auto& list = c.member ? b->members : b->riders;
    list.erase(std::remove(list.begin(), list.end(), &c), list.end());
    if (c.member) rebuildBody(*b);
  }
  if (c.object) {
    removeObject(c);
    c.object.reset();
  }
  c.body = nullptr;
  c.member = false;
  c.childIndex = -1;
  c.shape.reset();
  c.mesh.reset();
  refreshQuery(c);  // without a shape: out of the grid
}

void PhysicsSystem::addObject(ColliderEntry& c) {
  int flags = c.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  if (c.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  c.object->setCollisionFlags(flags);
  // Static objects sleep: Bullet then leaves their bounds alone until the
  // sync moves them. Objects riding a body are always awake, so their
  // contacts are checked even against sleeping neighbours.
  c.object->forceActivationState(c.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  rt_->world.addCollisionObject(c.object.get(), physics::filterGroupOf(c), physics::filterMaskOf(c));
}

void PhysicsSystem::removeObject(ColliderEntry& c) {
  if (c.object && c.object->getBroadphaseHandle()) rt_->world.removeCollisionObject(c.object.get());
}

BodyEntry* PhysicsSystem::bodyFor(const Collider& c) const {
  for (const Transform* t = &c.transform(); t; t = t->parent()) {
    for (const auto& comp : t->gameObject().components()) {
      if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->entry_ && !rb->entry_->pending)
        return rb->entry_;
    }
  }
  return nullptr;
}

void PhysicsSystem::add(Rigidbody& r) {
  if (r.entry_) return;
  auto e = std::make_unique<BodyEntry>();
  BodyEntry& b = *e;
  b.component = &r;
  b.serial = nextSerial_++;
  b.index = bodies_.size();
  b.body = &b;
  b.pose = physics::worldPose(r.gameObject());
  b.empty = std::make_unique<btEmptyShape>();
  b.compound = std::make_unique<btCompoundShape>(false);
  btRigidBody::btRigidBodyConstructionInfo info(1.f, nullptr, b.empty.get());
  info.m_startWorldTransform = toBt(b.pose.position, b.pose.rotation);
  b.rb = std::make_unique<btRigidBody>(info);
  b.rb->setUserPointer(static_cast<ObjectInfo*>(&b));
  b.rb->setLinearVelocity(toBt(r.pendingVelocity_));
  b.rb->setAngularVelocity(toBt(r.pendingAngularVelocity_));
  r.entry_ = &b;
  bodies_.push_back(std::move(e));
  joinedBodies_.push_back(&r);
}

void PhysicsSystem::placeBody(BodyEntry& b) {
  b.pending = false;
  b.pose = physics::worldPose(b.component->gameObject());
  b.rb->setWorldTransform(toBt(b.pose.position, b.pose.rotation));
  b.rb->setInterpolationWorldTransform(b.rb->getWorldTransform());
  const btVector3 v = b.rb->getLinearVelocity(), w = b.rb->getAngularVelocity();
  applyBodySettings(b, true);
  if (!b.applied.isKinematic) {
    b.rb->setLinearVelocity(v * b.rb->getLinearFactor());
    b.rb->setAngularVelocity(w * b.rb->getAngularFactor());
  }
  reattachSubtree(b.component->gameObject());
}

void PhysicsSystem::remove(Rigidbody& r, bool reattachParts) {
  BodyEntry* e = r.entry_;
  if (!e) return;
  r.pendingVelocity_ = toVec3(e->rb->getLinearVelocity());
  r.pendingAngularVelocity_ = toVec3(e->rb->getAngularVelocity());
  r.entry_ = nullptr;
  std::vector<ColliderEntry*> parts = e->members;
  parts.insert(parts.end(), e->riders.begin(), e->riders.end());
  for (ColliderEntry* c : parts) {
    detach(*c);
    // Parts going away with the body are not worth a new static object.
    if (reattachParts && !c->collider->isDestroyPending()) attach(*c);
  }
  removeBodyFromWorld(*e);
  const std::size_t i = e->index;
  if (i != bodies_.size() - 1) {
    bodies_[i] = std::move(bodies_.back());
    bodies_[i]->index = i;
  }
  bodies_.pop_back();
}

void PhysicsSystem::reattachSubtree(GameObject& root) {
  for (Collider* col : root.getComponentsInChildren<Collider>(true)) {
    ColliderEntry* c = col->entry_;
    if (c && !c->pending && bodyFor(*col) != c->body) {
      detach(*c);
      attach(*c);
    }
  }
}

void PhysicsSystem::addBodyToWorld(BodyEntry& b) {
  if (b.rb->getBroadphaseHandle()) return;
  rt_->world.addRigidBody(b.rb.get(), physics::filterGroupOf(b), physics::filterMaskOf(b));
  // Bodies never sleep: a sleeping pair is not re-tested, and a static
  // collider moved by its transform would not wake what rests on it.
  b.rb->forceActivationState(DISABLE_DEACTIVATION);
  if (!b.applied.useGravity) b.rb->setGravity(btVector3(0.f, 0.f, 0.f));
}

void PhysicsSystem::removeBodyFromWorld(BodyEntry& b) {
  if (b.rb->getBroadphaseHandle()) rt_->world.removeRigidBody(b.rb.get());
}

void PhysicsSystem::refreshBodyMasks(BodyEntry& b) {
  b.layers = 0;
  b.meets = 0;
  for (const ColliderEntry* m : b.members) {
    b.layers |= Layers::bit(m->layer);
    b.meets |= Physics::collisionMask(m->layer);
  }
}

void PhysicsSystem::rebuildBody(BodyEntry& b) {
  const bool inWorld = b.rb->getBroadphaseHandle() != nullptr;
  if (inWorld) removeBodyFromWorld(b);
  b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.members.size()));
  for (std::size_t i = 0; i < b.members.size(); ++i) {
    b.members[i]->childIndex = static_cast<int>(i);
    b.compound->addChildShape(b.members[i]->local, b.members[i]->shape.get());
  }
  b.rb->setCollisionShape(b.members.empty() ? static_cast<btCollisionShape*>(b.empty.get())
                                            : b.compound.get());
  refreshBodyMasks(b);
  applyBodySettings(b, true);
  if (inWorld) addBodyToWorld(b);
}

void PhysicsSystem::applyBodySettings(BodyEntry& b, bool force) {
  const physics::BodySettings s = physics::settingsOf(*b.component);
  if (!force && s == b.applied) return;
  const bool refilter = !force && s.isKinematic != b.applied.isKinematic;
  if (refilter) removeBodyFromWorld(b);
  b.applied = s;
  b.dynamic = !s.isKinematic;
  btRigidBody& rb = *b.rb;
  btCollisionShape* shape = rb.getCollisionShape();
  if (s.isKinematic) {
    rb.setMassProps(0.f, btVector3(0.f, 0.f, 0.f));
    rb.setCollisionFlags((rb.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                         btCollisionObject::CF_KINEMATIC_OBJECT);
    rb.setLinearVelocity(btVector3(0.f, 0.f, 0.f));
    rb.setAngularVelocity(btVector3(0.f, 0.f, 0.f));
  } else {
    btVector3 inertia(0.f, 0.f, 0.f);
    if (!b.members.empty()) shape->calculateLocalInertia(s.mass, inertia);
    rb.setCollisionFlags(rb.getCollisionFlags() &
                         ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT));
    rb.setMassProps(s.mass, inertia);
    rb.updateInertiaTensor();
  }
  rb.setDamping(physics::dampingFor(s.drag, lastDt_), physics::dampingFor(s.angularDrag, lastDt_));
  if (s.useGravity) {
    rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    rb.setGravity(s.isKinematic ? btVector3(0.f, 0.f, 0.f) : rt_->world.getGravity());
  } else {
    rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rb.setGravity(btVector3(0.f, 0.f, 0.f));
  }
  using RC = RigidbodyConstraints;
  rb.setLinearFactor(
      physics::axisFactor(s.constraints, RC::FreezePositionX, RC::FreezePositionY, RC::FreezePositionZ));
  rb.setAngularFactor(
      physics::axisFactor(s.constraints, RC::FreezeRotationX, RC::FreezeRotationY, RC::FreezeRotationZ));
  if (!s.isKinematic && s.detection != CollisionDetectionMode::Discrete && !b.members.empty()) {
    // Swept when a step moves it more than half its thinnest extent.
    btVector3 lo, hi;
    shape->getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 e = (hi - lo) * 0.5f;
    const float extent = std::max(1e-3f, std::min({e.x(), e.y(), e.z()}));
    rb.setCcdMotionThreshold(extent * 0.5f);
    rb.setCcdSweptSphereRadius(extent * 0.4f);
  } else {
    rb.setCcdMotionThreshold(0.f);
  }
  if (refilter) addBodyToWorld(b);
}

}  // namespace engine
