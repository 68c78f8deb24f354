#include "platform/core/world.h"

#include <algorithm>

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
  for (auto& g : objects_) {
    for (auto& c : g->components_) {
      if (c->awoken_ && !g->isTemplate()) c->onDestroy();
    }
  }
  objects_.clear();
  systems_.clear();
  if (gCurrent == this) gCurrent = nullptr;
}

World& World::current() { return *gCurrent; }
bool World::hasCurrent() { return gCurrent != nullptr; }

GameObject* World::createObject(std::string name) {
  auto g = std::make_unique<GameObject>(*this, std::move(name), false);
  g->creationIndex_ = nextCreationIndex_++;
  GameObject* raw = g.get();
  objects_.push_back(std::move(g));
  return raw;
}

GameObject* World::createTemplate(std::string name) {
  auto g = std::make_unique<GameObject>(*this, std::move(name), true);
  g->creationIndex_ = nextCreationIndex_++;
  GameObject* raw = g.get();
  objects_.push_back(std::move(g));
  return raw;
}

// ---- components ----

void World::registerComponent(Component* c) {
  for (int h = 0; h < static_cast<int>(Hook::Count); ++h) {
    if (c->hooks_ & (1u << h)) hookLists_[h].push_back(c);
  }
  if (cloneDepth_ > 0) {
    awakeQueue_.push_back(c);
    return;
  }
  activate(c);
}

void World::activate(Component* c) {
  GameObject& g = c->gameObject();
  if (g.isTemplate() || c->isDestroyPending() || !g.activeInHierarchy()) return;
  if (!c->awoken_) {
    c->awoken_ = true;
    c->awake();
    pendingStart_.push_back(Ref<Component>(c));
  }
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

void World::callHook(Hook h) {
  auto& list = hookLists_[static_cast<int>(h)];
  // Components added during the pass wait for the next frame.
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    if (!c || !c->started_ || !c->isActiveAndEnabled()) continue;
    switch (h) {
      case Hook::FixedUpdate: c->fixedUpdate(); break;
      case Hook::Update: c->update(); break;
      case Hook::AnimationStep: c->animationStep(Time::deltaTime()); break;
      case Hook::LateUpdate: c->lateUpdate(); break;
      case Hook::DrawGizmos: c->onDrawGizmos(); break;
      default: break;
    }
  }
}

void World::drawGizmos() { callHook(Hook::DrawGizmos); }

