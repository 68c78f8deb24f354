/*
 * Tests the camera that follows a car in a simulated world. Each test spawns a car, aims a
 * ChaseCamera at it through makeCamera, steps the world and checks the camera's transform or its
 * mode. Modes go round in the order chase, far chase, bonnet, top-down, and the expectations
 * depend on that order. The time scale outlives a single call, so the test that sets it to zero
 * puts it back to one before it goes on.
 */
#include "platform/vehicle/chase_camera.h"

#include <cmath>

#include "platform/graphics/camera.h"
#include "vehicle_fixture.h"

namespace vehicle_test {
namespace {

class Chase : public VehicleWorld {
 protected:
  ChaseCamera* makeCamera(CarController& car) {
    GameObject* g = world.createObject("VEHCamera");
    g->addComponent<Camera>();
    auto* cam = g->addComponent<ChaseCamera>();
    cam->target = &car.gameObject();
    return cam;
  }
  // Compares in world axes, so it holds for a building that is neither rotated nor scaled and
  // whose collider is centred on its object. A point exactly on a face counts as outside.
  static bool inside(const GameObject& building, const Vec3& p) {
    const Vec3 c = building.transform().position();
    const Vec3 half = building.getComponent<BoxCollider>()->size * 0.5f;
    return glm::all(glm::lessThan(glm::abs(p - c), half));
  }
};

TEST_F(Chase, FollowsBehindAndAboveLookingAtTheCarAndCyclesItsFourModes) {
  CarController* car = spawn("taxi.json", {0.f, 0.f, 0.f}, 90.f);  // facing +x
  ChaseCamera* cam = makeCamera(*car);
  Transform& t = cam->transform();
  seconds(1.f);
  const Vec3 carPos = car->transform().position();
  EXPECT_EQ(cam->mode(), ChaseCamera::Chase);
  EXPECT_LT(t.position().x, carPos.x - 3.f);
  EXPECT_GT(t.position().y, carPos.y + 1.f);
  EXPECT_GT(glm::dot(t.forward(), glm::normalize(carPos - t.position())), 0.9f);
  const float chaseDistance = distance(t.position(), carPos);

  cam->nextMode();
  seconds(2.f);
  EXPECT_EQ(cam->mode(), ChaseCamera::FarChase);
  EXPECT_GT(distance(t.position(), carPos), chaseDistance + 3.f);

  cam->nextMode();
  // Far chase was given two seconds to move out; the bonnet view must be in place after a single
  // step.
  step();
  EXPECT_EQ(cam->mode(), ChaseCamera::Bonnet);
  // In the car's own frame x is sideways and z is forward, so these checks do not depend on its
  // heading.
  const Vec3 local = car->transform().inverseTransformPoint(t.position());
  EXPECT_LT(std::fabs(local.x), 0.1f);
  EXPECT_GT(local.z, 0.f);
  EXPECT_GT(glm::dot(t.forward(), car->transform().forward()), 0.99f);

  cam->nextMode();
  step();
  EXPECT_EQ(cam->mode(), ChaseCamera::TopDown);
  EXPECT_GT(t.position().y, carPos.y + 20.f);
  EXPECT_LT(t.forward().y, -0.99f);

  cam->nextMode();
  EXPECT_EQ(cam->mode(), ChaseCamera::Chase);
}

TEST_F(Chase, NeverEndsInsideABuildingBehindTheCar) {
  // The car backs onto a building: its wanted point lies inside it.
  GameObject* building = box("Building", {0.f, 10.f, -12.f}, {30.f, 20.f, 20.f});  // face at z = -2
  CarController* car = spawn("taxi.json", {0.f, 0.f, 1.f});
  ChaseCamera* cam = makeCamera(*car);
  for (int mode = 0; mode < 2; ++mode) {
    for (int i = 0; i < 90; ++i) {
      step();
      ASSERT_FALSE(inside(*building, cam->transform().position())) << "frame " << i << " mode " << mode;
    }
    // The building spans z from -22 to -2. The inside() check alone would also accept a camera
    // over the roof or beyond the far wall; this one keeps it on the car's side.
    EXPECT_GT(cam->transform().position().z, -2.f);
    cam->nextMode();
  }
}

TEST_F(Chase, FollowsInGameTimeSoATimeScaleOfZeroHoldsIt) {
  CarController* car = spawn("taxi.json");
  ChaseCamera* cam = makeCamera(*car);
  seconds(1.f);
  const Vec3 before = cam->transform().position();
  Time::setTimeScale(0.f);
  // A kinematic car stays where it is put, about 28 m from its start, so a camera that still moved
  // would show clearly.
  car->setKinematic(true);
  car->transform().setPosition({20.f, 0.5f, 20.f});
  step(10);
  EXPECT_LT(distance(cam->transform().position(), before), 1e-4f);
  Time::setTimeScale(1.f);
  seconds(3.f);
  EXPECT_LT(distance(cam->transform().position(), car->transform().position()), 10.f);
}

TEST_F(Chase, NextCameraActionSwitchesTheModeOncePerPress) {
  CarController* car = spawn("taxi.json");
  ChaseCamera* cam = makeCamera(*car);
  InputActions& in = world.system<InputActions>();
  in.press(Action::NextCamera);
  for (int i = 0; i < 5; ++i) {  // held for five frames
    world.frame(0.02f);
    in.endFrame();
  }
  in.release(Action::NextCamera);
  world.frame(0.02f);
  EXPECT_EQ(cam->mode(), ChaseCamera::FarChase);
  cam->readInputActions = false;
  in.press(Action::NextCamera);
  world.frame(0.02f);
  EXPECT_EQ(cam->mode(), ChaseCamera::FarChase);
}

}  // namespace
}  // namespace vehicle_test
