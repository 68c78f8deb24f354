// One physics step of a crowd: kinematic capsules that move every step, each
// casting one sphere along its heading (the neighbour check of a walking
// character), over a terrain with a few hundred static boxes. The packed
// crowd stands as a founding crowd does, everyone spawned at once in the
// same places: capsules overlapping their neighbours.
#include "platform/physics/physics.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "platform/engine.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/terrain.h"

using namespace engine;

namespace {

constexpr float kSpacing = 2.f;  // m between characters at the start

struct Walker : Component {
  Vec3 heading{1.f, 0.f, 0.f};
  float span = 0.f;  // side of the square the crowd walks in
  bool cast = true;
  std::vector<RaycastHit> hits;
  int seen = 0;
  void fixedUpdate() override {
    Transform& t = transform();
    Vec3 p = t.position() + heading * (1.2f * Time::deltaTime());
    if (p.x < 0.f || p.x > span) heading.x = -heading.x;
    if (p.z < 0.f || p.z > span) heading.z = -heading.z;
    t.setPosition(p);
    if (cast) seen += Physics::sphereCastAll(p, 0.25f, heading, hits, 0.75f, kAllLayers);
  }
};

void crowdStep(benchmark::State& state, bool cast, int cars = 0, float spacing = kSpacing) {
  Debug::setConsoleEnabled(false);
  Random::seed(5);
  const int n = static_cast<int>(state.range(0));
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
  const float span = static_cast<float>(side) * spacing;
  World world;

  GameObject* ground = world.createObject("Terrain");
  ground->transform().setPosition({-10.f, 0.f, -10.f});
  const int res = static_cast<int>(span / 2.f) + 11;
  ground->addComponent<Terrain>()->terrainData = std::make_shared<TerrainData>(
      res, Vec2(static_cast<float>(res - 1) * 2.f), std::vector<float>(res * res, 0.f));
  for (int i = 0; i < 300; ++i) {
    GameObject* b = world.createObject("Building");
    b->transform().setPosition({Random::range(0.f, span), 2.f, Random::range(0.f, span)});
    b->addComponent<BoxCollider>()->size = {Random::range(1.f, 4.f), 4.f, Random::range(1.f, 4.f)};
  }
  for (int i = 0; i < cars; ++i) {
    GameObject* c = world.createObject("Car");
    c->transform().setPosition({Random::range(0.f, span), 0.75f, Random::range(0.f, span)});
    c->addComponent<BoxCollider>()->size = {2.f, 1.5f, 4.5f};
    c->addComponent<Rigidbody>()->mass = 1200.f;
  }
  const int crowdLayer = Layers::define("Gajos");
  for (int i = 0; i < n; ++i) {
    GameObject* g = world.createObject("Gajo " + std::to_string(i));
    g->setLayer(crowdLayer);
    g->transform().setPosition(
        {static_cast<float>(i % side) * spacing, 0.f, static_cast<float>(i / side) * spacing});
    auto* body = g->addComponent<Rigidbody>();
    body->isKinematic = true;
    body->collisionDetectionMode = CollisionDetectionMode::ContinuousDynamic;
    body->constraints = RigidbodyConstraints::FreezeRotationY;
    auto* capsule = g->addComponent<CapsuleCollider>();
    capsule->center = {0.f, 1.f, 0.f};
    capsule->radius = 0.5f;
    capsule->height = 2.f;
    auto* w = g->addComponent<Walker>();
    const Vec2 d = glm::normalize(Random::insideUnitCircle() + Vec2(1e-3f, 0.f));
    w->heading = {d.x, 0.f, d.y};
    w->span = span;
    w->cast = cast;
  }
  // Settle: first-frame calls, joining, the broadphase's first pairs.
  for (int i = 0; i < 5; ++i) world.frame(0.02f);

  double seconds = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    world.frame(0.02f);  // exactly one physics step
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double characterSteps = static_cast<double>(state.iterations()) * n;
  state.SetItemsProcessed(static_cast<std::int64_t>(characterSteps));
  state.counters["us_per_character"] = seconds * 1e6 / characterSteps;
}

void BM_CrowdStepWithSphereCasts(benchmark::State& state) { crowdStep(state, true); }
void BM_CrowdStepWithoutCasts(benchmark::State& state) { crowdStep(state, false); }
// A street's worth of people round a few cars: the game's 300 citizens.
void BM_CrowdStepWithCars(benchmark::State& state) { crowdStep(state, true, 8); }
// Capsules of 0.5 m radius 0.25 m apart: each overlaps a few dozen others.
void BM_CrowdStepPacked(benchmark::State& state) { crowdStep(state, false, 0, 0.25f); }

}  // namespace

BENCHMARK(BM_CrowdStepWithSphereCasts)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdStepWithoutCasts)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdStepWithCars)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdStepPacked)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
