/*
 * Owns the scene objects and drives them through each frame: starts, fixed steps, updates,
 * routines, animation, late updates, then destruction and scene changes. A new component goes onto
 * the list of each hook it defines and is awoken at once, or after the whole tree exists when it
 * is being cloned; start follows from a queue at set points of the frame. Destroying only marks
 * and queues, and flushDestroyed later delivers the last calls and releases the memory. Hook lists
 * hold raw pointers, so they must be cleared of freed components before that memory goes.
 */
#include "platform/core/world.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <utility>

#include "platform/log/log.h"
#include "platform/loop/time.h"

namespace engine {
namespace {
World* gCurrent = nullptr;
}

World::World() : scenes_(*this) {
  if (gCurrent) Debug::error("a second world was created while one exists; the new one becomes current");
  gCurrent = this;
  Time::reset();
}

World::~World() {
  // Free everything without delivering calls into a world that is going away.
  scheduler_.clear();
  for (auto& list : hookLists_) list.clear();
  // Everything reads as being destroyed first, so an onDestroy below cannot
  // start routines or reach objects that are about to go.
  for (auto& g : objects_) {
    g->destroyPending_ = true;
    for (auto& c : g->components_) c->destroyPending_ = true;
  }
  // Both loops go by index because an onDestroy may still add components or create objects, which
  // can reallocate the vectors.
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    GameObject* g = objects_[i].get();
    for (std::size_t j = 0; j < g->components_.size(); ++j) {
      Component* c = g->components_[j].get();
      // Only onDestroy is delivered at shutdown, without onDisable, and only to components whose
      // awake ran.
      if (c->awoken_ && !g->isTemplate()) c->onDestroy();
    }
  }
  objects_.clear();
  systems_.clear();
  systemsBySlot_.clear();
  // A newer world may have taken over as the current one; it must not be unset here.
  if (gCurrent == this) gCurrent = nullptr;
}

// Each call returns a new number for the whole process, shared by all worlds.
int World::nextSystemSlot() {
  static std::atomic<int> next{0};
  return next.fetch_add(1);
}

// Needs an existing world; ask hasCurrent first where that is not certain.
World& World::current() { return *gCurrent; }
bool World::hasCurrent() { return gCurrent != nullptr; }

GameObject* World::createObject(std::string name) {
  auto g = std::make_unique<GameObject>(*this, std::move(name), false);
  g->creationIndex_ = nextCreationIndex_++;
  GameObject* raw = g.get();
  objects_.push_back(std::move(g));
  return raw;
}

// Linear scan that returns the first match in storage order, which is creation order because the
// flush compacts without reordering. Templates, inactive objects and objects being destroyed are
// passed over.
GameObject* World::find(std::string_view name) const {
  for (const auto& g : objects_)
    if (g->isLive() && g->name_ == name && g->activeInHierarchy()) return g.get();
  return nullptr;
}

GameObject* World::findWithTag(std::string_view tag) const {
  for (const auto& g : objects_)
    if (g->isLive() && g->tag_ == tag && g->activeInHierarchy()) return g.get();
  return nullptr;
}

std::vector<GameObject*> World::findGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (const auto& g : objects_)
    if (g->isLive() && g->tag_ == tag && g->activeInHierarchy()) out.push_back(g.get());
  return out;
}

GameObject* World::createTemplate(std::string name) {
  auto g = std::make_unique<GameObject>(*this, std::move(name), true);
  g->creationIndex_ = nextCreationIndex_++;
  GameObject* raw = g.get();
  // Templates share the list with live objects, so code that walks it has to check isLive or
  // isTemplate where the difference matters.
  objects_.push_back(std::move(g));
  return raw;
}

// ---- components ----

void World::registerComponent(Component* c) {
  for (int h = 0; h < static_cast<int>(Hook::Count); ++h) {
    if (c->hooks_ & (1u << h)) hookLists_[h].push_back(c);
  }
  // While a tree is being cloned awake has to wait, as siblings and children may not exist yet;
  // the outermost instantiate empties this queue.
  if (cloneDepth_ > 0) {
    awakeQueue_.push_back(c);
    return;
  }
  activate(c);
}

