// The self-driving player with the real city and the real taxi, one physics
// step per frame: lane bays, the quay bay backed into, waiting for a
// character, and a target behind the car.
#include "content/autoplay/autopilot.h"

#include <gtest/gtest.h>

#include <cmath>

#include "content/city/city_builder.h"
#include "content/city/city_layout.h"
#include "platform/core/layers.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/loop/time.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_definition.h"

using content::Autopilot;
using content::BayEntry;
using content::BaySpec;
using engine::Vec2;
using engine::Vec3;

namespace {

// Notes the water triggers the car's body enters.
class WaterWatch : public engine::Component {
 public:
  int entered = 0;
  void onTriggerEnter(engine::Collider& other) override {
    if (other.gameObject().name() == "WaterCollider(Clone)") ++entered;
  }
};

class AutopilotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Debug::setConsoleEnabled(false);
    engine::Time::reset();
    std::string error;
    city = content::loadCityLayout(content::defaultCityLayoutPath(), error);
    ASSERT_TRUE(city) << error;
    content::buildCity(world, *city);
  }

  void spawn(Vec2 at, float headingDegrees) {
    std::string error;
    auto def = engine::loadCarDefinition(std::string(TAXI_CONTENT_DIR) + "/vehicles/" + carFile, &error);
    ASSERT_TRUE(def) << error;
    car = engine::CarController::spawn(world, *def, {at.x, 0.06f, at.y},
                                       engine::angleAxisDegrees(headingDegrees, engine::kUp));
    ASSERT_NE(car, nullptr);
    water = car->gameObject().addComponent<WaterWatch>();
    pilot = world.createObject("Autopilot")->addComponent<Autopilot>();
    pilot->setCar(car);
    pilot->setRoads(content::RoadGraph::fromCity(*city));
    step(10);  // settle on the springs
  }

  Vec2 centre() const {
    const Vec3 g = car->transform().position() - car->transform().rotation() * car->definition().centreOfMass;
    return {g.x, g.z};
  }
  float headingDegrees() const {
    const Vec3 f = car->transform().forward();
    return std::atan2(f.x, f.z) * 57.2958f;
  }
  // Every wheel's ground point on the carriageway.
  bool wheelsOnRoad() const {
    for (const auto& w : car->definition().wheels) {
      const Vec3 p = car->transform().position() +
                     car->transform().rotation() * (w.position - car->definition().centreOfMass);
      if (!pilot->roads().onRoad({p.x, p.z}, 0.f)) return false;
    }
    return true;
  }

  // A bay on the quay at x = 20, nose towards the waterfront street, to be backed into.
  static BaySpec quayBayBackedInto(float z) {
    BaySpec bay;
    bay.pose.position = {20.f, 0.f, z};
    bay.pose.heading = 180.f;
    bay.entry = BayEntry::TailFirst;
    return bay;
  }

  // A crowd character's body as the crowd makes it: a kinematic capsule on the layer "Gajos".
  engine::GameObject* standingCharacter(Vec2 at) {
    engine::GameObject* person = world.createObject("Gajo");
    person->setLayer(engine::Layers::define("Gajos"));
    person->transform().setPosition({at.x, 0.06f, at.y});
    person->addComponent<engine::Rigidbody>()->isKinematic = true;
    auto* capsule = person->addComponent<engine::CapsuleCollider>();
    capsule->center = {0.f, 1.f, 0.f};
    capsule->radius = 0.5f;
    capsule->height = 2.f;
    return person;
  }
  // From a point to the car's body box on the ground.
  float distanceToBody(Vec2 p) const {
    const auto& d = car->definition();
    const Vec3 f3 = car->transform().forward();
    const Vec2 f = glm::normalize(Vec2{f3.x, f3.z}), r{f.y, -f.x};
    const Vec2 rel = p - centre();
    const float along = std::abs(glm::dot(rel, f) - d.bodyCenter.z) - d.bodySize.z * 0.5f;
    const float across = std::abs(glm::dot(rel, r)) - d.bodySize.x * 0.5f;
    return glm::length(Vec2{std::max(along, 0.f), std::max(across, 0.f)}) +
           std::min(std::max(along, across), 0.f);
  }

  void step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      world.frame(0.02f);
      const auto st = pilot->state();
      if ((st == Autopilot::State::Driving || st == Autopilot::State::TurningRound) && !wheelsOnRoad())
        ++offRoadSteps;
    }
  }
  // Steps until the pilot holds or `limit` seconds pass; the seconds it took, or -1.
  float driveUntilHolding(float limit) {
    for (int i = 0; i * 0.02f < limit; ++i) {
      if (pilot->holding()) return static_cast<float>(i) * 0.02f;
      step();
    }
    return -1.f;
  }

  static float angleBetween(float a, float b) {
    float d = std::fmod(a - b + 540.f, 360.f) - 180.f;
    return std::abs(d);
  }

  std::optional<content::CityLayout> city;
  engine::World world;
  engine::CarController* car = nullptr;
  Autopilot* pilot = nullptr;
  WaterWatch* water = nullptr;
  int offRoadSteps = 0;
  std::string carFile = "taxi.json";
};

