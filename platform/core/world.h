#pragma once
// The world: owns every scene object, runs the frame, and hosts the engine
// systems (physics, navigation) that plug into it.
//
// One frame, in this order (World::frame):
//   1. time advances (scaled by the time scale)
//   2. first-frame calls for components that have not started
//   3. physics steps: zero or more fixed steps of 0.02 s of scaled time, each
//      the physics-step calls, then every system's fixed step (the physics
//      world's step, which delivers trigger and collision calls)
//   4. first-frame calls for components created during the physics steps
//   5. frame-step calls, then every system's frame step (tweens, sound
//      sources, the outside services' countdowns and answers)
//   6. routines and scheduled calls that are due
//   7. animators advance and apply root motion (or hand it to the
//      root-motion call)
//   8. end-of-frame calls, then routines waiting for the end of the frame,
//      then every system's end of frame (the input actions' edges clear)
//   9. deferred destruction
//  10. a requested scene load
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/routines/scheduler.h"
#include "platform/scenes/scene_manager.h"

namespace engine {

class World;

// An engine facility living beside the scene objects.
class WorldSystem {
 public:
  virtual ~WorldSystem() = default;
  virtual void fixedStep(float /*dt*/) {}
  virtual void frameStep(float /*dt*/) {}         // after the frame-step calls
  virtual void frameEnd() {}                      // after the end-of-frame routines
  virtual void componentDestroyed(Component&) {}  // just before it is freed
  virtual void sceneLoaded() {}                   // after a scene has been built
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world being run. Exactly one exists at a time.
  static World& current();
  static bool hasCurrent();

  GameObject* createObject(std::string name = "GameObject");
  GameObject* createTemplate(std::string name);
  // Clones an object or template with its children and components'
  // configuration; the clone's name ends in "(Clone)". A component's Ref
  // members that point into the original's tree point into the clone's;
  // Refs held in containers, and Refs to anything else, are copied as they are.
  GameObject* instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                          Transform* parent = nullptr);
  GameObject* instantiate(const GameObject& original, Transform* parent = nullptr);

  // Deferred to the end of the frame; calls stop at once.
  void destroy(GameObject* object);
  void destroy(Component* component);
  void destroy(GameObject* object, double delay);
  void dontDestroyOnLoad(GameObject* object);

  // Look-ups over live, active objects in creation order.
  GameObject* find(std::string_view name) const;
  GameObject* findWithTag(std::string_view tag) const;
  std::vector<GameObject*> findGameObjectsWithTag(std::string_view tag) const;
  template <class T>
  T* findObjectOfType() const;
  template <class T>
  std::vector<T*> findObjectsOfType() const;
  std::size_t objectCount() const { return objects_.size(); }
  // Components on the list of one call (tests check a component pays only for its calls).
  std::size_t hookListSize(Hook h) const { return hookLists_[static_cast<int>(h)].size(); }

  void frame(float dt);
  void drawGizmos();

  Scheduler& scheduler() { return scheduler_; }
  SceneManager& scenes() { return scenes_; }

  template <class S>
  S& system();
  template <class S>
  S* findSystem() const;

  // Delivery of trigger and collision calls to one object's components.
  void sendTriggerEnter(GameObject& to, Collider& other);
  void sendTriggerStay(GameObject& to, Collider& other);
  void sendTriggerExit(GameObject& to, Collider& other);
  void sendCollisionEnter(GameObject& to, const Collision& c);

  // Phase hooks for tests and tools: called at the matching point of the frame.
  std::function<void(const char* phase)> phaseObserver;

 private:
  friend class GameObject;
  friend class Component;
  friend class SceneManager;

  void registerComponent(Component* c);
  void activate(Component* c);  // awake + onEnable as the object allows
  void componentActiveChanged(Component* c, bool nowActive);
  void runStarts();
  void callHook(Hook h);
  template <Hook H>
  void runHook();
  void markDestroyed(GameObject* g);
  void flushDestroyed();
  void freeComponent(Component* c);
  void destroyAllForSceneLoad();
  struct CloneMap;
  GameObject* cloneTree(const GameObject& src, Transform* parent, bool root, CloneMap& map);
  void notePhase(const char* p) {
    if (phaseObserver) phaseObserver(p);
  }

  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Component*> hookLists_[static_cast<int>(Hook::Count)];
  bool hookListsDirty_ = false;
  int iteratingHooks_ = 0;  // while > 0 the hook lists are not compacted
  std::vector<Ref<Component>> pendingStart_;
  std::vector<Ref<GameObject>> destroyQueue_;
  std::vector<Ref<Component>> componentDestroyQueue_;
  std::vector<Component*> awakeQueue_;
  int cloneDepth_ = 0;
  std::uint64_t nextCreationIndex_ = 1;
  double physicsTime_ = 0.0;
  Scheduler scheduler_;
  SceneManager scenes_;
  std::vector<std::unique_ptr<WorldSystem>> systems_;
  // By a number each system type draws once: the casts ask for the physics
  // system thousands of times a frame, too often to hash a type name.
  std::vector<WorldSystem*> systemsBySlot_;
  static int nextSystemSlot();
  template <class S>
  static int systemSlot() {
    static const int slot = nextSystemSlot();
    return slot;
  }
};

template <class T>
T* World::findObjectOfType() const {
  for (const auto& g : objects_) {
    if (!g->isLive() || !g->activeInHierarchy()) continue;
    if (T* t = g->getComponent<T>()) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> World::findObjectsOfType() const {
  std::vector<T*> out;
  for (const auto& g : objects_) {
    if (!g->isLive() || !g->activeInHierarchy()) continue;
    for (T* t : g->getComponents<T>()) out.push_back(t);
  }
  return out;
}

template <class S>
S& World::system() {
  if (S* found = findSystem<S>()) return *found;
  auto s = std::make_unique<S>(*this);
  S* raw = s.get();
  const auto slot = static_cast<std::size_t>(systemSlot<S>());
  if (systemsBySlot_.size() <= slot) systemsBySlot_.resize(slot + 1, nullptr);
  systems_.push_back(std::move(s));
  systemsBySlot_[slot] = raw;
  return *raw;
}

template <class S>
S* World::findSystem() const {
  const auto slot = static_cast<std::size_t>(systemSlot<S>());
  return slot < systemsBySlot_.size() ? static_cast<S*>(systemsBySlot_[slot]) : nullptr;
}

}  // namespace engine
