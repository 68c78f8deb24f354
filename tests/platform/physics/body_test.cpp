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
