/*
 * Tests how a car drives: acceleration and braking, the automatic and manual gearbox, steering,
 * resetting and placing, and whether a drive repeats exactly. A test sets the pedals and steering
 * with drive or setDriveInput, and that input stays in force while seconds, step or until advance
 * the world; speed, gear, revs and pose are read afterwards. Many checks take their limits from
 * the car's own definition, so they follow a change in its data. The usual start is a short wait
 * for the car to settle on its springs.
 */
#include <cmath>

#include "vehicle_fixture.h"

namespace vehicle_test {
namespace {

class Driving : public VehicleWorld {};

// Heading about the vertical axis in degrees, from -180 to 180: 0 faces +z and 90 faces +x,
// because x is the first argument of atan2. The factor is 180 divided by pi. Rolling the car about
// its own forward axis leaves the result unchanged, which the reset test relies on.
float headingDegrees(const CarController& car) {
  const Vec3 f = car.transform().forward();
  return std::atan2(f.x, f.z) * 57.29578f;
}

// Every shipped car: it settles on its four wheels, reaches 50 km/h about as
// fast as its definition promises (not slower, and not faster, which would
// mean forces in the wrong units), and stops again under the brake.
TEST_F(Driving, EveryCarReachesFiftyInTheTimeItsDefinitionImpliesAndStopsUnderBrake) {
  for (const char* file : {"taxi.json", "saloon.json", "van.json", "sports.json"}) {
    SCOPED_TRACE(file);
    const CarDefinition def = shippedCar(file);
    CarController* car = spawn(file);
    ASSERT_NE(car, nullptr);
    seconds(1.f);
    for (int i = 0; i < car->wheelCount(); ++i) EXPECT_TRUE(car->wheelState(i).inContact) << "wheel " << i;
    EXPECT_NEAR(car->speedKmh(), 0.f, 0.5f);
    EXPECT_GT(car->transform().up().y, 0.999f);

    const float ideal = idealTimeTo(def, 50.f);
    // Without a finite ideal time the limits below would mean nothing, so the test ends here.
    ASSERT_TRUE(std::isfinite(ideal));
    drive(*car, 1.f);
    const float took = until([&] { return car->speedKmh() >= 50.f; }, 30.f);
    ASSERT_GE(took, 0.f) << "never reached 50 km/h";
    // With an ideal time of 5 s the car may take from 4.5 to 6.3 s. The fixed 0.3 s keeps the
    // upper limit fair for quick cars.
    EXPECT_LE(took, ideal * 1.2f + 0.3f) << "ideal " << ideal;
    EXPECT_GE(took, ideal * 0.9f) << "ideal " << ideal;
    EXPECT_LT(std::fabs(car->transform().position().x), 0.3f) << "drifted sideways";

    drive(*car, 0.f, 1.f);
    const Vec3 from = car->transform().position();
    // Metres per second, for the stopping distance v squared over 2a below. From 50 km/h, or 13.9
    // m/s, the car has about 16.4 m.
    const float v = car->speedKmh() / 3.6f;
    const float stopped = until([&] { return car->speedKmh() < 0.5f; }, 10.f);
    ASSERT_GE(stopped, 0.f) << "never stopped";
    // Better than 0.6 g of braking.
    EXPECT_LT(glm::length(car->transform().position() - from), v * v / (2.f * 0.6f * 9.81f));
    // The next car spawns at the same point, so this one leaves and a step runs first.
    world.destroy(&car->gameObject());
    step();
  }
}

TEST_F(Driving, AutomaticShiftsUpWithSpeedAndKeepsTheEngineBelowItsLimit) {
  CarController* car = spawn("saloon.json");
  const CarDefinition& def = car->definition();
  seconds(0.5f);
  EXPECT_EQ(car->gear(), 1);
  drive(*car, 1.f);
  int gear = 1;
  float maxRpm = 0.f;
  for (int i = 0; i < 20 * 50; ++i) {
    step();
    // The gear is compared with that of the step before, so a single downshift fails even if the
    // box shifts up again at once.
    EXPECT_GE(car->gear(), gear) << "shifted down at full throttle, at " << car->speedKmh() << " km/h";
    gear = car->gear();
    maxRpm = std::max(maxRpm, car->engineRpm());
  }
  EXPECT_GE(gear, 4);
  EXPECT_LE(maxRpm, def.revLimit);
  EXPECT_GT(car->speedKmh(), 120.f);
  // Coasting down, it comes back down the box.
  drive(*car, 0.f, 0.4f);
  until([&] { return car->speedKmh() < 15.f; }, 30.f);
  EXPECT_LE(car->gear(), 2);

  // A gentle foot shifts up at lower revs, and the box never hunts.
  drive(*car, 0.f, 1.f);
  // The absolute value matters because a brake held at rest turns into reverse, which would make
  // the speed negative.
  until([&] { return std::fabs(car->speedKmh()) < 0.5f; }, 10.f);
  drive(*car, 0.3f);
  float gentleMax = 0.f;
  int shifts = 0;
  // Fifteen seconds at 50 steps a second. The count starts from the gear the car is in now, so the
  // shifts made while slowing down are left out.
  for (int i = 0, last = car->gear(); i < 15 * 50; ++i) {
    step();
    if (car->speedKmh() > 5.f) gentleMax = std::max(gentleMax, car->engineRpm());
    shifts += car->gear() != last;
    last = car->gear();
  }
  // The limit is halfway between the two shift points: with an upshift at 5500 and a downshift at
  // 2500 rpm, the revs must stay under 4000.
  EXPECT_LT(gentleMax, (def.upshiftRpm + def.downshiftRpm) * 0.5f);
  EXPECT_GE(car->gear(), 3);
  // Going up through five ratios takes four shifts, so one more means the box went down and up
  // again.
  EXPECT_LE(shifts, static_cast<int>(def.gearRatios.size()) - 1) << "the gearbox hunted";
}

TEST_F(Driving, NeutralGivesNoDriveButTheEngineRevs) {
  CarController* car = spawn("taxi.json");
  car->NGear = true;
  seconds(0.5f);
  drive(*car, 1.f);
  seconds(3.f);
  EXPECT_EQ(car->gear(), 0);
  EXPECT_LT(std::fabs(car->speedKmh()), 0.5f);
  EXPECT_GT(car->engineRpm(), car->definition().idleRpm + 1000.f);
  // The throttle has been held all along, so the car must pick up a gear and drive off without new
  // input.
  car->NGear = false;
  seconds(2.f);
  EXPECT_GT(car->speedKmh(), 15.f);
  EXPECT_GE(car->gear(), 1);
}

TEST_F(Driving, ManualHoldsItsGearAndShiftsOnlyWhenAsked) {
  CarController* car = spawn("taxi.json");
  car->semiAutomaticGear = true;
  const CarDefinition& def = car->definition();
  seconds(0.5f);
  ASSERT_EQ(car->gear(), 1);
  drive(*car, 1.f);
  seconds(8.f);
  EXPECT_EQ(car->gear(), 1);  // held, at the rev limit
  EXPECT_LE(car->engineRpm(), def.revLimit * 1.01f);
  const float limited = car->speedKmh();
  // The speed first gear allows at the limiter.
  const float firstTop = def.revLimit * 2.f * 3.14159f / 60.f / (def.gearRatios[0] * def.finalDrive) *
                         def.wheels[0].radius * 3.6f;
  // For example, 6000 rpm is 628 rad/s; through ratios of 3.5 and 4 that leaves 44.9 rad/s at the
  // wheel, and a 0.3 m radius gives 13.5 m/s or 48.5 km/h. The 8 per cent then allows about 3.9
  // km/h either way.
  EXPECT_NEAR(limited, firstTop, firstTop * 0.08f);

  DriveInput up;
  up.throttle = 1.f;
  up.gearUp = true;
  car->setDriveInput(up);  // held true for many steps: one shift
  seconds(3.f);
  EXPECT_EQ(car->gear(), 2);
  EXPECT_GT(car->speedKmh(), limited + 10.f);

  // Down through neutral into reverse, each press one step.
  for (int expected : {1, 0, -1}) {
    DriveInput down;
    down.gearDown = true;
    car->setDriveInput(down);
    step();
    // The input must drop for a step before the next press, or the held button would count as the
    // same press and the gear would stay.
    car->setDriveInput(DriveInput{});
    step();
    EXPECT_EQ(car->gear(), expected);
  }
  drive(*car, 0.f, 1.f);
  until([&] { return std::fabs(car->speedKmh()) < 0.5f; }, 15.f);
  // With the manual box in reverse it is the throttle that drives backwards, unlike the automatic,
  // where the held brake does.
  drive(*car, 1.f);
  seconds(2.f);
  EXPECT_LT(car->speedKmh(), -5.f);
  EXPECT_EQ(car->gear(), -1);
}

TEST_F(Driving, BrakeHeldAtRestReversesAndThrottleDrivesForwardAgain) {
  CarController* car = spawn("taxi.json");
  seconds(0.5f);
  drive(*car, 1.f);
  seconds(2.f);
  drive(*car, 0.f, 1.f);
  const float stopped = until(
      [&] {
        // Checked at each step on the way down, but only above 2 km/h, so the box is free to
        // change as the car comes to rest.
        if (car->speedKmh() > 2.f) {
          EXPECT_GE(car->gear(), 1) << "reverse while still rolling forward";
        }
        return car->speedKmh() < 0.5f;
      },
      10.f);
  ASSERT_GE(stopped, 0.f);
  // The brake is still held from before, and now it works as the reverse throttle.
  seconds(3.f);
  EXPECT_EQ(car->gear(), -1);
  EXPECT_LT(car->speedKmh(), -5.f);
  EXPECT_GE(car->speedKmh(), -car->definition().reverseTopSpeedKmh - 2.f);
  drive(*car, 1.f);  // throttle while reversing brakes first
  until([&] { return car->speedKmh() > -0.5f; }, 10.f);
  seconds(2.f);
  EXPECT_GE(car->gear(), 1);
  EXPECT_GT(car->speedKmh(), 5.f);
}

TEST_F(Driving, SteeringTurnsTowardsTheSideAskedAndTheLockNarrowsWithSpeed) {
  CarController* car = spawn("taxi.json");
  seconds(0.5f);
  drive(*car, 0.4f, 0.f, 1.f);
  seconds(0.1f);
  // Smoothed: the wheel does not jump to full lock.
  EXPECT_GT(car->steering(), 0.f);
  EXPECT_LT(car->steering(), 0.5f);
  seconds(2.f);
  EXPECT_GT(headingDegrees(*car), 20.f);  // right is +x
  const float slowLock = car->wheelState(0).steerDegrees;
  const CarDefinition& d = car->definition();
  // The lock goes in a straight line from steerLock at rest to steerLockAtSpeed at steerSpeedKmh,
  // and min keeps it there beyond that speed. With 35 and 10 degrees and a speed of 100 km/h,
  // driving at 20 km/h gives 30 degrees.
  const float expectedLock = d.steerLock + (d.steerLockAtSpeed - d.steerLock) *
                                               std::min(1.f, std::fabs(car->speedKmh()) / d.steerSpeedKmh);
  EXPECT_NEAR(slowLock, expectedLock, 1.f);
  EXPECT_FLOAT_EQ(car->wheelState(2).steerDegrees, 0.f);  // rear axle does not steer

  drive(*car, 1.f);
  // The car gathers speed going straight, so the next full steer shows only the narrower lock.
  until([&] { return car->speedKmh() > 100.f; }, 30.f);
  drive(*car, 1.f, 0.f, 1.f);
  seconds(0.5f);
  EXPECT_LT(car->wheelState(0).steerDegrees, slowLock * 0.5f);
  seconds(2.f);
  EXPECT_GT(car->transform().up().y, 0.9f) << "rolled over in a fast turn";
}

TEST_F(Driving, ResetFromUpsideDownStandsItUprightWithTheSameHeading) {
  CarController* car = spawn("taxi.json", {0.f, 0.f, 0.f}, 30.f);
  seconds(0.5f);
  // The right-hand rotation applies first: the car rolls onto its roof about its forward axis and
  // is then turned to 30 degrees, so its heading is the one it spawned with.
  car->transform().setPositionAndRotation({3.f, 1.f, 4.f},
                                          angleAxisDegrees(30.f, kUp) * angleAxisDegrees(180.f, kForward));
  seconds(2.f);
  ASSERT_LT(car->transform().up().y, -0.9f);
  const float heading = headingDegrees(*car);
  EXPECT_NEAR(heading, 30.f, 2.f);
  // The car is given a slide and a spin so that the reset has some motion to remove.
  car->body()->setVelocity({1.f, 0.f, 0.f});
  car->body()->setAngularVelocity({0.f, 0.f, 2.f});

  car->resetUpright();
  // No step has run since the call, so the new pose and zero velocities must hold as soon as it
  // returns.
  EXPECT_GT(car->transform().up().y, 0.999f);
  EXPECT_NEAR(headingDegrees(*car), heading, 0.5f);
  EXPECT_NEAR(car->transform().position().x, 3.f, 0.6f);
  EXPECT_NEAR(car->transform().position().z, 4.f, 0.6f);
  EXPECT_LT(glm::length(car->body()->velocity()), 1e-3f);
  EXPECT_LT(glm::length(car->body()->angularVelocity()), 1e-3f);
  seconds(1.5f);
  EXPECT_GT(car->transform().up().y, 0.999f);
  EXPECT_NEAR(headingDegrees(*car), heading, 1.f);
  EXPECT_NEAR(car->speedKmh(), 0.f, 0.5f);
  for (int i = 0; i < car->wheelCount(); ++i) EXPECT_TRUE(car->wheelState(i).inContact);
  // Resetting a car that stands upright leaves it where it is.
  const Vec3 before = car->transform().position();
  car->resetUpright();
  seconds(1.f);
  EXPECT_LT(distance(car->transform().position(), before), 0.02f);
}

TEST_F(Driving, PlaceAtStandsTheCarOnTheGivenPointAtRest) {
  CarController* car = spawn("van.json");
  drive(*car, 1.f);
  seconds(2.f);
  const Vec3 target(30.f, 0.f, -12.f);
  // The van is moving under full throttle when it is placed, so its old speed must not survive the
  // move.
  car->placeAt(target, angleAxisDegrees(-90.f, kUp));
  drive(*car, 0.f);
  EXPECT_LT(glm::length(car->body()->velocity()), 1e-3f);
  seconds(1.f);
  // The definition's origin (the ground under the car's middle) is on the point.
  const Vec3 origin =
      car->transform().position() - car->transform().rotation() * car->definition().centreOfMass;
  // The root is at the centre of mass, so that offset, turned by the car's rotation, was taken off
  // to get back to the origin.
  EXPECT_NEAR(origin.x, target.x, 0.05f);
  EXPECT_NEAR(origin.z, target.z, 0.05f);
  EXPECT_NEAR(origin.y, target.y, 0.15f);  // the springs settle under the load
  EXPECT_NEAR(headingDegrees(*car), -90.f, 0.5f);
  EXPECT_NEAR(car->speedKmh(), 0.f, 0.5f);
}

// The same inputs give the same drive, bit for bit.
TEST(DrivingDeterminism, TwoRunsOfTheSameDriveEndInTheSamePose) {
  auto runOnce = [] {
    // The clock is shared between worlds; without the reset the second run would start from the
    // time where the first one ended.
    Time::reset();
    World world;
    world.createObject("Ground")->addComponent<BoxCollider>()->size = {500.f, 1.f, 500.f};
    world.find("Ground")->transform().setPosition({0.f, -0.5f, 0.f});
    CarController* car =
        CarController::spawn(world, shippedCar("sports.json"), Vec3(0.f), identityRotation());
    car->readInputActions = false;
    // 400 frames of 0.02 s make 8 s: throttle for the first 5, a second of coasting, then braking.
    // Inputs depend only on the frame number, so both runs get the same ones.
    for (int i = 0; i < 400; ++i) {
      DriveInput in;
      in.throttle = i < 250 ? 1.f : 0.f;
      in.brake = i >= 300 ? 0.6f : 0.f;
      in.steer = std::sin(static_cast<float>(i) * 0.05f);
      in.handbrake = i > 200 && i < 220;
      car->setDriveInput(in);
      world.frame(0.02f);
    }
    return std::pair(car->transform().position(), car->transform().rotation());
  };
  const auto a = runOnce();
  const auto b = runOnce();
  // Exact equality is meant here; a tolerance would hide small differences between the runs.
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.second, b.second);
  // Two cars that never moved would match as well, so the drive must also have covered some
  // ground.
  EXPECT_GT(glm::length(a.first), 20.f);
}

}  // namespace
}  // namespace vehicle_test