namespace {
template <class F>
void sendTo(GameObject& to, Hook h, F&& f) {
  // Index loop: a call may add components to the object.
  for (std::size_t i = 0; i < to.components().size(); ++i) {
    Component* c = to.components()[i].get();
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

GameObject* World::cloneTree(const GameObject& src, Transform* parent, bool root) {
  GameObject* g = createObject(root ? src.name() + "(Clone)" : src.name());
  g->tag_ = src.tag_;
  g->layer_ = src.layer_;
  g->activeSelf_ = src.activeSelf_;
  g->transform_.localPosition_ = src.transform_.localPosition_;
  g->transform_.localRotation_ = src.transform_.localRotation_;
  g->transform_.localScale_ = src.transform_.localScale_;
  if (parent) {
    g->transform_.parent_ = &parent->gameObject();
    parent->children_.push_back(g);
  }
  for (const auto& c : src.components_) {
    if (c->isDestroyPending()) continue;
    if (!c->cloner_) {
      Debug::error("component on \"" + src.name() + "\" cannot be cloned; the clone goes without it");
      continue;
    }
    g->attach(c->cloner_(*c), c->hooks_, c->cloner_);
  }
  for (const GameObject* ch : src.transform_.children_) cloneTree(*ch, &g->transform_, false);
  return g;
}

GameObject* World::instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                               Transform* parent) {
  ++cloneDepth_;
  GameObject* g = cloneTree(original, parent, true);
  if (parent) {
    g->transform_.setPosition(position);
    g->transform_.setRotation(rotation);
  } else {
    g->transform_.localPosition_ = position;
    g->transform_.localRotation_ = glm::normalize(rotation);
  }
  --cloneDepth_;
  if (cloneDepth_ == 0) {
    // Awake only once the whole tree exists, so components can find their siblings.
    std::vector<Component*> q;
    q.swap(awakeQueue_);
    for (Component* c : q) activate(c);
  }
  return g;
}

GameObject* World::instantiate(const GameObject& original, Transform* parent) {
  return instantiate(original, original.transform_.localPosition_, original.transform_.localRotation_, parent);
}

// ---- destruction ----

void World::markDestroyed(GameObject* g) {
  g->destroyPending_ = true;
  for (auto& c : g->components_) {
    c->destroyPending_ = true;
    scheduler_.stopAll(c.get());
    scheduler_.cancelAllInvokes(c.get());
  }
  for (GameObject* ch : g->transform_.children_) markDestroyed(ch);
}

void World::destroy(GameObject* g) {
  if (!g || g->destroyPending_ || &g->world() != this) return;
  markDestroyed(g);
  destroyQueue_.push_back(Ref<GameObject>(g));
}

void World::destroy(Component* c) {
  if (!c || c->destroyPending_) return;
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
  Timer* t = g->addComponent<Timer>();
  t->invoke("__destroy", delay, [this, ref] {
    if (GameObject* o = ref.get()) destroy(o);
  });
}

void World::dontDestroyOnLoad(GameObject* g) {
  if (!g) return;
  Transform& r = g->transform_.root();
  r.gameObject().survivesSceneLoad_ = true;
}

void World::freeComponent(Component* c) {
  if (c->enabledCalled_) {
    c->enabledCalled_ = false;
    c->onDisable();
  }
  if (c->awoken_) c->onDestroy();
  for (auto& s : systems_) s->componentDestroyed(*c);
  for (auto& list : hookLists_) {
    for (auto& e : list)
      if (e == c) e = nullptr;
  }
  hookListsDirty_ = true;
}

void World::flushDestroyed() {
  // onDestroy may destroy more; keep going until nothing is queued.
  while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
    std::vector<Ref<Component>> comps;
    comps.swap(componentDestroyQueue_);
    for (auto& r : comps) {
      Component* c = r.get();
      if (!c) continue;
      freeComponent(c);
      auto& v = c->gameObject().components_;
      v.erase(std::remove_if(v.begin(), v.end(), [c](const auto& p) { return p.get() == c; }), v.end());
    }

    std::vector<Ref<GameObject>> roots;
    roots.swap(destroyQueue_);
    std::vector<GameObject*> dead;
    for (auto& r : roots) {
      GameObject* g = r.get();
      if (!g) continue;
      std::vector<GameObject*> stack{g};
      while (!stack.empty()) {
        GameObject* x = stack.back();
        stack.pop_back();
        if (std::find(dead.begin(), dead.end(), x) != dead.end()) continue;
        dead.push_back(x);
        for (auto& c : x->components_) freeComponent(c.get());
        for (GameObject* ch : x->transform_.children_) stack.push_back(ch);
      }
      if (GameObject* p = g->transform_.parent_) {
        auto& sib = p->transform_.children_;
        sib.erase(std::remove(sib.begin(), sib.end(), g), sib.end());
      }
    }
    if (!dead.empty()) {
      std::sort(dead.begin(), dead.end());
      objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                    [&](const auto& p) {
                                      return std::binary_search(dead.begin(), dead.end(), p.get());
                                    }),
                     objects_.end());
    }
  }
  if (hookListsDirty_) {
    for (auto& list : hookLists_) list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    hookListsDirty_ = false;
  }
}

void World::destroyAllForSceneLoad() {
  for (auto& g : objects_) {
    if (g->transform_.parent_ || g->destroyPending_) continue;
    if (!g->survivesSceneLoad_) destroy(g.get());
  }
  flushDestroyed();
}

// ---- the frame ----

void World::frame(float dt) {
  auto& t = Time::s();
  t.unscaledDeltaTime = dt;
  t.unscaledTime += dt;
  t.deltaTime = dt * t.timeScale;
  t.time += t.deltaTime;
  t.frameCount++;

  notePhase("start");
  runStarts();

  // Fixed steps of scaled time; counting from the start keeps them deterministic.
  const double step = t.fixedDeltaTime;
  while (physicsTime_ + step <= t.time + 1e-9) {
    physicsTime_ += step;
    const float frameDelta = t.deltaTime;
    t.deltaTime = t.fixedDeltaTime;
    t.inFixedStep = true;
    notePhase("fixedUpdate");
    callHook(Hook::FixedUpdate);
    notePhase("physics");
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->fixedStep(t.fixedDeltaTime);
    t.inFixedStep = false;
    t.deltaTime = frameDelta;
  }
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

  notePhase("destroy");
  flushDestroyed();

  notePhase("sceneLoad");
  scenes_.applyPending();
}

}  // namespace engine
