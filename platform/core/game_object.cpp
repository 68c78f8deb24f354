/*
 * Stores just local position, rotation and scale per transform and derives world values by walking
 * the parent links up to the root, so moving a parent needs no update of its children. World
 * setters go the other way and turn a world value into the parent's space before storing it.
 * Re-parenting and switching objects on or off meet in propagateActive, which refreshes the cached
 * active flags of a subtree and then has the world tell the affected components. Components arrive
 * through attach, which registers them with the world unless the object is a template or is being
 * destroyed.
 */
#include "platform/core/game_object.h"

#include <algorithm>

#include "platform/core/world.h"

namespace engine {

// ---- Transform ----

Vec3 Transform::position() const {
  if (!parent_) return localPosition_;
  // The parent's pose in one walk: asking it for its position, rotation and
  // scale apart walks the chain three times at every level.
  Vec3 p, s;
  Quat r;
  parent_->transform_.worldPose(p, r, s);
  return p + r * (s * localPosition_);
}

// Recurses to the root first, so on return the three outputs hold the parent's pose and this level
// is applied on top. Position has to be updated before rotation and scale because it needs the
// parent's values: a parent at x 10 with scale 2 and no rotation, and local x 1, gives 10 + 2 * 1
// = 12.
void Transform::worldPose(Vec3& position, Quat& rotation, Vec3& lossyScale) const {
  if (!parent_) {
    position = localPosition_;
    rotation = localRotation_;
    lossyScale = localScale_;
    return;
  }
  parent_->transform_.worldPose(position, rotation, lossyScale);
  position = position + rotation * (lossyScale * localPosition_);
  rotation = rotation * localRotation_;
  lossyScale = lossyScale * localScale_;
}

Quat Transform::rotation() const {
  if (!parent_) return localRotation_;
  return parent_->transform_.rotation() * localRotation_;
}

Vec3 Transform::lossyScale() const {
  if (!parent_) return localScale_;
  return parent_->transform_.lossyScale() * localScale_;
}

void Transform::setPosition(const Vec3& p) {
  localPosition_ = parent_ ? parent_->transform_.inverseTransformPoint(p) : p;
  notifyMoved();
}

void Transform::setRotation(const Quat& q) {
  const Quat n = glm::normalize(q);
  if (!parent_) {
    localRotation_ = n;
    return;
  }
  // World rotation is parent * local, so the local part is inverse(parent) * world.
  localRotation_ = glm::normalize(glm::inverse(parent_->transform_.rotation()) * n);
}

void Transform::setPositionAndRotation(const Vec3& p, const Quat& q) {
  setPosition(p);
  setRotation(q);
}

void Transform::lookAt(const Vec3& target, const Vec3& worldUp) {
  const Vec3 d = target - position();
  // Closer than 1e-6 units there is no usable direction, and the rotation stays as it is.
  if (glm::length2(d) < 1e-12f) return;
  setRotation(lookRotation(d, worldUp));
}

Vec3 Transform::transformPoint(const Vec3& local) const {
  return position() + rotation() * (lossyScale() * local);
}

Vec3 Transform::inverseTransformPoint(const Vec3& world) const {
  const Vec3 s = lossyScale();
  const Vec3 l = glm::inverse(rotation()) * (world - position());
  // An axis scaled to zero has no inverse; it maps to 0 instead of infinity or NaN.
  auto safe = [](float v, float d) { return d != 0.f ? v / d : 0.f; };
  return {safe(l.x, s.x), safe(l.y, s.y), safe(l.z, s.z)};
}

Transform* Transform::parent() const { return parent_ ? &parent_->transform_ : nullptr; }

Transform& Transform::child(std::size_t i) const { return children_.at(i)->transform_; }

void Transform::setParent(Transform* newParent, bool worldPositionStays) {
  GameObject* np = newParent ? newParent->owner_ : nullptr;
  if (np == parent_) return;
  for (GameObject* g = np; g; g = g->transform_.parent_)
    if (g == owner_) return;  // would make a cycle
  const bool wasActive = owner_->activeInHierarchy();
  // The world pose is read while the old parent is still linked, since it is derived from that
  // chain.
  const Vec3 p = position();
  const Quat r = rotation();
  const Vec3 s = lossyScale();
  if (parent_) {
    auto& sib = parent_->transform_.children_;
    sib.erase(std::remove(sib.begin(), sib.end(), owner_), sib.end());
  }
  parent_ = np;
  if (np) np->transform_.children_.push_back(owner_);
  if (worldPositionStays) {
    setPosition(p);
    setRotation(r);
    // The world scale stays too (per axis; a rotated, non-uniform parent can
    // only be approximated without shear).
    const Vec3 ps = np ? np->transform_.lossyScale() : Vec3(1.f);
    // A world scale of 3 under a parent scaled by 2 is stored as 1.5.
    auto safe = [](float v, float d) { return d != 0.f ? v / d : v; };
    localScale_ = {safe(s.x, ps.x), safe(s.y, ps.y), safe(s.z, ps.z)};
  }
  // With the local pose kept no setter has run, yet the world position may have changed with the
  // parent.
  notifyMoved();
  owner_->propagateActive(wasActive);
}

Transform* Transform::find(std::string_view path) const {
  const auto slash = path.find('/');
  const std::string_view head = path.substr(0, slash);
  for (GameObject* c : children_) {
    if (c->name() == head) {
      if (slash == std::string_view::npos) return &c->transform_;
      // A failed descent does not end the search: a later sibling of the same name may hold the
      // rest of the path.
      if (Transform* t = c->transform_.find(path.substr(slash + 1))) return t;
    }
  }
  return nullptr;
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = &t->parent_->transform_;
  return *t;
}

bool Transform::isChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent()) {
    if (t == &other) return true;
  }
  return false;
}

