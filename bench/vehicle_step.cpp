// One physics step of cars driving in the shipped city, per car: what each
// car adds to a step (its body, four wheel rays, the gearbox and the engine).
#include <benchmark/benchmark.h>

#include <string>

#include "content/city/city_builder.h"
#include "content/city/city_layout.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/loop/time.h"
#include "platform/vehicle/car_controller.h"

namespace {

void BM_VehicleStep(benchmark::State& state) {
  const int cars = static_cast<int>(state.range(0));
  engine::Debug::setConsoleEnabled(false);
  engine::Time::reset();
  std::string error;
  const auto layout = content::loadCityLayout(content::defaultCityLayoutPath(), error);
  const auto def = engine::loadCarDefinition(std::string(TAXI_CONTENT_DIR) + "/vehicles/taxi.json", &error);
  if (!layout || !def) {
    state.SkipWithError(error.c_str());
    return;
  }
  engine::World world;
  content::buildCity(world, *layout);
  // Each car circles a junction of its own at walking pace, over its kerbs now and then.
  const float xs[] = {-140.f, -70.f, 0.f, 70.f};
  const float zs[] = {-70.f, 0.f};
  for (int i = 0; i < cars; ++i) {
    const engine::Vec3 at(xs[i % 4] + 4.f, 0.f, zs[(i / 4) % 2] - 2.f);
    engine::CarController* car = engine::CarController::spawn(world, *def, at, engine::identityRotation());
    car->readInputActions = false;
    engine::DriveInput in;
    in.throttle = 0.25f;
    in.steer = -1.f;
    car->setDriveInput(in);
  }
  for (int i = 0; i < 100; ++i) world.frame(0.02f);  // settled and moving

  for (auto _ : state) world.frame(0.02f);  // one physics step per frame

  state.counters["cars"] = cars;
  state.counters["us_per_car_step"] =
      benchmark::Counter(static_cast<double>(cars) * static_cast<double>(state.iterations()) * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_VehicleStep)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

// The same city without cars: the step's cost before any car joins.
void BM_CityStepWithoutCars(benchmark::State& state) {
  engine::Debug::setConsoleEnabled(false);
  std::string error;
  const auto layout = content::loadCityLayout(content::defaultCityLayoutPath(), error);
  if (!layout) {
    state.SkipWithError(error.c_str());
    return;
  }
  engine::World world;
  content::buildCity(world, *layout);
  for (int i = 0; i < 10; ++i) world.frame(0.02f);
  for (auto _ : state) world.frame(0.02f);
}

BENCHMARK(BM_CityStepWithoutCars)->Unit(benchmark::kMicrosecond);

}  // namespace
