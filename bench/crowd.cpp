// The crowd on the shipped city in steady state: every citizen spawned at
// once, a warm-up of simulated seconds, then timed frames. Beside it, bare
// navigation agents walking between the same anchors on the same mesh, so
// one run gives the citizen's cost as a multiple of a bare agent's.
// Arguments: population, worker threads (1 is the simulation's own thread);
// for the bare agents, whether they run DetourCrowd's own update (1, the
// anchor) or the crowd's steering (0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/crowd_scene/crowd_run.h"
#include "crowd/population/citizen_factory.h"
#include "crowd/population/gajo_citizen.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/jobs/jobs.h"
#include "platform/log/log.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/nav/navigation_system.h"
#include "platform/random/random.h"

// Under callgrind (--instr-atstart=no) only the timed frames are counted.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TIMED_BEGIN() CALLGRIND_START_INSTRUMENTATION
#define TIMED_END() CALLGRIND_STOP_INSTRUMENTATION
#else
#define TIMED_BEGIN()
#define TIMED_END()
#endif

namespace {

constexpr float kFrame = 1.f / 60.f;
constexpr double kWarmUp = 8.0;    // simulated seconds after spawning, before timing
constexpr float kOverlap = 0.5f;   // m: two bodies closer than one agent radius overlap
constexpr int kOverlapEvery = 30;  // frames between overlap counts

// Pairs of characters closer than kOverlap, through a grid of kOverlap cells.
std::int64_t countOverlaps(const std::vector<engine::Vec3>& at) {
  std::unordered_map<std::int64_t, std::vector<int>> cells;
  auto key = [](int x, int z) {
    return (static_cast<std::int64_t>(x) << 32) ^ static_cast<std::uint32_t>(z);
  };
  auto cell = [](float v) { return static_cast<int>(std::floor(v / kOverlap)); };
  for (int i = 0; i < static_cast<int>(at.size()); ++i) cells[key(cell(at[i].x), cell(at[i].z))].push_back(i);
  std::int64_t n = 0;
  for (int i = 0; i < static_cast<int>(at.size()); ++i) {
    const int cx = cell(at[i].x), cz = cell(at[i].z);
    for (int dx = -1; dx <= 1; ++dx)
      for (int dz = -1; dz <= 1; ++dz) {
        auto it = cells.find(key(cx + dx, cz + dz));
        if (it == cells.end()) continue;
        for (int j : it->second) {
          if (j <= i) continue;
          const float ddx = at[i].x - at[j].x, ddz = at[i].z - at[j].z;
          if (ddx * ddx + ddz * ddz < kOverlap * kOverlap) ++n;
        }
      }
  }
  return n;
}

std::unique_ptr<content::CrowdRun> startCity() {
  engine::Debug::setConsoleEnabled(false);
  engine::Random::seed(42);
  auto run = std::make_unique<content::CrowdRun>();
  content::CrowdRunOptions o;
  o.citizens = 0;  // no founding routine: the benchmark spawns everyone at once
  o.every = 0.0;
  std::string error;
  if (!run->start(o, error)) return nullptr;
  for (int f = 0; f < 3; ++f) run->step(kFrame);  // the population file is read on the first frames
  return run;
}

void reportPerCharacterFrame(benchmark::State& state, int characters, std::int64_t frames) {
  state.counters["characters"] = characters;
  state.counters["us_per_character_frame"] =
      benchmark::Counter(static_cast<double>(characters) * static_cast<double>(frames) * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Simulated seconds per wall second.
  state.counters["real_time_factor"] =
      benchmark::Counter(static_cast<double>(frames) * kFrame, benchmark::Counter::kIsRate);
}

void BM_CitizensSteady(benchmark::State& state) {
  const int citizens = static_cast<int>(state.range(0));
  engine::Jobs::setThreads(static_cast<int>(state.range(1)));
  auto run = startCity();
  if (!run) {
    state.SkipWithError("the crowd scene did not load");
    return;
  }
  run->world().system<engine::NavigationSystem>().setReferenceSteering(state.range(2) == 0);
  for (int k = 0; k < citizens; ++k)
    Crowd::CitizenFactory::criaGajo_Producao(k, Crowd::CitizenFactory::anchorRadius_Production);
  const int warmFrames = static_cast<int>(kWarmUp / kFrame);
  for (int f = 0; f < warmFrames; ++f) run->step(kFrame);

  std::int64_t frames = 0, overlaps = 0, counts = 0, sampled = 0, agentFrames = 0;
  std::vector<engine::Vec3> at;
  const engine::NavigationSystem& nav = run->world().system<engine::NavigationSystem>();
  TIMED_BEGIN();
  for (auto _ : state) {
    run->step(kFrame);
    sampled += nav.avoidanceSampled();
    agentFrames += nav.agentCount();
    if (++frames % kOverlapEvery == 0) {
      state.PauseTiming();
      TIMED_END();
      at.clear();
      for (const auto& c : Crowd::CitizenFactory::listaGajos)
        if (c.exists()) at.push_back(c->transform().position());
      overlaps += countOverlaps(at);
      ++counts;
      TIMED_BEGIN();
      state.ResumeTiming();
    }
  }
  TIMED_END();
  reportPerCharacterFrame(state, citizens, frames);
  state.counters["overlaps_per_1000"] =
      counts ? 1000.0 * static_cast<double>(overlaps) / (static_cast<double>(counts) * citizens) : 0.0;
  // Share of agent-frames (citizens, followers, producers) whose avoidance sampled velocities.
  state.counters["sampled_share"] =
      agentFrames ? static_cast<double>(sampled) / static_cast<double>(agentFrames) : 0.0;
  run.reset();
  Crowd::CitizenFactory::listaGajos.clear();
  Crowd::CitizenFactory::listaProdutores.clear();
  engine::Jobs::setThreads(1);
}

// Bare agents with the citizens' avoidance, each walking from anchor to anchor.
void BM_BareAgentsSteady(benchmark::State& state) {
  const int agents = static_cast<int>(state.range(0));
  auto run = startCity();
  if (!run) {
    state.SkipWithError("the crowd scene did not load");
    return;
  }
  run->world().system<engine::NavigationSystem>().setReferenceSteering(state.range(1) != 0);
  std::vector<engine::Vec3> anchors;
  for (const auto& a : Crowd::CitizenFactory::anchors_Production)
    if (a.exists()) anchors.push_back(a->transform().position());
  engine::World& world = run->world();
  std::vector<engine::NavMeshAgent*> list;
  for (int k = 0; k < agents; ++k) {
    const engine::Vec3 from = Crowd::CitizenFactory::v3GetValidCoordinate(
        anchors[static_cast<std::size_t>(engine::Random::range(0, static_cast<int>(anchors.size())))],
        Crowd::CitizenFactory::anchorRadius_Production);
    engine::GameObject* g = world.createObject("Agent" + std::to_string(k));
    g->transform().setPosition(from);
    auto* a = g->addComponent<engine::NavMeshAgent>();
    a->setRadius(0.5f);
    a->setHeight(2.f);
    a->setSpeed(1.4f);  // the citizens' walk
    a->setObstacleAvoidanceType(engine::ObstacleAvoidanceType::HighQuality);
    list.push_back(a);
  }
  auto retarget = [&] {
    for (engine::NavMeshAgent* a : list)
      if (!a->hasPath() || a->remainingDistance() < 1.f)
        a->setDestination(
            anchors[static_cast<std::size_t>(engine::Random::range(0, static_cast<int>(anchors.size())))]);
  };
  retarget();
  const int warmFrames = static_cast<int>(kWarmUp / kFrame);
  for (int f = 0; f < warmFrames; ++f) {
    run->step(kFrame);
    if (f % 60 == 0) retarget();
  }
  std::int64_t frames = 0, overlaps = 0, counts = 0;
  std::vector<engine::Vec3> at;
  TIMED_BEGIN();
  for (auto _ : state) {
    run->step(kFrame);
    if (++frames % 60 == 0) retarget();
    if (frames % kOverlapEvery == 0) {
      state.PauseTiming();
      TIMED_END();
      at.clear();
      for (engine::NavMeshAgent* a : list) at.push_back(a->transform().position());
      overlaps += countOverlaps(at);
      ++counts;
      TIMED_BEGIN();
      state.ResumeTiming();
    }
  }
  TIMED_END();
  reportPerCharacterFrame(state, agents, frames);
  state.counters["overlaps_per_1000"] =
      counts ? 1000.0 * static_cast<double>(overlaps) / (static_cast<double>(counts) * agents) : 0.0;
  run.reset();
  Crowd::CitizenFactory::listaGajos.clear();
  Crowd::CitizenFactory::listaProdutores.clear();
}

BENCHMARK(BM_BareAgentsSteady)
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Args({4000, 1})
    ->Args({4000, 0})
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Iterations(120)
    ->UseRealTime()  // the workers' time counts too
    ->Unit(benchmark::kMillisecond);
// Arguments: citizens, threads, and 1 for the lean steering (0: DetourCrowd's update).
BENCHMARK(BM_CitizensSteady)
    ->Args({1000, 1, 0})
    ->Args({1000, 1, 1})
    ->Args({1000, 2, 1})
    ->Args({4000, 1, 0})
    ->Args({4000, 1, 1})
    ->Args({4000, 2, 1})
    ->Args({10000, 1, 0})
    ->Args({10000, 1, 1})
    ->Args({10000, 2, 1})
    ->Iterations(120)
    ->UseRealTime()  // the workers' time counts too
    ->Unit(benchmark::kMillisecond);

}  // namespace