// Delivers awake once in a component's life and onEnable once per enabled period. It can be called
// repeatedly, since both are guarded by flags that are set before the call, so re-entry from
// within awake or onEnable does not repeat them.
void World::activate(Component* c) {
  GameObject& g = c->gameObject();
  if (g.isTemplate() || c->isDestroyPending() || !g.activeInHierarchy()) return;
  if (!c->awoken_) {
    c->awoken_ = true;
    c->awake();
    // Held as a Ref, so a component freed before its start reads as none in runStarts.
    pendingStart_.push_back(Ref<Component>(c));
  }
  // Checked afresh because awake may have disabled or destroyed the component or deactivated its
  // object.
  if (c->enabled_ && !c->enabledCalled_ && !c->isDestroyPending() && g.activeInHierarchy()) {
    c->enabledCalled_ = true;
    c->onEnable();
  }
}

void World::componentActiveChanged(Component* c, bool nowActive) {
  if (c->isDestroyPending()) return;
  if (nowActive) {
    activate(c);
  } else {
    // Sent only to components that had an onEnable, so the two calls stay paired.
    if (c->enabledCalled_) {
      c->enabledCalled_ = false;
      c->onDisable();
    }
    // Deactivating the object stops its routines; disabling the component does not.
    if (!c->gameObject().activeInHierarchy()) scheduler_.stopAll(c);
  }
}

void World::runStarts() {
  if (pendingStart_.empty()) return;
  std::vector<Ref<Component>> batch;
  // Components awoken by a start land in the emptied member list and wait for the next runStarts,
  // so the batch does not grow while it is walked.
  batch.swap(pendingStart_);
  for (auto& r : batch) {
    Component* c = r.get();
    if (!c || c->started_ || c->isDestroyPending()) continue;
    if (!c->isActiveAndEnabled()) {
      pendingStart_.push_back(r);  // starts once enabled
      continue;
    }
    c->started_ = true;
    c->start();
  }
}

template <Hook H>
void World::runHook() {
  auto& list = hookLists_[static_cast<int>(H)];
  // Components added during the pass wait for the next frame.
  const std::size_t n = list.size();
  // Tells a flush that happens during the pass to blank entries instead of erasing them, which
  // would shift the indices.
  ++iteratingHooks_;
  // Each component and its object live in their own allocations: fetch
  // them a few components ahead, as the flags test would wait on both.
  constexpr std::size_t kAhead = 4;
  for (std::size_t i = 0; i < n; ++i) {
    // At i = 0 this fetches component 8, and the next line reads the object pointer of component
    // 4; by the time component 8's own pointer is read, four rounds later, its memory should have
    // arrived.
    if (i + 2 * kAhead < n) __builtin_prefetch(list[i + 2 * kAhead]);
    if (i + kAhead < n)
      if (const Component* a = list[i + kAhead]) __builtin_prefetch(a->gameObject_);
    Component* c = list[i];
    // Blanked entries are null. The started_ test keeps these calls from arriving before start.
    if (!c || !c->started_ || !c->isActiveAndEnabled()) continue;
    if constexpr (H == Hook::FixedUpdate) c->fixedUpdate();
    if constexpr (H == Hook::Update) c->update();
    if constexpr (H == Hook::AnimationStep) c->animationStep(Time::deltaTime());
    if constexpr (H == Hook::LateUpdate) c->lateUpdate();
    if constexpr (H == Hook::DrawGizmos) c->onDrawGizmos();
  }
  --iteratingHooks_;
}

void World::callHook(Hook h) {
  switch (h) {
    case Hook::FixedUpdate: runHook<Hook::FixedUpdate>(); break;
    case Hook::Update: runHook<Hook::Update>(); break;
    case Hook::AnimationStep: runHook<Hook::AnimationStep>(); break;
    case Hook::LateUpdate: runHook<Hook::LateUpdate>(); break;
    case Hook::DrawGizmos: runHook<Hook::DrawGizmos>(); break;
    // Trigger and collision hooks go to the components of one object through sendTo, not through
    // the lists.
    default: break;
  }
}

void World::drawGizmos() { callHook(Hook::DrawGizmos); }

namespace {
template <class F>
void sendTo(GameObject& to, Hook h, F&& f) {
  // Index loop: a call may add components to the object.
  for (std::size_t i = 0; i < to.components().size(); ++i) {
    Component* c = to.components()[i].get();
    // Unlike runHook this does not ask for started_, so a trigger or collision call can reach a
    // component before its start.
    if (c->hasHook(h) && c->isActiveAndEnabled()) f(c);
  }
}
}  // namespace

