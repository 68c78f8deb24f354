#pragma once
// Scene objects with their transform hierarchy.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/layers.h"
#include "platform/math/math.h"

namespace engine {

class GameObject;

// Told when a watched transform's own position or its parent changes, so an
// index of moving objects refreshes only what moved instead of polling all.
// A transform has at most one watcher; the tag is the watcher's own key.
class TransformWatcher {
 public:
  virtual void transformMoved(std::uint32_t tag) = 0;

 protected:
  ~TransformWatcher() = default;
};

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return *owner_; }

  Vec3 position() const;
  void setPosition(const Vec3& p);
  Quat rotation() const;
  void setRotation(const Quat& q);
  void setPositionAndRotation(const Vec3& p, const Quat& q);
  Vec3 eulerAngles() const { return toEulerDegrees(rotation()); }
  void setEulerAngles(const Vec3& e) { setRotation(eulerDegrees(e.x, e.y, e.z)); }
  Vec3 lossyScale() const;
  // All three of the above in one walk up the hierarchy.
  void worldPose(Vec3& position, Quat& rotation, Vec3& lossyScale) const;

  const Vec3& localPosition() const { return localPosition_; }
  void setLocalPosition(const Vec3& p) {
    localPosition_ = p;
    notifyMoved();
  }
  const Quat& localRotation() const { return localRotation_; }
  void setLocalRotation(const Quat& q) { localRotation_ = glm::normalize(q); }
  const Vec3& localScale() const { return localScale_; }
  void setLocalScale(const Vec3& s) { localScale_ = s; }

  Vec3 forward() const { return rotation() * kForward; }
  Vec3 right() const { return rotation() * kRight; }
  Vec3 up() const { return rotation() * kUp; }
  void setForward(const Vec3& f) { setRotation(lookRotation(f)); }
  void lookAt(const Vec3& target, const Vec3& worldUp = kUp);
  void translate(const Vec3& worldDelta) { setPosition(position() + worldDelta); }
  void rotate(const Vec3& eulerDeg) {
    setLocalRotation(localRotation_ * eulerDegrees(eulerDeg.x, eulerDeg.y, eulerDeg.z));
  }

  Vec3 transformPoint(const Vec3& local) const;
  Vec3 inverseTransformPoint(const Vec3& world) const;
  Vec3 transformDirection(const Vec3& local) const { return rotation() * local; }
  Vec3 inverseTransformDirection(const Vec3& world) const { return glm::inverse(rotation()) * world; }

  Transform* parent() const;
  // Re-parents; with worldPositionStays the world pose is kept.
  void setParent(Transform* parent, bool worldPositionStays = true);
  std::size_t childCount() const { return children_.size(); }
  Transform& child(std::size_t i) const;
  // A direct child by name, or a path of names separated by '/'.
  Transform* find(std::string_view path) const;
  Transform& root();
  bool isChildOf(const Transform& other) const;

  // Rotation and scale are not reported: they move neither this root's
  // position nor a child's own record (a parented object moves with its
  // parent unreported, so watchers treat parented transforms apart).
  void setWatcher(TransformWatcher* watcher, std::uint32_t tag = 0) {
    watcher_ = watcher;
    watchTag_ = tag;
  }
  TransformWatcher* watcher() const { return watcher_; }
  std::uint32_t watchTag() const { return watchTag_; }

 private:
  friend class GameObject;
  friend class World;
  void notifyMoved() const {
    if (watcher_) watcher_->transformMoved(watchTag_);
  }

  GameObject* owner_;
  TransformWatcher* watcher_ = nullptr;
  std::uint32_t watchTag_ = 0;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  Vec3 localPosition_{0.f};
  Quat localRotation_{1.f, 0.f, 0.f, 0.f};
  Vec3 localScale_{1.f};
};

class GameObject : public Object {
 public:
  GameObject(World& world, std::string name, bool isTemplate);
  ~GameObject() override;
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string t) { tag_ = std::move(t); }
  bool compareTag(std::string_view t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void setLayer(int layer) { layer_ = layer; }

  bool activeSelf() const { return activeSelf_; }
  // Kept up to date on every change of an own or ancestor's flag or of the
  // parent: the hook loops ask it of every component every frame.
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool active);
  // Templates are kept out of the live scene: no calls, no look-ups.
  bool isTemplate() const { return isTemplate_; }
  bool isLive() const { return !isTemplate_ && !destroyPending_; }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  World& world() const { return *world_; }
  std::uint64_t creationIndex() const { return creationIndex_; }

  template <class T, class... Args>
  T* addComponent(Args&&... args);

  template <class T>
  T* getComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isDestroyPending()) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isDestroyPending()) out.push_back(t);
    return out;
  }
  // Depth-first, this object first; inactive children are skipped unless asked.
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* getComponentInParent() const {
    for (const GameObject* g = this; g; g = g->transform_.parent_)
      if (T* t = g->getComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class World;
  friend class Transform;
  void attach(std::unique_ptr<Component> c, HookMask hooks, Component::Cloner cloner);
  void propagateActive(bool wasActive);
  // Recomputes activeInHierarchy_ of this object and its subtree from the parent's.
  void refreshActiveInHierarchy();

  World* world_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;  // activeSelf_ of this object and of every ancestor
  bool isTemplate_;
  bool survivesSceneLoad_ = false;
  bool freed_ = false;  // its destruction calls ran; memory goes at the end of the flush
  std::uint64_t creationIndex_ = 0;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
};

template <class T, class... Args>
T* GameObject::addComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "components derive from engine::Component");
  auto c = std::make_unique<T>(std::forward<Args>(args)...);
  T* raw = c.get();
  Component::Cloner cloner = nullptr;
  if constexpr (std::is_copy_constructible_v<T>) {
    cloner = [](const Component& src) -> std::unique_ptr<Component> {
      const std::size_t mark = HandleCopyLog::mark();
      auto copy = std::make_unique<T>(static_cast<const T&>(src));
      HandleCopyLog::keepWithin(mark, copy.get(), sizeof(T));
      return copy;
    };
  }
  attach(std::move(c), Component::hooksOf<T>(), cloner);
  return raw;
}

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy() && !isTemplate_) return nullptr;
  if (T* t = getComponent<T>()) return t;
  for (GameObject* c : transform_.children_)
    if (T* t = c->getComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !activeInHierarchy() && !isTemplate_) return out;
  for (T* t : getComponents<T>()) out.push_back(t);
  for (GameObject* c : transform_.children_)
    for (T* t : c->getComponentsInChildren<T>(includeInactive)) out.push_back(t);
  return out;
}

}  // namespace engine
