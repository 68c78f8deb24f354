// Navigation on a city-like mesh: 400 m square of ground with a grid of
// 10 x 10 blocks, each a building of 24 m square inside 40 m of street and
// pavement. Agents walk between random pavement points.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "platform/engine.h"
#include "platform/nav/nav_mesh.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/nav/nav_mesh_geometry.h"
#include "platform/nav/navigation_system.h"

using namespace engine;

namespace {

constexpr float kCity = 400.f;  // m
constexpr int kBlocks = 10;
// 400 / 10 gives a 40 m pitch, so 24 m buildings leave 16 m between facing walls, 8 m on each
// block's side.
constexpr float kPitch = kCity / kBlocks;
constexpr float kBuilding = 24.f;

void buildCity(World& world) {
  GameObject* ground = world.createObject("Ground");
  // Centred at -0.1 with a height of 0.2, so the walkable top lies at y = 0.
  ground->addComponent<NavMeshGeometry>()->setBox({0.f, -0.1f, 0.f}, {kCity, 0.2f, kCity});
  for (int i = 0; i < kBlocks; ++i) {
    for (int j = 0; j < kBlocks; ++j) {
      GameObject* b = world.createObject("Building");
      // The half-pitch shift centres each building in its block: i = 0 gives -200 + 20 = -180, i =
      // 9 gives 180.
      b->transform().setPosition({-kCity / 2 + (i + 0.5f) * kPitch, 0.f, -kCity / 2 + (j + 0.5f) * kPitch});
      auto* geo = b->addComponent<NavMeshGeometry>();
      geo->kind = NavGeometryKind::Obstacle;
      geo->setBox({0.f, 10.f, 0.f}, {kBuilding, 20.f, kBuilding});
    }
  }
}

Vec3 randomPavementPoint() {
  // Rejection sampling: points inside buildings are drawn again until one lies within 1 m of the
  // mesh. There is no retry limit, so the mesh must be built before the first call.
  for (;;) {
    const Vec3 p(Random::range(-kCity / 2 + 2, kCity / 2 - 2), 0.f,
                 Random::range(-kCity / 2 + 2, kCity / 2 - 2));
    NavMeshHit hit;
    if (NavMesh::samplePosition(p, hit, 1.f)) return hit.position;
  }
}

void BM_BuildCity(benchmark::State& state) {
  Debug::setConsoleEnabled(false);
  World world;
  buildCity(world);
  NavMesh::buildSettings().buildThreads = static_cast<int>(state.range(0));  // 0: every hardware thread
  for (auto _ : state) benchmark::DoNotOptimize(NavMesh::build());
  state.counters["polygons"] = NavMesh::lastBuild().polygons;
  state.counters["tiles"] = NavMesh::lastBuild().tiles;
}
// Wall time, because CPU time of the calling thread would miss work done on build threads.
BENCHMARK(BM_BuildCity)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One frame of the world with N agents walking; re-targets arrivals outside the timing.
void BM_CrowdFrame(benchmark::State& state) {
  Debug::setConsoleEnabled(false);
  Random::seed(7);
  World world;
  buildCity(world);
  // Has to precede the spawn loop, whose start and target points are sampled from the mesh.
  NavMesh::build();
  const int n = static_cast<int>(state.range(0));
  std::vector<NavMeshAgent*> agents;
  for (int i = 0; i < n; ++i) {
    GameObject* g = world.createObject("Walker");
    g->transform().setPosition(randomPavementPoint());
    NavMeshAgent* a = g->addComponent<NavMeshAgent>();
    a->setDestination(randomPavementPoint());
    agents.push_back(a);
  }
  for (int i = 0; i < 10; ++i) world.frame(1.f / 60.f);
  // A stopwatch of its own around world.frame keeps re-targeting and the pause and resume overhead
  // out of us_per_agent.
  double frameSeconds = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    world.frame(1.f / 60.f);
    frameSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    // Arrived agents get a new target, so the crowd keeps walking however many iterations run.
    for (NavMeshAgent* a : agents)
      if (a->remainingDistance() < 1.f) a->setDestination(randomPavementPoint());
    state.ResumeTiming();
  }
  // For example, 0.5 s over 100 frames of 1000 agents is 500000 / 100000 = 5 us.
  state.counters["us_per_agent"] = frameSeconds * 1e6 / (static_cast<double>(state.iterations()) * n);
}
BENCHMARK(BM_CrowdFrame)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