void World::sendTriggerEnter(GameObject& to, Collider& o) {
  sendTo(to, Hook::TriggerEnter, [&](Component* c) { c->onTriggerEnter(o); });
}
void World::sendTriggerStay(GameObject& to, Collider& o) {
  sendTo(to, Hook::TriggerStay, [&](Component* c) { c->onTriggerStay(o); });
}
void World::sendTriggerExit(GameObject& to, Collider& o) {
  sendTo(to, Hook::TriggerExit, [&](Component* c) { c->onTriggerExit(o); });
}
void World::sendCollisionEnter(GameObject& to, const Collision& col) {
  sendTo(to, Hook::CollisionEnter, [&](Component* c) { c->onCollisionEnter(col); });
}

// ---- cloning ----

// Source handle -> clone handle for every object and component of one clone.
struct World::CloneMap {
  std::unordered_map<std::uint64_t, HandleTable::Id> to;
  // Index in the high half, generation in the low: index 2, generation 1 gives 0x0000000200000001.
  static std::uint64_t key(HandleTable::Id id) { return std::uint64_t(id.index) << 32 | id.generation; }
  void add(const Object& from, const Object& copy) { to.emplace(key(from.handleId()), copy.handleId()); }
};

// Copies one object and then its children, recording each source and copy pair in the map. The new
// components are registered but not awoken, because instantiate holds cloneDepth_ above zero
// meanwhile.
GameObject* World::cloneTree(const GameObject& src, Transform* parent, bool root, CloneMap& map) {
  GameObject* g = createObject(root ? src.name() + "(Clone)" : src.name());
  g->tag_ = src.tag_;
  g->layer_ = src.layer_;
  g->activeSelf_ = src.activeSelf_;
  g->transform_.localPosition_ = src.transform_.localPosition_;
  g->transform_.localRotation_ = src.transform_.localRotation_;
  g->transform_.localScale_ = src.transform_.localScale_;
  if (parent) {
    // Linked directly instead of through setParent, which would recompute the local pose and send
    // activation calls.
    g->transform_.parent_ = &parent->gameObject();
    parent->children_.push_back(g);
  }
  // The copy has no children yet, so this sets one flag; each child then derives its own from it.
  g->refreshActiveInHierarchy();
  for (const auto& c : src.components_) {
    if (c->isDestroyPending()) continue;
    if (!c->cloner_) {
      Debug::error("component on \"" + src.name() + "\" cannot be cloned; the clone goes without it");
      continue;
    }
    std::unique_ptr<Component> copy = c->cloner_(*c);
    map.add(*c, *copy);
    g->attach(std::move(copy), c->hooks_, c->cloner_);
  }
  map.add(src, *g);
  for (const GameObject* ch : src.transform_.children_) cloneTree(*ch, &g->transform_, false, map);
  return g;
}

GameObject* World::instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                               Transform* parent) {
  // An instantiate nested inside a copy raises the depth further, and only the outermost one
  // awakens components.
  ++cloneDepth_;
  // References into the original's own tree are pointed at the copies, as
  // they are in the original; references elsewhere stay as they are.
  HandleCopyLog log;
  // The previous log is put back after the copy, so a nested clone does not mix its handles with
  // the outer one's.
  HandleCopyLog* const outer = std::exchange(HandleCopyLog::active, &log);
  CloneMap map;
  GameObject* g = cloneTree(original, parent, true, map);
  HandleCopyLog::active = outer;
  // Must happen before any awake, which would otherwise see references into the original. A handle
  // to the original's child becomes one to the cloned child; a handle to an unrelated object is
  // not in the map and stays.
  for (HandleTable::Id* id : log.ids)
    if (auto it = map.to.find(CloneMap::key(*id)); it != map.to.end()) *id = it->second;
  if (parent) {
    g->transform_.setPosition(position);
    g->transform_.setRotation(rotation);
  } else {
    // Without a parent, local and world pose are the same, so the values are stored directly.
    g->transform_.localPosition_ = position;
    g->transform_.localRotation_ = glm::normalize(rotation);
    g->transform_.notifyMoved();
  }
  --cloneDepth_;
  if (cloneDepth_ == 0) {
    // Awake only once the whole tree exists, so components can find their siblings.
    std::vector<Component*> q;
    // Swapped out first, as an awake may itself instantiate and fill and empty the member queue.
    q.swap(awakeQueue_);
    for (Component* c : q) activate(c);
  }
  return g;
}

GameObject* World::instantiate(const GameObject& original, Transform* parent) {
  return instantiate(original, original.transform_.localPosition_, original.transform_.localRotation_,
                     parent);
}

