#include <algorithm>
#include <cmath>

#include "physics_fixture.h"

namespace physics_test {
namespace {

class Bodies : public PhysicsWorld {};

TEST_F(Bodies, DynamicBodyFallsOntoABoxAndRestsThereWithItsPoseWrittenBack) {
  box("Ground", {0.f, -0.5f, 0.f}, {10.f, 1.f, 10.f});
  GameObject* crate = dynamicBox("Crate", {0.f, 3.f, 0.f});
  auto* body = crate->getComponent<Rigidbody>();
  step(10);
  EXPECT_LT(crate->transform().position().y, 3.f);
  EXPECT_LT(body->velocity().y, -1.f);
  step(140);
  const Vec3 p = crate->transform().position();
  EXPECT_NEAR(p.y, 0.5f, 0.02f);
  EXPECT_NEAR(p.x, 0.f, 1e-3f);
  EXPECT_NEAR(p.z, 0.f, 1e-3f);
  EXPECT_LT(glm::length(body->velocity()), 0.05f);
  EXPECT_GT(std::fabs(crate->transform().rotation().w), 0.999f);
  // Queries see it where it rests.
  RaycastHit hit;
  ASSERT_TRUE(Physics::raycast({0.f, 5.f, 0.f}, {0.f, -1.f, 0.f}, hit));
  EXPECT_EQ(hit.gameObject, crate);
  EXPECT_EQ(hit.rigidbody, body);
  EXPECT_NEAR(hit.point.y, 1.f, 0.02f);
}

// The passenger's check: hit by anything tagged "Player". The car's body
// object carries the tag; the collider that touches is an untagged child.
TEST_F(Bodies, CollisionEnterNamesTheOtherBodysObjectOnceWithItsTag) {
  GameObject* passenger = character("Passenger", {0.f, 0.f, 0.f});
  auto* passengerLog = passenger->addComponent<CallLog>();
  GameObject* car = world.createObject("Car");
  car->setTag("Player");
  car->transform().setPosition({-4.f, 0.f, 0.f});
  auto* body = car->addComponent<Rigidbody>();
  body->useGravity = false;
  body->constraints = RigidbodyConstraints::FreezeRotation | RigidbodyConstraints::FreezePositionY;
  auto* carLog = car->addComponent<CallLog>();
  GameObject* shell = box("Shell", {0.f, 0.f, 0.f}, {2.f, 1.f, 1.f});
  shell->transform().setParent(&car->transform(), false);
  shell->transform().setLocalPosition({0.f, 0.75f, 0.f});
  body->setVelocity({4.f, 0.f, 0.f});
  step(60);

  EXPECT_EQ(passengerLog->calls, (std::vector<std::string>{"collision Car"}));
  EXPECT_EQ(passengerLog->otherTags, (std::vector<std::string>{"Player"}));
  EXPECT_EQ(carLog->calls, (std::vector<std::string>{"collision Passenger"}));
  // The kinematic passenger stood its ground and stopped the car.
  EXPECT_LT(car->transform().position().x, -1.4f);
  EXPECT_NEAR(passenger->transform().position().x, 0.f, 1e-6f);
}

// A walker pressing into a standing car must not shove it: a kinematic body
// stops at a dynamic body heavier than itself and slides along it, while a
// lighter one is still pushed aside. A world of its own per case, so no fixture.
TEST(KinematicBodies, CapsuleYieldsToHeavierDynamicBodiesAndPushesLighterOnes) {
  struct Case {
    const char* name;
    float crateMass;
    Vec3 heading;  // per step, from x = -3 towards the crate's long face at x = -1
    bool pushed;
  };
  constexpr int kSteps = 150;
  const Vec3 walk{0.03f, 0.f, 0.f};  // a brisk walk, per 0.02 s step
  const Case cases[] = {
      {"head-on, heavier", 1500.f, walk, false},
      {"glancing, heavier", 1500.f, {0.03f, 0.f, 0.018f}, false},
      {"just heavier", 1.5f, walk, false},
      {"lighter", 0.5f, walk, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    GameObject* ground = w.createObject("Ground");
    ground->transform().setPosition({0.f, -0.5f, 0.f});
    ground->addComponent<BoxCollider>()->size = {40.f, 1.f, 40.f};
    GameObject* crate = w.createObject("Crate");
    crate->transform().setPosition({0.f, 0.75f, 0.f});
    crate->transform().setRotation(eulerDegrees(0.f, 0.5f, 0.f));  // a car stands a little askew
    crate->addComponent<BoxCollider>()->size = {2.f, 1.5f, 4.f};
    crate->addComponent<Rigidbody>()->mass = c.crateMass;
    GameObject* walker = w.createObject("Walker");
    walker->transform().setPosition({-3.f, 0.f, -1.f});
    auto* rb = walker->addComponent<Rigidbody>();
    rb->isKinematic = true;
    auto* capsule = walker->addComponent<CapsuleCollider>();
    capsule->center = {0.f, 1.f, 0.f};
    capsule->radius = 0.5f;
    capsule->height = 2.f;
    for (int i = 0; i < 50; ++i) w.frame(0.02f);  // the crate settles
    const Vec3 rest = crate->transform().position();
    const Quat restRotation = crate->transform().rotation();
    const Vec3 begin = walker->transform().position();
    for (int i = 0; i < kSteps; ++i) {
      walker->transform().setPosition(walker->transform().position() + c.heading);
      w.frame(0.02f);
    }
    for (int i = 0; i < 25; ++i) w.frame(0.02f);
    const Vec3 moved = crate->transform().position() - rest;
    if (c.pushed) {
      EXPECT_GT(moved.x, 1.f);
      continue;
    }
    EXPECT_LT(glm::length(moved), 0.01f);
    EXPECT_LT(glm::angle(crate->transform().rotation() * glm::inverse(restRotation)), glm::radians(0.02f))
        << "turned";
    // The walker stopped at the face (less its radius) and kept what of its
    // move runs along it.
    const Vec3 p = walker->transform().position();
    const float face = rest.x - 1.f;  // give or take 2 cm, the crate being askew
    EXPECT_LT(p.x, face - 0.47f);
    EXPECT_GT(p.x, face - 0.57f);
    if (c.heading.z > 0.f) {
      EXPECT_GT(p.z - begin.z, 0.9f * c.heading.z * static_cast<float>(kSteps));
    }
    EXPECT_NEAR(p.y, 0.f, 1e-4f);
  }
}

// Moves longer than a walk in one step are placements (a respawn, a rider
// put down): they land where they are put, past the car or not.
TEST_F(Bodies, KinematicPlacementIsNotHeldBackByAHeavierBody) {
  box("Ground", {0.f, -0.5f, 0.f}, {40.f, 1.f, 40.f});
  GameObject* car = dynamicBox("Car", {0.f, 0.75f, 0.f}, {2.f, 1.5f, 4.f});
  car->getComponent<Rigidbody>()->mass = 1500.f;
  GameObject* walker = character("Walker", {-3.f, 0.f, 0.f});
  step(50);
  walker->transform().setPosition({3.f, 0.f, 0.f});
  step(1);
  EXPECT_NEAR(walker->transform().position().x, 3.f, 1e-6f);
}

TEST_F(Bodies, KinematicBodyFollowsItsTransformAndReportsItsMotion) {
  GameObject* walker = character("Walker", {0.f, 0.f, 0.f});
  auto* body = walker->getComponent<Rigidbody>();
  step();
  walker->transform().setPosition({0.f, 0.f, 0.05f});
  step();
  EXPECT_NEAR(body->velocity().z, 0.05f / 0.02f, 1e-3f);
  EXPECT_EQ(walker->transform().position(), Vec3(0.f, 0.f, 0.05f));  // gravity does not move it
  walker->transform().setPosition({5.f, 0.f, 0.f});
  step();
  RaycastHit hit;
  ASSERT_TRUE(Physics::raycast({5.f, 1.f, -3.f}, {0.f, 0.f, 1.f}, hit));
  EXPECT_EQ(hit.gameObject, walker);
  EXPECT_NEAR(hit.distance, 2.5f, 1e-4f);
  EXPECT_FALSE(Physics::raycast({0.f, 1.f, -3.f}, {0.f, 0.f, 1.f}, 10.f));
}

TEST_F(Bodies, FrozenVerticalPositionHoldsAgainstGravityAndVelocity) {
  GameObject* ball = world.createObject("Ball");
  ball->transform().setPosition({0.f, 4.f, 0.f});
  ball->addComponent<SphereCollider>();
  auto* body = ball->addComponent<Rigidbody>();
  body->constraints = RigidbodyConstraints::FreezePositionY;
  step(50);
  EXPECT_EQ(ball->transform().position().y, 4.f);
  body->setVelocity({1.f, 3.f, 0.f});
  body->addForce({0.f, 50.f, 1.f}, ForceMode::VelocityChange);
  step(50);
  const Vec3 p = ball->transform().position();
  EXPECT_EQ(p.y, 4.f);
  EXPECT_NEAR(p.x, 1.f, 0.01f);
  EXPECT_NEAR(p.z, 1.f, 0.01f);
}

// The car is frozen while the passenger boards, and released afterwards.
TEST_F(Bodies, BodyMadeKinematicHoldsStillAndFallsAgainWhenReleased) {
  GameObject* crate = dynamicBox("Crate", {0.f, 10.f, 0.f});
  auto* body = crate->getComponent<Rigidbody>();
  step(20);
  body->isKinematic = true;
  step();
  const Vec3 held = crate->transform().position();
  step(30);
  EXPECT_EQ(crate->transform().position(), held);
  body->isKinematic = false;
  step(20);
  EXPECT_LT(crate->transform().position().y, held.y - 0.3f);
}

// Two runs of the same seeded scene agree bit for bit, calls included.
TEST_F(Bodies, SeededRunsAgreeExactly) {
  struct Outcome {
    std::vector<Vec3> positions;
    std::vector<std::string> calls;
  };
  auto run = [](std::uint64_t seed) {
    Outcome out;
    World w;
    Random::seed(seed);
    GameObject* ground = w.createObject("Ground");
    ground->transform().setPosition({0.f, -0.5f, 0.f});
    ground->addComponent<BoxCollider>()->size = {20.f, 1.f, 20.f};
    GameObject* zone = w.createObject("Zone");
    zone->transform().setPosition({0.f, 1.f, 0.f});
    auto* trigger = zone->addComponent<BoxCollider>();
    trigger->size = {4.f, 2.f, 4.f};
    trigger->isTrigger = true;
    auto* log = zone->addComponent<CallLog>();
    std::vector<GameObject*> crates;
    for (int i = 0; i < 12; ++i) {
      GameObject* g = w.createObject("Crate" + std::to_string(i));
      g->transform().setPosition(
          {Random::range(-3.f, 3.f), Random::range(1.f, 6.f), Random::range(-3.f, 3.f)});
      g->transform().setRotation(Random::rotation());
      g->addComponent<BoxCollider>()->size = Vec3(Random::range(0.3f, 1.f));
      g->addComponent<Rigidbody>();
      crates.push_back(g);
    }
    for (int f = 0; f < 120; ++f) w.frame(0.02f);
    for (GameObject* g : crates) out.positions.push_back(g->transform().position());
    out.calls = log->calls;
    return out;
  };
  const Outcome a = run(7), b = run(7);
  EXPECT_EQ(a.positions, b.positions);
  EXPECT_EQ(a.calls, b.calls);
  EXPECT_FALSE(a.calls.empty());
}

}  // namespace
}  // namespace physics_test