// The bays with each shipped car: their sizes, locks and drives differ.
class AutopilotCarTest : public AutopilotTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    carFile = GetParam();
    AutopilotTest::SetUp();
  }
};

TEST_P(AutopilotCarTest, ReachesANoseFirstLaneBayRoundTwoCornersAndHolds) {
  spawn({2.f, -100.f}, 0.f);  // northbound on x = 0
  BaySpec bay;
  bay.pose.position = {72.4f, 0.f, 35.f};  // at the kerb of the northbound lane of x = 70
  bay.pose.heading = 0.f;
  pilot->parkIn(bay);
  const float took = driveUntilHolding(60.f);
  ASSERT_GE(took, 0.f) << "at " << centre().x << "," << centre().y;
  EXPECT_LT(took, 45.f);
  EXPECT_LT(glm::length(centre() - Vec2{72.4f, 35.f}), 0.3f) << centre().x << "," << centre().y;
  EXPECT_LT(angleBetween(headingDegrees(), 0.f), 5.f);
  EXPECT_EQ(offRoadSteps, 0);
  // Held on the handbrake and nothing else.
  const auto& in = world.system<engine::InputActions>();
  EXPECT_TRUE(in.held(engine::Action::Handbrake));
  EXPECT_EQ(in.axis(engine::Action::Throttle), 0.f);
  EXPECT_EQ(in.axis(engine::Action::Brake), 0.f);
  const Vec2 parked = centre();
  step(100);
  EXPECT_LT(glm::length(centre() - parked), 0.05f);
}

TEST_P(AutopilotCarTest, ReversesIntoAQuayBayWithoutTouchingTheWater) {
  spawn({-30.f, 123.f}, 90.f);  // eastbound on the waterfront street
  pilot->parkIn(quayBayBackedInto(133.f));
  float furthestNorth = -1e9f;
  bool reversed = false;
  float took = -1.f;
  for (int i = 0; i * 0.02f < 60.f; ++i) {
    if (pilot->holding()) {
      took = static_cast<float>(i) * 0.02f;
      break;
    }
    step();
    reversed = reversed || pilot->state() == Autopilot::State::Reversing;
    furthestNorth = std::max(furthestNorth, centre().y);
  }
  ASSERT_GE(took, 0.f) << "at " << centre().x << "," << centre().y;
  EXPECT_TRUE(reversed);
  EXPECT_LT(glm::length(centre() - Vec2{20.f, 133.f}), 0.3f) << centre().x << "," << centre().y;
  EXPECT_LT(angleBetween(headingDegrees(), 180.f), 5.f) << headingDegrees();
  EXPECT_EQ(water->entered, 0);
  EXPECT_LT(furthestNorth, 134.f);
  EXPECT_EQ(offRoadSteps, 0);  // on the street until it backs in
}

TEST_P(AutopilotCarTest, DrivesNoseFirstIntoAQuayBayAcrossTheStreet) {
  spawn({-30.f, 123.f}, 90.f);  // eastbound; the bay lies across the other lane, on the quay
  BaySpec bay;
  bay.pose.position = {20.f, 0.f, 133.f};
  bay.pose.heading = 0.f;  // nose to the water
  pilot->parkIn(bay);
  bool entered = false;
  float took = -1.f;
  for (int i = 0; i * 0.02f < 40.f && took < 0.f; ++i) {
    step();
    entered = entered || pilot->state() == Autopilot::State::Entering;
    if (pilot->holding()) took = static_cast<float>(i) * 0.02f;
  }
  ASSERT_GE(took, 0.f) << "at " << centre().x << "," << centre().y;
  EXPECT_TRUE(entered);
  EXPECT_LT(glm::length(centre() - Vec2{20.f, 133.f}), 0.3f) << centre().x << "," << centre().y;
  EXPECT_LT(angleBetween(headingDegrees(), 0.f), 5.f) << headingDegrees();
  EXPECT_EQ(water->entered, 0);
  EXPECT_EQ(offRoadSteps, 0);  // on the street until it turns in
}