// ---- destruction ----

void World::markDestroyed(GameObject* g) {
  // A child destroyed earlier in the frame is already queued together with its subtree.
  if (g->destroyPending_) return;
  g->destroyPending_ = true;
  // Every object is queued, not only the root: a child moved out of the tree
  // before the flush is still freed.
  destroyQueue_.push_back(Ref<GameObject>(g));
  // Index loop: stopping routines resumes their waiters, which may add components.
  for (std::size_t i = 0; i < g->components_.size(); ++i) {
    Component* c = g->components_[i].get();
    c->destroyPending_ = true;
    scheduler_.stopAll(c);
    scheduler_.cancelAllInvokes(c);
  }
  for (std::size_t i = 0; i < g->transform_.children_.size(); ++i) markDestroyed(g->transform_.children_[i]);
}

void World::destroy(GameObject* g) {
  // An object of another world is ignored, as its queue and scheduler are not this world's.
  if (!g || g->destroyPending_ || &g->world() != this) return;
  markDestroyed(g);
}

void World::destroy(Component* c) {
  if (!c || c->destroyPending_) return;
  // Marked before the routines are stopped, so that code resumed by the stop already sees it as
  // going and a second destroy does nothing.
  c->destroyPending_ = true;
  scheduler_.stopAll(c);
  scheduler_.cancelAllInvokes(c);
  componentDestroyQueue_.push_back(Ref<Component>(c));
}

void World::destroy(GameObject* g, double delay) {
  if (!g) return;
  if (delay <= 0) {
    destroy(g);
    return;
  }
  // A delayed destroy is a scheduled call of the object's transform-bound helper.
  Ref<GameObject> ref(g);
  struct Timer : Component {};
  // The timer lives on the object itself, so destroying the object earlier also cancels the
  // pending call.
  Timer* t = g->addComponent<Timer>();
  t->invoke("__destroy", delay, [this, ref] {
    if (GameObject* o = ref.get()) destroy(o);
  });
}

void World::dontDestroyOnLoad(GameObject* g) {
  if (!g) return;
  Transform& r = g->transform_.root();
  // The mark goes on the root because a scene load looks at roots only; the whole tree survives
  // with it.
  r.gameObject().survivesSceneLoad_ = true;
}

// Runs the last calls in the order onDisable, onDestroy, then the systems. A component never
// awoken gets neither of the first two, but the systems still hear of it. The memory is not
// released here.
void World::freeComponent(Component* c) {
  if (c->enabledCalled_) {
    c->enabledCalled_ = false;
    c->onDisable();
  }
  if (c->awoken_) c->onDestroy();
  for (auto& s : systems_) s->componentDestroyed(*c);
  c->freed_ = true;
}

