/*
 * Tests what a car's body and wheels do when they meet walls, kerbs, poles, people, trigger
 * volumes and a thrown crate. Most cases launch the taxi along +z at a set speed with the throttle
 * held, let the world run, and then compare positions with the obstacle's. Hits components record
 * the callbacks an object receives, so a test can check contacts as well as movement. Obstacles
 * therefore lie on the line x = 0, straight ahead of the car.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/physics/capsule_collider.h"
#include "vehicle_fixture.h"

namespace vehicle_test {
namespace {

class Collisions : public VehicleWorld {
 protected:
  // Distance from the root (centre of mass) to the front of the body.
  static float noseOf(const CarController& car) {
    const CarDefinition& d = car.definition();
    // Body centre and centre of mass are both given from the definition's origin, so the
    // difference is an offset from the root. With a body centre at 0.1, a length of 4.4 and a
    // centre of mass at 0.2, the nose is 2.1 m ahead.
    return d.bodyCenter.z + d.bodySize.z * 0.5f - d.centreOfMass.z;
  }
  // At `kmh` along +z from z = `z`, throttle held.
  CarController* launched(float kmh, float z) {
    CarController* car = spawn("taxi.json", {0.f, 0.f, z});
    seconds(0.5f);
    // The speed is set outright after the car has settled on its wheels, so no run-up is needed;
    // 150 km/h becomes 41.7 m/s.
    car->body()->setVelocity({0.f, 0.f, kmh / 3.6f});
    drive(*car, 1.f);
    return car;
  }
};

struct Hits : Component {
  std::vector<std::string> entered;
  int collisions = 0;
  // Names are kept with repeats, so a second entry by the same object shows up in the list.
  void onTriggerEnter(Collider& c) override { entered.push_back(c.gameObject().name()); }
  void onCollisionEnter(const Collision&) override { ++collisions; }
};

TEST_F(Collisions, AtOneHundredAndFiftyIntoAThinWallTheCarStopsOnTheNearSide) {
  const float wallZ = 40.f;
  // At 41.7 m/s the car covers about 0.83 m in a 0.02 s step, over three times the wall's 0.25 m,
  // so checking overlap only at the end of a step could miss it.
  GameObject* wall = box("Wall", {0.f, 2.f, wallZ}, {20.f, 4.f, 0.25f});
  auto* hits = wall->addComponent<Hits>();
  CarController* car = launched(150.f, 0.f);
  EXPECT_NEAR(car->speedKmh(), 150.f, 5.f);
  seconds(3.f);
  const float z = car->transform().position().z;
  EXPECT_LT(z + noseOf(*car), wallZ) << "through the wall";
  EXPECT_GT(z + noseOf(*car), wallZ - 3.f) << "stopped short of it";
  EXPECT_LT(std::fabs(car->speedKmh()), 10.f);
  EXPECT_GE(hits->collisions, 1);
}

// What stops a car and what it drives over.
TEST_F(Collisions, KerbsAreClimbedPolesAndPeopleStopTheCar) {
  struct Case {
    const char* what;
    bool stops;
  };
  for (const Case& c : {Case{"kerb", false}, Case{"pole", true}, Case{"person", true}}) {
    SCOPED_TRACE(c.what);
    const float at = 15.f;
    GameObject* obstacle = world.createObject(c.what);
    if (std::string(c.what) == "kerb") {
      // Half the height up and half the length on: the top is at y = 0.15 and the front edge at z
      // = 15, the same distance as the other obstacles.
      obstacle->transform().setPosition({0.f, 0.075f, at + 50.f});
      obstacle->addComponent<BoxCollider>()->size = {20.f, 0.15f, 100.f};
    } else {
      obstacle->transform().setPosition({0.f, 0.f, at});
      if (std::string(c.what) == "person") obstacle->addComponent<Rigidbody>()->isKinematic = true;
      auto* capsule = obstacle->addComponent<CapsuleCollider>();
      capsule->center = {0.f, 1.f, 0.f};
      capsule->radius = std::string(c.what) == "pole" ? 0.12f : 0.5f;
      capsule->height = std::string(c.what) == "pole" ? 6.f : 2.f;
    }
    CarController* car = launched(30.f, 0.f);
    const float flatY = car->transform().position().y;
    seconds(3.f);
    const Vec3 p = car->transform().position();
    if (c.stops) {
      EXPECT_LT(p.z + noseOf(*car), at) << "drove through";
      EXPECT_NEAR(obstacle->transform().position().z, at, 1e-4f) << "pushed it aside";
    } else {
      EXPECT_GT(p.z, at + 5.f);
      EXPECT_NEAR(p.y, flatY + 0.15f, 0.04f) << "not up on the kerb";
      EXPECT_GT(car->transform().up().y, 0.99f);
    }
    // The next case launches its car from the same place, so both objects go and a step runs
    // first.
    world.destroy(&car->gameObject());
    world.destroy(obstacle);
    step();
  }
}

// The game's parking bays and water see the car's body and the markers it
// carries; the wheels pass through triggers as if they were air.
TEST_F(Collisions, TriggersSeeTheCarAndItsMarkersAndTheWheelsIgnoreThem) {
  GameObject* water = world.createObject("WaterCollider(Clone)");
  water->transform().setPosition({0.f, 0.f, 20.f});
  auto* volume = water->addComponent<BoxCollider>();
  volume->size = {10.f, 3.f, 6.f};
  volume->isTrigger = true;
  auto* heard = water->addComponent<Hits>();

  CarController* car = launched(20.f, 0.f);
  GameObject* marker = world.createObject("FrontMarker");
  marker->transform().setParent(&car->transform(), false);
  marker->transform().setLocalPosition({0.f, 0.f, 2.f});
  auto* markerBox = marker->addComponent<BoxCollider>();
  markerBox->size = Vec3(0.2f);
  markerBox->isTrigger = true;
  auto* carHeard = car->gameObject().addComponent<Hits>();

  const float y = car->transform().position().y;
  until([&] { return car->transform().position().z > 20.f; }, 10.f);
  EXPECT_NEAR(car->transform().position().y, y, 0.05f) << "the wheels stood on the trigger";
  // The order of entry does not matter, so the names are sorted. The expected list is not, and
  // relies on the car's name sorting before FrontMarker.
  std::sort(heard->entered.begin(), heard->entered.end());
  EXPECT_EQ(heard->entered, (std::vector<std::string>{car->gameObject().name(), "FrontMarker"}));
  // The car hears the water twice, once for its own body and once for the marker it carries.
  EXPECT_EQ(carHeard->entered, (std::vector<std::string>{"WaterCollider(Clone)", "WaterCollider(Clone)"}));
}

TEST_F(Collisions, AKinematicCarStaysWhenPushedAndDrivesAgainWhenReleased) {
  CarController* car = spawn("taxi.json");
  seconds(0.5f);
  car->setKinematic(true);
  EXPECT_TRUE(car->isKinematic());
  const Vec3 held = car->transform().position();
  const Quat heldRot = car->transform().rotation();
  drive(*car, 1.f);
  car->body()->addForce({0.f, 0.f, 1e6f});
  // A heavy crate thrown at its side.
  GameObject* crate = box("Crate", {-5.f, 0.8f, 0.f}, Vec3(1.f));
  auto* crateBody = crate->addComponent<Rigidbody>();
  crateBody->mass = 3000.f;
  crateBody->setVelocity({12.f, 0.f, 0.f});
  seconds(2.f);
  EXPECT_LT(glm::length(car->transform().position() - held), 1e-4f);
  EXPECT_GT(glm::dot(car->transform().rotation(), heldRot), 0.99999f);
  EXPECT_LT(crate->transform().position().x, -1.f) << "the crate went through the car";

  world.destroy(crate);
  // The full throttle given while the car was held still stands, so releasing it is enough to make
  // it drive off.
  car->setKinematic(false);
  EXPECT_FALSE(car->isKinematic());
  seconds(2.f);
  EXPECT_GT(car->speedKmh(), 10.f);
}

}  // namespace
}  // namespace vehicle_test