// A character steps into the street where the turn-round would swing the nose: the car
// waits short of it, and finishes the turn once it has gone.
TEST_F(AutopilotTest, TurningRoundWaitsForACharacterInTheWay) {
  spawn({2.f, -40.f}, 0.f);
  engine::GameObject* person = standingCharacter({-2.5f, -35.f});
  pilot->driveTo({-2.f, -58.f});
  float nearest = 1e9f;
  for (int i = 0; i < static_cast<int>(8.f / 0.02f); ++i) {
    step();
    nearest = std::min(nearest, distanceToBody({-2.5f, -35.f}));
  }
  EXPECT_EQ(pilot->state(), Autopilot::State::TurningRound);
  EXPECT_TRUE(pilot->yielding());
  EXPECT_GT(nearest, 0.5f + 0.3f);  // the capsule's radius and a margin
  world.destroy(person);
  ASSERT_GE(driveUntilHolding(30.f), 0.f);
  EXPECT_LT(glm::length(centre() - Vec2{-2.f, -58.f}), 0.3f);
  EXPECT_EQ(offRoadSteps, 0);
}

// Targets it cannot use are refused with a message, and the car stays where it is.
TEST_F(AutopilotTest, RefusesUnusableTargetsAndHolds) {
  spawn({2.f, -40.f}, 0.f);
  BaySpec parallel;  // tail first, but along its street: not a manoeuvre it knows
  parallel.pose.position = {2.5f, 0.f, -20.f};
  parallel.pose.heading = 0.f;
  parallel.entry = BayEntry::TailFirst;
  BaySpec broken;
  broken.pose.position = {std::nanf(""), 0.f, 10.f};
  broken.line = 12;
  for (const BaySpec& bay : {parallel, broken}) {
    pilot->parkIn(bay);
    step(50);
    EXPECT_EQ(pilot->state(), Autopilot::State::Failed);
    EXPECT_FALSE(pilot->failure().empty());
    EXPECT_LT(glm::length(centre() - Vec2{2.f, -40.f}), 0.1f);
  }
  EXPECT_NE(pilot->failure().find("line 12"), std::string::npos) << pilot->failure();
}

// A bay drawn too near the harbour's edge: it backs in as far as the quay goes and stops there.
TEST_F(AutopilotTest, NeverBacksOverTheQuayEdge) {
  spawn({-30.f, 123.f}, 90.f);
  pilot->parkIn(quayBayBackedInto(138.8f));
  step(static_cast<int>(40.f / 0.02f));
  EXPECT_EQ(water->entered, 0);
  EXPECT_EQ(pilot->state(), Autopilot::State::Reversing);
  EXPECT_TRUE(pilot->yielding());
  EXPECT_GT(centre().y, 135.f);  // it did back onto the quay
  EXPECT_LT(std::abs(car->speedKmh()), 0.5f);
}

// Backing into the quay bay, it is held up or knocked off its arc: it pulls forward out of
// the bay, backs in again and parks as well as an undisturbed run does.
class AutopilotBackInTest : public AutopilotTest {
 protected:
  void startBackingIn() {
    spawn({-30.f, 123.f}, 90.f);
    pilot->parkIn(quayBayBackedInto(133.f));
    for (int i = 0; i * 0.02f < 40.f && pilot->state() != Autopilot::State::Reversing; ++i) step();
    ASSERT_EQ(pilot->state(), Autopilot::State::Reversing);
    // Half way round the arc.
    for (int i = 0; i * 0.02f < 20.f && centre().y < 126.5f; ++i) step();
    ASSERT_GE(centre().y, 126.5f);
  }
  // Steps until it holds; whether it pulled forward again on the way.
  bool parks(float limit, bool& pulledOut) {
    pulledOut = false;
    for (int i = 0; i * 0.02f < limit; ++i) {
      if (pilot->holding()) return true;
      step();
      pulledOut = pulledOut || pilot->state() == Autopilot::State::Driving;
    }
    return false;
  }
  void expectParked() {
    EXPECT_LT(glm::length(centre() - Vec2{20.f, 133.f}), 0.3f) << centre().x << "," << centre().y;
    EXPECT_LT(angleBetween(headingDegrees(), 180.f), 5.f) << headingDegrees();
    EXPECT_EQ(water->entered, 0);
  }
};