void World::flushDestroyed() {
  // Freed memory is kept until the hook lists are compacted, so no new
  // component can take a freed one's address while the lists still hold it.
  std::vector<std::unique_ptr<Component>> deadComponents;
  std::vector<std::unique_ptr<GameObject>> deadObjects;
  bool freedAny = false;
  // onDestroy may destroy more; keep going until nothing is queued.
  while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
    std::vector<Ref<Component>> comps;
    // Destroy calls made by an onDestroy go to the emptied member queue and are handled in the
    // next round.
    comps.swap(componentDestroyQueue_);
    for (auto& r : comps) {
      Component* c = r.get();
      if (!c || c->freed_) continue;
      freeComponent(c);
      freedAny = true;
      auto& v = c->gameObject().components_;
      // Searched only after the calls above, since an onDestroy may have added components and
      // moved the vector's contents.
      auto it = std::find_if(v.begin(), v.end(), [c](const auto& p) { return p.get() == c; });
      if (it != v.end()) {
        deadComponents.push_back(std::move(*it));
        v.erase(it);
      }
    }

    std::vector<Ref<GameObject>> roots;
    roots.swap(destroyQueue_);
    bool freedObject = false;
    for (auto& r : roots) {
      GameObject* g = r.get();
      if (!g || g->freed_) continue;
      std::vector<GameObject*> stack{g};
      while (!stack.empty()) {
        GameObject* x = stack.back();
        stack.pop_back();
        // Children are queued on their own as well as reached from their parent; the flag lets
        // whichever comes second pass.
        if (x->freed_) continue;
        x->freed_ = true;
        // Covers a child that joined the tree after it was marked.
        x->destroyPending_ = true;
        // Index loop: an onDestroy may add components to the object.
        for (std::size_t i = 0; i < x->components_.size(); ++i) {
          Component* c = x->components_[i].get();
          c->destroyPending_ = true;
          if (!c->freed_) freeComponent(c);
        }
        for (GameObject* ch : x->transform_.children_) stack.push_back(ch);
      }
      freedObject = true;
      // Unlinks the object from its parent, which may survive and would otherwise keep a pointer
      // to freed memory.
      if (GameObject* p = g->transform_.parent_) {
        auto& sib = p->transform_.children_;
        sib.erase(std::remove(sib.begin(), sib.end(), g), sib.end());
        g->transform_.parent_ = nullptr;
      }
    }
    if (freedObject) {
      freedAny = true;
      std::size_t kept = 0;
      for (std::size_t i = 0; i < objects_.size(); ++i) {
        if (objects_[i]->freed_) {
          deadObjects.push_back(std::move(objects_[i]));
        } else {
          // Closes the gaps while keeping the order. An element is not moved onto itself.
          if (kept != i) objects_[kept] = std::move(objects_[i]);
          ++kept;
        }
      }
      objects_.resize(kept);
    }
  }
  if (freedAny || hookListsDirty_) {
    for (auto& list : hookLists_) {
      if (iteratingHooks_ > 0) {
        // A pass is walking the lists by index: blank the entries, compact later.
        for (auto& e : list)
          if (e && e->freed_) e = nullptr;
        hookListsDirty_ = true;
      } else {
        list.erase(std::remove_if(list.begin(), list.end(), [](Component* e) { return !e || e->freed_; }),
                   list.end());
      }
    }
    if (iteratingHooks_ == 0) hookListsDirty_ = false;
  }
}

void World::destroyAllForSceneLoad() {
  // Index loop: stopping routines resumes their waiters, which may create objects.
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    GameObject* g = objects_[i].get();
    // Only roots are looked at; a child goes or stays with its root.
    if (g->transform_.parent_ || g->destroyPending_) continue;
    if (!g->survivesSceneLoad_) destroy(g);
  }
  flushDestroyed();
}

// ---- the frame ----

void World::frame(float dt) {
  auto& t = Time::s();
  t.unscaledDeltaTime = dt;
  t.unscaledTime += dt;
  // With timeScale 0 game time stands still and no fixed step falls due, yet update and the later
  // phases still run.
  t.deltaTime = dt * t.timeScale;
  t.time += t.deltaTime;
  t.frameCount++;
  scheduler_.beginFrame(t.time, t.frameCount);

  notePhase("start");
  runStarts();

  // Fixed steps of scaled time; counting from the start keeps them deterministic.
  const double step = t.fixedDeltaTime;
  // The remainder carries over. With a step of 0.02, both clocks at 0 and frames of 0.05, the
  // first frame runs two steps (0.02, 0.04) and the second three (0.06, 0.08, 0.10); the 1e-9
  // keeps rounding from losing the last one.
  while (physicsTime_ + step <= t.time + 1e-9) {
    physicsTime_ += step;
    const float frameDelta = t.deltaTime;
    // Code that reads deltaTime during a fixed step gets the step length; the frame's value is put
    // back before update needs it.
    t.deltaTime = t.fixedDeltaTime;
    t.inFixedStep = true;
    notePhase("fixedUpdate");
    callHook(Hook::FixedUpdate);
    notePhase("physics");
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->fixedStep(t.fixedDeltaTime);
    t.inFixedStep = false;
    t.deltaTime = frameDelta;
  }
  // Catches components awoken since the first run, so they start before this frame's update.
  runStarts();

  notePhase("update");
  callHook(Hook::Update);
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->frameStep(t.deltaTime);

  notePhase("routines");
  scheduler_.runDue(t.time, t.frameCount);

  notePhase("animation");
  callHook(Hook::AnimationStep);

  notePhase("lateUpdate");
  callHook(Hook::LateUpdate);
  notePhase("endOfFrame");
  scheduler_.runEndOfFrame();
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->frameEnd();

  notePhase("destroy");
  // Freeing waits until the frame's calls are over, so an object destroyed in update is still in
  // memory for lateUpdate.
  flushDestroyed();

  notePhase("sceneLoad");
  // Scene changes come last, when no hook pass of this frame is walking the lists.
  scenes_.applyPending();
}

}  // namespace engine
