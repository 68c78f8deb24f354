// One simulated second of the living crowd (60 headless frames) on a
// city-sized walkable area, per citizen: the cost the crowd adds to a frame.
#include <benchmark/benchmark.h>

#include <chrono>

#include "crowd/population/citizen_factory.h"
#include "crowd/population/gajo_citizen.h"
#include "platform/log/log.h"
#include "tests/crowd/support/crowd_scene.h"

namespace {

using crowd_test::CrowdScene;
using crowd_test::SceneOptions;

// 500 x 500 m of ground with a 6 x 6 grid of anchors 80 m apart.
SceneOptions citySpec() {
  SceneOptions options;
  options.halfSize = 250.f;
  options.building = true;
  options.anchorPositions.clear();
  for (int x = 0; x < 6; ++x)
    for (int z = 0; z < 6; ++z)
      options.anchorPositions.push_back({-200.f + 80.f * x, 0.f, -200.f + 80.f * z});
  return options;
}

void resetFactory() {
  using Crowd::CitizenFactory;
  CitizenFactory::listaGajos.clear();
  CitizenFactory::listaProdutores.clear();
  CitizenFactory::listaDefinicaoWorkers.clear();
}

void BM_CrowdSecond(benchmark::State& state) {
  const int citizens = static_cast<int>(state.range(0));
  engine::Debug::setConsoleEnabled(false);
  resetFactory();
  CrowdScene scene(citySpec(), 42);
  scene.configureFactory(0, 30.f);
  scene.ensureBehaviourTemplate();
  for (int k = 0; k < citizens; ++k) Crowd::CitizenFactory::criaGajo_Producao(k, 30.f);
  // Past the first second every citizen is thinking on its own clock.
  scene.runSeconds(1.5);

  for (auto _ : state) scene.runFrames(60);

  state.counters["citizens"] = citizens;
  // Seconds per (citizen x simulated second), scaled to microseconds.
  state.counters["us_per_citizen_second"] =
      benchmark::Counter(static_cast<double>(citizens) * static_cast<double>(state.iterations()) * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  resetFactory();
}

BENCHMARK(BM_CrowdSecond)
    ->Arg(250)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(10000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