// ---- GameObject ----

GameObject::GameObject(World& world, std::string name, bool isTemplate)
    : world_(&world), name_(std::move(name)), isTemplate_(isTemplate), transform_(*this) {}

GameObject::~GameObject() = default;

void GameObject::refreshActiveInHierarchy() {
  const GameObject* p = transform_.parent_;
  // The parent's cached flag already covers all higher ancestors, so a parent must be refreshed
  // before its children.
  activeInHierarchy_ = activeSelf_ && (!p || p->activeInHierarchy_);
  for (GameObject* ch : transform_.children_) ch->refreshActiveInHierarchy();
}

void GameObject::setActive(bool active) {
  if (activeSelf_ == active) return;
  const bool wasActive = activeInHierarchy();
  activeSelf_ = active;
  propagateActive(wasActive);
}

void GameObject::propagateActive(bool wasActive) {
  // Also the re-parenting path: the subtree's state is refreshed before anyone is told.
  refreshActiveInHierarchy();
  const bool nowActive = activeInHierarchy();
  if (wasActive == nowActive || isTemplate_) return;
  // Walk the subtree: children whose own flag is off do not change state.
  std::vector<GameObject*> stack{this};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    if (g != this && !g->activeSelf_) continue;
    // Index loop: an awake or onEnable may add components.
    for (std::size_t i = 0; i < g->components_.size(); ++i)
      world_->componentActiveChanged(g->components_[i].get(), nowActive);
    for (GameObject* ch : g->transform_.children_) stack.push_back(ch);
  }
}

void GameObject::attach(std::unique_ptr<Component> c, HookMask hooks, Component::Cloner cloner) {
  Component* raw = c.get();
  // Owner, hooks and cloner are set before registration, which reads the hook mask and may run
  // awake at once.
  raw->gameObject_ = this;
  raw->hooks_ = hooks;
  raw->cloner_ = cloner;
  components_.push_back(std::move(c));
  // A component added to an object being destroyed goes with it, uncalled.
  if (destroyPending_) {
    raw->destroyPending_ = true;
    return;
  }
  if (!isTemplate_) world_->registerComponent(raw);
}

}  // namespace engine
