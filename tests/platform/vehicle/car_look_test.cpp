// The car's look as the player sees it: each definition's paint and roof sign,
// wheels that roll the way the car moves, brake and reverse lights, and the
// right-hand door following its animator.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/animation/animator.h"
#include "platform/animation/animator_controller.h"
#include "platform/graphics/car_model.h"
#include "platform/log/log.h"
#include "platform/support/temp_folder.h"
#include "platform/vehicle/car_visual.h"
#include "vehicle_fixture.h"

namespace vehicle_test {
namespace {

using nlohmann::json;

// The car must carry a CarVisual whose model is already built, because the result is dereferenced
// either way.
CarModel& lookOf(CarController& car) {
  CarModel* m = car.gameObject().getComponent<CarVisual>()->model();
  EXPECT_NE(m, nullptr);
  return *m;
}

TEST(CarLookDefinitions, TheShippedCarsWearTheirPaintAndOnlyTheTaxiHasASign) {
  World world;
  for (const auto& [file, sign] : {std::pair{"taxi.json", true}, std::pair{"saloon.json", false},
                                   std::pair{"van.json", false}, std::pair{"sports.json", false}}) {
    SCOPED_TRACE(file);
    // The expected paint and length come from the loaded definition, so a shipped car can be
    // repainted or resized without touching this test.
    const CarDefinition def = shippedCar(file);
    CarController* car = CarController::spawn(world, def, Vec3(0.f), identityRotation());
    ASSERT_NE(car, nullptr);
    Transform* look = car->transform().find("Look");
    ASSERT_NE(look, nullptr);
    // Checked in both directions: the taxi must have the sign and the other three must not.
    EXPECT_EQ(look->find("Taxi sign") != nullptr, sign);
    const MeshRenderer* body = look->find("Body")->gameObject().getComponent<MeshRenderer>();
    EXPECT_EQ(body->color, def.paint);
    // The look stands on the ground under the body, as the collision box does.
    EXPECT_NEAR(car->transform().position().y + look->localPosition().y, 0.02f, 1e-4f);
    EXPECT_NEAR(lookOf(*car).options().length, def.bodySize.z, 1e-5f);
  }
  // The taxi is plainly yellow: strong red and green, little blue.
  const Color taxi = shippedCar("taxi.json").paint;
  EXPECT_GT(taxi.r, 0.8f);
  EXPECT_GT(taxi.g, 0.6f);
  EXPECT_LT(taxi.b, 0.3f);
}

TEST(CarLookDefinitions, ABadLookMemberIsRefusedByName) {
  testing_support::TempFolder folder;
  const std::string path = (folder / "car.json").string();
  // Starts from a valid shipped file and changes only its "look" member, so a refusal can have no
  // other cause.
  json taxi = json::parse(testing_support::readText(carFile("taxi.json")));
  for (const auto& [look, reason] :
       {std::pair{json(3), "look: expected an object"},
        std::pair{json{{"taxiSign", "yes"}}, "look.taxiSign: expected true or false"}}) {
    taxi["look"] = look;
    testing_support::writeText(path, taxi.dump());
    std::string error;
    EXPECT_FALSE(loadCarDefinition(path, &error));
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
  // The whole member is optional: without it the file still loads, and the car has no sign.
  taxi.erase("look");
  testing_support::writeText(path, taxi.dump());
  std::string error;
  const auto plain = loadCarDefinition(path, &error);
  ASSERT_TRUE(plain) << error;
  EXPECT_FALSE(plain->taxiSign);
}

class CarLook : public VehicleWorld {};

TEST_F(CarLook, TheWheelsRollForwardAsFarAsTheCarGoes) {
  CarController* car = spawn("taxi.json");
  CarModel& look = lookOf(*car);
  seconds(0.5f);
  drive(*car, 0.4f);
  // A negative result from the wait means the speed was not reached in time, hence the comparison
  // with zero.
  ASSERT_GE(until([&] { return car->speedKmh() > 15.f; }, 10.f), 0.f);
  // The throttle is released so that the wheels roll with the road; driven wheels could slip and
  // turn further than the car travels.
  drive(*car, 0.f);
  // Over a short stretch the model's wheels turn forwards by the distance over their radius.
  float turned = 0.f, metres = 0.f, last = look.wheelSpinDegrees();
  for (int i = 0; i < 10; ++i) {
    // Km/h divided by 3.6 gives metres per second, and a step is taken as 0.02 s: at 15 km/h the
    // car covers about 0.083 m.
    metres += car->speedKmh() / 3.6f * 0.02f;
    step();
    // Brings the change into the range from -180 to 180, so passing 360 does no harm: from 350 to
    // 10 degrees, -340 + 540 is 200, and less 180 that is 20 forwards. It holds while a wheel
    // turns less than half a round per step.
    float d = std::fmod(look.wheelSpinDegrees() - last + 540.f, 360.f) - 180.f;
    turned += d;
    last = look.wheelSpinDegrees();
  }
  // Distance over radius is an angle in radians; the factor turns it into degrees.
  const float expected = metres / look.options().wheelRadius * 57.29578f;
  EXPECT_GT(turned, 0.f) << "the wheels roll backwards";
  // The tolerance allows for the speed being read before each step while it is still changing.
  EXPECT_NEAR(turned, expected, expected * 0.1f);
}

TEST_F(CarLook, BrakeLightsLightWhileBrakingAndReverseLightsWhileReversing) {
  CarController* car = spawn("taxi.json");
  CarModel& look = lookOf(*car);
  // Looks at the lamp's material rather than the model's flag. A missing or empty group counts as
  // unlit, so the later checks for lit lamps also prove that the groups exist.
  const auto lit = [&](const char* group) {
    Transform* g = look.transform().find(group);
    return g && g->childCount() > 0 &&
           g->child(0).gameObject().getComponent<MeshRenderer>()->surface == Surface::Emissive;
  };
  seconds(0.5f);
  drive(*car, 0.6f);
  seconds(2.f);
  EXPECT_FALSE(look.brakeLights());
  EXPECT_FALSE(lit("Brake lights"));
  // The third argument is the brake, applied while the car still rolls forwards.
  drive(*car, 0.f, 0.8f);
  step(2);
  EXPECT_TRUE(look.brakeLights());
  EXPECT_TRUE(lit("Brake lights"));
  EXPECT_FALSE(look.reverseLights());
  // Held at rest the brake selects reverse and drives the car back.
  ASSERT_GE(until([&] { return car->speedKmh() < -3.f; }, 10.f), 0.f);
  EXPECT_TRUE(look.reverseLights());
  EXPECT_TRUE(lit("Reverse lights"));
  // The brake pedal is still down, but it now drives the car backwards, so it must not light the
  // brake lamps.
  EXPECT_FALSE(look.brakeLights());
  // In reverse the throttle brakes.
  drive(*car, 0.8f);
  step(2);
  EXPECT_TRUE(look.brakeLights());
  // Two steps are too short to stop the car, so it is still rolling backwards and both pairs are
  // lit.
  EXPECT_TRUE(look.reverseLights());
}

TEST_F(CarLook, TheDoorOpensAndClosesAsItsAnimatorSays) {
  CarController* car = spawn("taxi.json");
  CarModel& look = lookOf(*car);
  // This object only carries the animator. The part that swings is the model's own "Door R", and
  // the follower links the two by the object's name.
  GameObject* door = world.createObject("DoorR");
  door->transform().setParent(&car->transform(), false);
  auto* animator = door->addComponent<Animator>();
  animator->setRuntimeAnimatorController(AnimatorController::loadFile(
      std::string(TAXI_CONTENT_DIR) + "/Resources/Gameplay/Animators/Door.json"));
  auto* follower = car->gameObject().addComponent<CarDoorFollower>();
  follower->doorObject = "DoorR";
  follower->parameter = "OpenDoor";
  Transform* part = look.transform().find("Door R");
  ASSERT_NE(part, nullptr);
  // Kept as the reference for both ends of the movement: the door must differ from it when open
  // and return to it when closed.
  const Quat closed = part->localRotation();

  seconds(0.5f);
  EXPECT_EQ(look.doorOpen(), 0.f);
  // The phases run one after another on the same door. After 0.36 s of a 0.7 s swing it is about
  // 0.51 open, inside 0.4 to 0.6; 0.5 s more passes the end, so low and high are equal and demand
  // exactly 1.
  struct Phase {
    int state;
    float after;  // seconds
    float low, high;
  };
  // Open over 0.7 s; at rest the door stays; closing takes as long.
  for (const Phase& p : {Phase{1, 0.36f, 0.4f, 0.6f}, Phase{1, 0.5f, 1.f, 1.f}, Phase{0, 1.f, 1.f, 1.f},
                         Phase{2, 0.36f, 0.4f, 0.6f}, Phase{2, 0.5f, 0.f, 0.f}}) {
    SCOPED_TRACE(testing::Message() << "OpenDoor " << p.state << " for " << p.after << " s more");
    // Here 1 opens the door, 2 closes it and 0 leaves it where it is.
    animator->setInteger("OpenDoor", p.state);
    seconds(p.after);
    EXPECT_GE(look.doorOpen(), p.low);
    EXPECT_LE(look.doorOpen(), p.high);
    if (p.state == 0) {
      // For unit quaternions the dot product is the cosine of half the angle between them, and its
      // sign carries no meaning. Below 0.99 the door has turned by more than about 16 degrees.
      EXPECT_LT(std::fabs(glm::dot(part->localRotation(), closed)), 0.99f) << "not swung out";
    }
  }
  // Above 0.9999 the door is within about 1.6 degrees of where it started.
  EXPECT_GT(std::fabs(glm::dot(part->localRotation(), closed)), 0.9999f);
}

TEST_F(CarLook, ADoorFollowerWithoutItsAnimatorSaysSoOnceAndLeavesTheDoor) {
  // Opened before the car is spawned, so a message from the very first step is counted too.
  ScopedCapture log;
  CarController* car = spawn("taxi.json");
  auto* follower = car->gameObject().addComponent<CarDoorFollower>();
  follower->doorObject = "DoorR";
  follower->parameter = "OpenDoor";
  // Many steps pass here without the named object, so a follower that complained on every step
  // would fail the count below.
  seconds(0.5f);
  EXPECT_EQ(lookOf(*car).doorOpen(), 0.f);
  // Each matching entry adds one, since a true comparison counts as 1.
  std::size_t said = 0;
  for (const LogEntry& e : log->entries)
    said += e.text.find("no door animator \"DoorR\"") != std::string::npos;
  EXPECT_EQ(said, 1u);
}

}  // namespace
}  // namespace vehicle_test
