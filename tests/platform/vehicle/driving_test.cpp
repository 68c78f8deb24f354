#include <cmath>

#include "vehicle_fixture.h"

namespace vehicle_test {
namespace {

class Driving : public VehicleWorld {};

TEST_F(Driving, ASpawnedCarSettlesOnItsWheelsAndDrivesForward) {
  CarController* car = spawn("taxi.json", {0.f, 0.f, 0.f});
  ASSERT_NE(car, nullptr);
  seconds(1.f);
  const Vec3 rest = car->transform().position();
  for (int i = 0; i < car->wheelCount(); ++i) EXPECT_TRUE(car->wheelState(i).inContact) << i;
  EXPECT_NEAR(car->speedKmh(), 0.f, 0.5f);
  drive(*car, 1.f);
  seconds(3.f);
  EXPECT_GT(car->speedKmh(), 20.f);
  EXPECT_GT(car->transform().position().z, rest.z + 10.f);
  EXPECT_NEAR(car->transform().position().x, rest.x, 0.5f);
}

}  // namespace
}  // namespace vehicle_test
