// The engine's cost per character: one whole frame of N characters, each a
// navigation agent whose body is moved by its animator's root motion (the
// crowd's motion model) and that makes one sphere cast per physics step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "platform/animation/animator.h"
#include "platform/engine.h"
#include "platform/nav/nav_mesh.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/nav/nav_mesh_geometry.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"

using namespace engine;

namespace {

constexpr const char* kController = R"({
  "name": "BenchCharacter",
  "parameters": [{"name": "velx", "type": "Float"}, {"name": "vely", "type": "Float"}],
  "layers": [{"name": "Base Layer", "defaultState": "Walk", "states": [
    {"name": "Walk", "length": 1.1, "loop": true, "rootMotion": {"velocity": ["velx", 0, "vely"]}}]}]
})";

// The agent plans and steers; the animator moves the body towards where the
// agent would be, as the crowd's locomotion does.
struct Walker : Component {
  NavMeshAgent* agent = nullptr;
  Animator* animator = nullptr;
  std::vector<RaycastHit> hits;
  int castHits = 0;

  void start() override {
    agent = gameObject().getComponent<NavMeshAgent>();
    animator = gameObject().getComponent<Animator>();
    agent->setUpdatePosition(false);
  }
  void fixedUpdate() override {
    const Vec3 p = transform().position() + Vec3(0.f, 1.f, 0.f);
    castHits += Physics::sphereCastAll(p, 0.5f, transform().forward(), hits, 2.f);
  }
  void update() override {
    const Vec3 d = agent->nextPosition() - transform().position();
    const Vec3 local = transform().inverseTransformDirection(d);
    const float dt = Time::deltaTime() > 0.f ? Time::deltaTime() : 1.f / 60;
    animator->setFloat("velx", local.x / dt);
    animator->setFloat("vely", local.z / dt);
    if (agent->remainingDistance() < 1.f) {
      const Vec3 here = transform().position();
      agent->setDestination({-here.x, 0.f, -here.z});
    }
  }
};

void BM_EngineFrame(benchmark::State& state) {
  Debug::setConsoleEnabled(false);
  Random::seed(7);
  const int n = static_cast<int>(state.range(0));
  World world;
  const float half = 150.f;
  GameObject* ground = world.createObject("Ground");
  ground->addComponent<NavMeshGeometry>()->setBox({0.f, -0.1f, 0.f}, {2 * half, 0.2f, 2 * half});
  // A few buildings for the mesh and the casts to go around.
  for (int bx = -2; bx <= 2; ++bx) {
    for (int bz = -2; bz <= 2; ++bz) {
      GameObject* b = world.createObject("Building");
      b->transform().setPosition({bx * 50.f, 5.f, bz * 50.f});
      auto* g = b->addComponent<NavMeshGeometry>();
      g->kind = NavGeometryKind::Obstacle;
      g->setBox({0.f, 0.f, 0.f}, {16.f, 10.f, 16.f});
    }
  }
  NavMesh::build();
  auto controller = AnimatorController::parse(kController, "bench");
  for (int i = 0; i < n; ++i) {
    GameObject* c = world.createObject("Character");
    Vec3 p;
    NavMeshHit hit;
    do {
      p = {Random::range(-half + 5, half - 5), 0.f, Random::range(-half + 5, half - 5)};
    } while (!NavMesh::samplePosition(p, hit, 1.f));
    c->transform().setPosition(hit.position);
    auto* agent = c->addComponent<NavMeshAgent>();
    agent->setSpeed(1.4f);
    auto* body = c->addComponent<Rigidbody>();
    body->isKinematic = true;
    auto* capsule = c->addComponent<CapsuleCollider>();
    capsule->center = {0.f, 1.f, 0.f};
    auto* a = c->addComponent<Animator>();
    a->setRuntimeAnimatorController(controller);
    a->setApplyRootMotion(true);
    c->addComponent<Walker>();
    agent->setDestination({-hit.position.x, 0.f, -hit.position.z});
  }
  for (int f = 0; f < 30; ++f) world.frame(1.f / 60);  // start-up out of the way
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) world.frame(1.f / 60);
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - begin;
  state.counters["us_per_character"] = spent.count() / (static_cast<double>(state.iterations()) * n);
}

}  // namespace

BENCHMARK(BM_EngineFrame)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
