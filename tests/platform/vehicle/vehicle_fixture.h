/*
 * Lets a test place a car, hold its controls and advance simulated time. SetUp() lays the ground
 * before each test, spawn() builds a car from a JSON definition and turns off its own reading of
 * input actions, and drive() then supplies the controls. In this fixture time moves only through
 * step(), which seconds() and until() call.
 */
#pragma once
// A world with flat ground stepped one physics step per frame, and the
// shipped car definitions.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/world.h"
#include "platform/input/input_actions.h"
#include "platform/loop/time.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_definition.h"

namespace vehicle_test {

using namespace engine;

inline std::string carFile(const std::string& name) {
  return std::string(TAXI_CONTENT_DIR) + "/vehicles/" + name;
}

// A failed load marks the test failed but does not stop it; the caller gets a default definition.
inline CarDefinition shippedCar(const std::string& file) {
  std::string error;
  auto def = loadCarDefinition(carFile(file), &error);
  EXPECT_TRUE(def) << error;
  return def ? *def : CarDefinition{};
}

class VehicleWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    Time::reset();
    // Centred at y = -0.5 and 1 thick, so the top lies at y = 0, the default spawn height.
    ground = box("Ground", {0.f, -0.5f, 0.f}, {2000.f, 1.f, 2000.f});
  }

  // One physics step of 0.02 s per frame.
  void step(int steps = 1) {
    for (int i = 0; i < steps; ++i) world.frame(0.02f);
  }
  // Rounds to the nearest step: 0.035 s gives 1.75 + 0.5, cut to 2 steps.
  void seconds(float s) { step(static_cast<int>(s / 0.02f + 0.5f)); }

  GameObject* box(const std::string& name, const Vec3& position, const Vec3& size) {
    GameObject* g = world.createObject(name);
    g->transform().setPosition(position);
    g->addComponent<BoxCollider>()->size = size;
    return g;
  }

  CarController* spawn(const std::string& file = "taxi.json", const Vec3& at = Vec3(0.f),
                       float headingDegrees = 0.f) {
    CarController* car =
        CarController::spawn(world, shippedCar(file), at, angleAxisDegrees(headingDegrees, kUp));
    EXPECT_NE(car, nullptr);
    // EXPECT_NE does not return, so a failed spawn reaches here and the caller receives null.
    if (car) car->readInputActions = false;
    return car;
  }

  // Each call passes a whole new input, so an omitted brake, steer or handbrake goes back to zero
  // or off.
  static void drive(CarController& car, float throttle, float brake = 0.f, float steer = 0.f,
                    bool handbrake = false) {
    DriveInput in;
    in.throttle = throttle;
    in.brake = brake;
    in.steer = steer;
    in.handbrake = handbrake;
    car.setDriveInput(in);
  }

  // Steps until the predicate holds or `limit` seconds pass; the seconds it took, or -1.
  template <class F>
  float until(F&& done, float limit) {
    // The predicate runs before each step, so one already true returns 0; a limit of 0.05 tests at
    // 0, 0.02 and 0.04.
    for (int i = 0; i * 0.02f < limit; ++i) {
      if (done()) return static_cast<float>(i) * 0.02f;
      step();
    }
    return -1.f;
  }

  World world;
  GameObject* ground = nullptr;
};

}  // namespace vehicle_test