TEST_F(AutopilotBackInTest, KnockedOffTheArcItPullsOutAndBacksInAgain) {
  startBackingIn();
  // As a crowd leaning on a standing car would: a metre and a half sideways, turned a little.
  car->body()->setVelocity(Vec3(0.f));
  car->transform().setPosition(car->transform().position() + Vec3(-1.5f, 0.f, 0.f));
  car->transform().setRotation(engine::angleAxisDegrees(20.f, engine::kUp) * car->transform().rotation());
  bool pulledOut = false;
  ASSERT_TRUE(parks(60.f, pulledOut)) << "at " << centre().x << "," << centre().y;
  EXPECT_TRUE(pulledOut);
  expectParked();
}

TEST_F(AutopilotBackInTest, HeldUpOnTheWayInItLetsThePersonByAndBacksInAgain) {
  startBackingIn();
  engine::GameObject* person = standingCharacter({20.f, 130.5f});
  bool pulledOut = false;
  EXPECT_FALSE(parks(8.f, pulledOut));
  EXPECT_TRUE(pulledOut);
  EXPECT_GT(distanceToBody({20.f, 130.5f}), 0.5f);
  world.destroy(person);
  ASSERT_TRUE(parks(60.f, pulledOut)) << "at " << centre().x << "," << centre().y;
  expectParked();
}

// Starts across the street or facing the wrong way: it straightens up or turns round
// without a wheel over a kerb, then drives to the point ahead.
struct Start {
  float x, headingDegrees;
};
class AutopilotStartTest : public AutopilotTest, public ::testing::WithParamInterface<Start> {};

TEST_P(AutopilotStartTest, SetsOffFromAnyHeadingWithoutMountingAKerb) {
  spawn({GetParam().x, -40.f}, GetParam().headingDegrees);
  pilot->driveTo({2.f, -10.f});
  ASSERT_GE(driveUntilHolding(30.f), 0.f) << "at " << centre().x << "," << centre().y;
  EXPECT_LT(glm::length(centre() - Vec2{2.f, -10.f}), 0.3f) << centre().x << "," << centre().y;
  EXPECT_LT(angleBetween(headingDegrees(), 0.f), 5.f);
  EXPECT_EQ(offRoadSteps, 0);
}

INSTANTIATE_TEST_SUITE_P(Headings, AutopilotStartTest,
                         ::testing::Values(Start{2.f, 45.f}, Start{0.f, 90.f}, Start{-2.f, 135.f},
                                           Start{2.f, 180.f}, Start{0.f, 270.f}, Start{-2.f, 315.f}),
                         [](const auto& info) {
                           const int x = static_cast<int>(info.param.x);
                           return "x" + std::string(x < 0 ? "m" : "") + std::to_string(std::abs(x)) +
                                  "_heading" + std::to_string(static_cast<int>(info.param.headingDegrees));
                         });

INSTANTIATE_TEST_SUITE_P(ShippedCars, AutopilotCarTest,
                         ::testing::Values("taxi.json", "saloon.json", "van.json", "sports.json"),
                         [](const auto& info) {
                           const std::string file = info.param;
                           return file.substr(0, file.find('.'));
                         });

TEST_F(AutopilotTest, WaitsForACharacterInTheLaneAndGoesOnWhenItLeaves) {
  spawn({2.f, -125.f}, 0.f);
  engine::GameObject* person = standingCharacter({2.3f, -100.f});

  pilot->driveTo({2.f, -78.f});
  // It stops short of the character and stays there.
  step(static_cast<int>(12.f / 0.02f));
  const float nose = -100.f - 0.5f - (centre().y + 2.15f);
  EXPECT_TRUE(pilot->yielding());
  EXPECT_FALSE(pilot->holding());
  EXPECT_GT(nose, 0.8f);
  EXPECT_LT(nose, 5.f);
  EXPECT_LT(std::abs(car->speedKmh()), 0.5f);

  world.destroy(person);
  const float took = driveUntilHolding(20.f);
  ASSERT_GE(took, 0.f);
  EXPECT_LT(glm::length(centre() - Vec2{2.f, -78.f}), 0.6f);
}

