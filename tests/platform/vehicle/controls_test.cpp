#include <cmath>

#include "vehicle_fixture.h"

namespace vehicle_test {
namespace {

class Controls : public VehicleWorld {};

TEST_F(Controls, TheCarReadsTheInputActionsAndAGearPressShiftsOnceHoweverManyStepsTheFrameHas) {
  CarController* car = spawn("taxi.json");
  car->readInputActions = true;
  car->semiAutomaticGear = true;
  InputActions& in = world.system<InputActions>();
  seconds(0.5f);
  in.setAxis(Action::Throttle, 1.f);
  for (int i = 0; i < 60; ++i) {
    world.frame(1.f / 60.f);
    in.endFrame();
  }
  EXPECT_GT(car->speedKmh(), 5.f);

  // A long frame runs three physics steps; the edge counts once.
  in.press(Action::GearUp);
  world.frame(0.06f);
  in.endFrame();
  in.release(Action::GearUp);
  world.frame(1.f / 60.f);
  EXPECT_EQ(car->gear(), 2);

  // A frame with no physics step keeps the edge for the next one.
  in.press(Action::GearDown);
  world.frame(0.001f);
  in.endFrame();
  in.release(Action::GearDown);
  world.frame(0.02f);
  EXPECT_EQ(car->gear(), 1);

  // Reset from the actions.
  car->transform().setRotation(angleAxisDegrees(170.f, kForward));
  in.press(Action::ResetCar);
  world.frame(0.02f);
  in.endFrame();
  EXPECT_GT(car->transform().up().y, 0.999f);
}

TEST_F(Controls, SetDriveInputIsIgnoredWhileTheCarReadsTheActions) {
  CarController* car = spawn("taxi.json");
  car->readInputActions = true;
  seconds(0.5f);
  car->semiAutomaticGear = true;
  DriveInput up;
  up.throttle = 1.f;
  up.gearUp = true;
  car->setDriveInput(up);
  seconds(1.f);
  EXPECT_NEAR(car->speedKmh(), 0.f, 0.5f);
  EXPECT_EQ(car->gear(), 1);
  car->readInputActions = false;
  car->semiAutomaticGear = false;
  drive(*car, 1.f);
  seconds(1.f);
  EXPECT_GT(car->speedKmh(), 5.f);
}

// A tutorial hands the car over later: until its controller is enabled it holds still.
TEST_F(Controls, ADisabledControllerHoldsTheCarOnItsWheels) {
  CarController* car = spawn("taxi.json");
  car->setEnabled(false);
  drive(*car, 1.f);
  seconds(2.f);
  EXPECT_NEAR(car->speedKmh(), 0.f, 0.5f);
  for (int i = 0; i < car->wheelCount(); ++i) EXPECT_TRUE(car->wheelState(i).inContact);
  car->setEnabled(true);
  drive(*car, 1.f);
  seconds(2.f);
  EXPECT_GT(car->speedKmh(), 15.f);
}

// Deactivating the car (the game swaps vehicles) and activating it again
// rebuilds the vehicle on the body's new Bullet object.
TEST_F(Controls, ACarDeactivatedAndActivatedAgainDrivesOn) {
  CarController* car = spawn("taxi.json");
  seconds(0.5f);
  car->gameObject().setActive(false);
  seconds(0.5f);
  car->gameObject().setActive(true);
  drive(*car, 1.f);
  seconds(2.f);
  EXPECT_GT(car->speedKmh(), 15.f);
  for (int i = 0; i < car->wheelCount(); ++i) EXPECT_TRUE(car->wheelState(i).inContact);
  world.destroy(&car->gameObject());
  seconds(0.1f);  // its Bullet action has left the world with it
}

// The game may keep a car as a template and clone it: the clone is a car of its own.
TEST_F(Controls, AClonedCarDrivesOnItsOwn) {
  CarController* original = spawn("saloon.json");
  seconds(0.5f);
  GameObject* copy = world.instantiate(original->gameObject(), Vec3(20.f, 0.6f, 0.f), identityRotation());
  auto* car = copy->getComponent<CarController>();
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->definition().name, "Saloon");
  EXPECT_FALSE(car->readInputActions);
  seconds(0.5f);
  drive(*car, 1.f);
  seconds(2.f);
  EXPECT_GT(car->speedKmh(), 15.f);
  EXPECT_NEAR(original->speedKmh(), 0.f, 0.5f);
  for (int i = 0; i < car->wheelCount(); ++i) EXPECT_TRUE(car->wheelState(i).inContact);
}

TEST_F(Controls, TheWheelsSpinWithSpeedAndTheFrontOnesSteer) {
  CarController* car = spawn("taxi.json");
  Transform* look = car->transform().find("Look");
  Transform* front = car->transform().find("Look/Wheel FL");
  Transform* rear = car->transform().find("Look/Wheel RL/Tyre");
  ASSERT_TRUE(look && front && rear);
  seconds(0.5f);
  const Quat rearAtRest = rear->localRotation();
  drive(*car, 0.5f, 0.f, 1.f);
  seconds(0.7f);
  EXPECT_GT(std::fabs(car->wheelState(2).spinDegrees), 1.f);
  EXPECT_LT(glm::dot(rear->localRotation(), rearAtRest), 0.9999f) << "the rear wheel's look did not turn";
  // The front wheel's axle (its look's cylinder axis) turned away from the car's x.
  const Vec3 frontAxle = front->localRotation() * front->find("Tyre")->localRotation() * kUp;
  const Vec3 rearAxle = rear->parent()->localRotation() * rear->localRotation() * kUp;
  EXPECT_GT(std::fabs(frontAxle.z), 0.3f);
  EXPECT_LT(std::fabs(rearAxle.z), 1e-3f);
  EXPECT_NEAR(front->localPosition().x + look->localPosition().x, car->wheelState(0).localCenter.x, 1e-5f);
}

}  // namespace
}  // namespace vehicle_test