TEST_F(AutopilotTest, TurnsRoundInTheStreetForATargetBehind) {
  spawn({2.f, -40.f}, 0.f);  // northbound; the target lies behind, in the southbound lane
  pilot->driveTo({-2.f, -58.f});
  bool turned = false;
  float took = -1.f;
  for (int i = 0; i * 0.02f < 45.f; ++i) {
    if (pilot->holding()) {
      took = static_cast<float>(i) * 0.02f;
      break;
    }
    step();
    turned = turned || pilot->state() == Autopilot::State::TurningRound;
  }
  ASSERT_GE(took, 0.f) << "at " << centre().x << "," << centre().y << " state "
                       << static_cast<int>(pilot->state()) << " " << pilot->failure();
  EXPECT_TRUE(turned);
  EXPECT_LT(glm::length(centre() - Vec2{-2.f, -58.f}), 0.6f) << centre().x << "," << centre().y;
  EXPECT_LT(angleBetween(headingDegrees(), 180.f), 8.f);
  EXPECT_EQ(offRoadSteps, 0);
}

// A cone standing at the kerb leaves room in the lane and is passed without
// stopping; a barrier across the lane leaves none, and the car waits before it.
engine::GameObject* placeItem(engine::World& world, Vec3 at, Vec3 size, bool dynamic) {
  engine::GameObject* item = world.createObject("Item");
  item->transform().setPosition(at);
  if (dynamic) item->addComponent<engine::Rigidbody>()->mass = 4.f;
  item->addComponent<engine::BoxCollider>()->size = size;
  return item;
}

TEST_F(AutopilotTest, PassesAConeWhereTheLaneLeavesRoom) {
  spawn({2.f, -125.f}, 0.f);
  engine::GameObject* cone = placeItem(world, {3.f, 0.4f, -105.f}, {0.4f, 0.7f, 0.4f}, true);  // by the kerb
  pilot->driveTo({2.f, -85.f});
  bool slowed = false;
  float took = -1.f;
  for (int i = 0; i * 0.02f < 20.f && took < 0.f; ++i) {
    step();
    if (centre().y > -118.f && centre().y < -100.f) slowed = slowed || car->speedKmh() < 3.f;
    if (pilot->holding()) took = static_cast<float>(i) * 0.02f;
  }
  ASSERT_GE(took, 0.f);
  EXPECT_FALSE(slowed);
  EXPECT_LT(std::abs(cone->transform().position().x - 3.f), 0.02f);  // never touched
  EXPECT_LT(glm::length(centre() - Vec2{2.f, -85.f}), 0.6f);
  EXPECT_EQ(offRoadSteps, 0);
}

TEST_F(AutopilotTest, StopsBeforeABarrierAcrossTheLane) {
  spawn({2.f, -125.f}, 0.f);
  placeItem(world, {2.f, 0.6f, -105.f}, {3.8f, 1.f, 0.3f}, false);
  pilot->driveTo({2.f, -85.f});
  step(static_cast<int>(10.f / 0.02f));
  EXPECT_TRUE(pilot->yielding());
  EXPECT_LT(std::abs(car->speedKmh()), 0.5f);
  const float gap = -105.15f - (centre().y + 2.15f);
  EXPECT_GT(gap, 0.8f);
  EXPECT_LT(gap, 5.f);
}

// The same start and target drive the same way to the last bit.
TEST(AutopilotDeterminismTest, SameDriveTwice) {
  engine::Debug::setConsoleEnabled(false);
  std::string error;
  const auto city = content::loadCityLayout(content::defaultCityLayoutPath(), error);
  ASSERT_TRUE(city) << error;
  auto def = engine::loadCarDefinition(std::string(TAXI_CONTENT_DIR) + "/vehicles/taxi.json", &error);
  ASSERT_TRUE(def) << error;
  auto drive = [&] {
    engine::Time::reset();
    engine::World world;
    content::buildCity(world, *city);
    auto* car = engine::CarController::spawn(world, *def, {2.f, 0.06f, -40.f},
                                             engine::angleAxisDegrees(0.f, engine::kUp));
    auto* pilot = world.createObject("Autopilot")->addComponent<Autopilot>();
    pilot->setCar(car);
    pilot->setRoads(content::RoadGraph::fromCity(*city));
    pilot->driveTo({-2.f, -58.f});
    for (int i = 0; i < 600; ++i) world.frame(0.02f);
    return std::make_pair(car->transform().position(), car->transform().rotation());
  };
  const auto a = drive(), b = drive();
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.second, b.second);
}

}  // namespace
