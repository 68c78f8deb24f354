#include "physics_fixture.h"

namespace physics_test {
namespace {

class Triggers : public PhysicsWorld {};

// A character walks through a trigger box 2 m deep at 0.1 m per step.
TEST_F(Triggers, CapsuleHearsEnterOnceStayEveryStepAndExitWhenItLeaves) {
  GameObject* zone = box("Zone", {0.f, 1.f, 0.f}, {2.f, 2.f, 2.f}, true);
  auto* zoneLog = zone->addComponent<CallLog>();
  GameObject* walker = character("Walker", {-3.f, 0.f, 0.f});
  auto* walkerLog = walker->addComponent<CallLog>();

  int stepsInside = 0, stepsWithStay = 0;
  for (int i = 0; i < 60; ++i) {
    walker->transform().translate({0.1f, 0.f, 0.f});
    const int staysBefore = zoneLog->count("stay Walker");
    step();
    // The capsule overlaps the box while its centre is within 1.5 m of the box centre.
    const float x = walker->transform().position().x;
    if (std::fabs(x) < 1.45f) ++stepsInside;
    if (zoneLog->count("stay Walker") > staysBefore) ++stepsWithStay;
  }
  EXPECT_EQ(zoneLog->count("enter Walker"), 1);
  EXPECT_EQ(zoneLog->count("exit Walker"), 1);
  EXPECT_GE(stepsWithStay, stepsInside);
  EXPECT_LE(stepsWithStay, stepsInside + 2);  // the boundary steps of the margin
  EXPECT_EQ(zoneLog->count("stay Walker"), stepsWithStay);
  // The character hears the same story, about the zone.
  EXPECT_EQ(walkerLog->count("enter Zone"), 1);
  EXPECT_EQ(walkerLog->count("stay Zone"), stepsWithStay);
  EXPECT_EQ(walkerLog->count("exit Zone"), 1);
  // Enter comes before the first stay, exit after the last.
  EXPECT_EQ(zoneLog->calls.front(), "enter Walker");
  EXPECT_EQ(zoneLog->calls[1], "stay Walker");
  EXPECT_EQ(zoneLog->calls.back(), "exit Walker");
}

TEST_F(Triggers, CallsComeInTheOrderTheCollidersJoinedAndExitsComeFirst) {
  GameObject* zone = box("Zone", {0.f, 1.f, 0.f}, {10.f, 2.f, 10.f}, true);
  auto* log = zone->addComponent<CallLog>();
  // Created far away in a scrambled spatial order, then moved in together.
  GameObject* c = character("C", {-50.f, 0.f, 0.f});
  GameObject* a = character("A", {60.f, 0.f, 0.f});
  GameObject* b = character("B", {0.f, 0.f, 70.f});
  step();
  EXPECT_TRUE(log->calls.empty());
  for (GameObject* g : {a, b, c}) g->transform().setPosition({0.f, 0.f, 0.f});
  step();
  EXPECT_EQ(log->calls,
            (std::vector<std::string>{"enter C", "enter A", "enter B", "stay C", "stay A", "stay B"}));
  log->calls.clear();
  a->transform().setPosition({60.f, 0.f, 0.f});
  character("D", {1.f, 0.f, 1.f});
  step();
  EXPECT_EQ(log->calls, (std::vector<std::string>{"exit A", "enter D", "stay C", "stay B", "stay D"}));
}

// The parking bay reads its markers by tag: child colliders of the car keep
// their own object and tag, and the car's object hears the calls too.
TEST_F(Triggers, ChildCollidersOfABodyReportThemselvesAndReachTheBodysObject) {
  GameObject* bay = box("Bay", {0.f, 1.f, 0.f}, {4.f, 2.f, 4.f}, true);
  auto* bayLog = bay->addComponent<CallLog>();
  GameObject* car = world.createObject("Car");
  car->setTag("Player");
  car->transform().setPosition({20.f, 0.5f, 0.f});
  auto* body = car->addComponent<Rigidbody>();
  body->isKinematic = true;
  auto* carLog = car->addComponent<CallLog>();
  auto marker = [&](const std::string& tag, float x) {
    GameObject* m = world.createObject(tag + "Marker");
    m->setTag(tag);
    m->transform().setParent(&car->transform(), false);
    m->transform().setLocalPosition({x, 0.f, 0.f});
    m->addComponent<BoxCollider>()->size = Vec3(0.2f);
    return m->addComponent<CallLog>();
  };
  auto* frontLog = marker("FrontCheck", 1.5f);
  marker("BackCheck", -1.5f);

  step();
  EXPECT_TRUE(bayLog->calls.empty());
  // Only the front marker reaches into the bay.
  car->transform().setPosition({-3.4f, 0.5f, 0.f});
  step();
  EXPECT_EQ(bayLog->calls, (std::vector<std::string>{"enter FrontCheckMarker", "stay FrontCheckMarker"}));
  EXPECT_EQ(bayLog->otherTags.front(), "FrontCheck");
  EXPECT_EQ(frontLog->calls, (std::vector<std::string>{"enter Bay", "stay Bay"}));
  EXPECT_EQ(carLog->calls, frontLog->calls);
  ASSERT_NE(bay->getComponent<BoxCollider>(), nullptr);
  EXPECT_EQ(bay->getComponent<BoxCollider>()->attachedRigidbody(), nullptr);
}

// How a collider can leave while inside; every way gives the exit at once.
struct Leaving {
  const char* name;
  void (*leave)(World&, GameObject& walker);
};

class TriggerLeaving : public PhysicsWorld, public ::testing::WithParamInterface<Leaving> {};

TEST_P(TriggerLeaving, ColliderThatGoesWhileInsideGivesAnExitAndNothingAfter) {
  GameObject* zone = box("Zone", {0.f, 1.f, 0.f}, {4.f, 2.f, 4.f}, true);
  auto* log = zone->addComponent<CallLog>();
  GameObject* walker = character("Walker", {0.f, 0.f, 0.f});
  step(3);
  ASSERT_EQ(log->count("enter Walker"), 1);
  ASSERT_EQ(log->count("stay Walker"), 3);

  GetParam().leave(world, *walker);
  step();  // destruction, when asked for, happens at the end of this frame
  EXPECT_EQ(log->count("exit Walker"), 1);
  const std::size_t calls = log->calls.size();
  step(3);
  EXPECT_EQ(log->calls.size(), calls);
  EXPECT_EQ(world.system<PhysicsSystem>().touchingPairCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TriggerLeaving,
    ::testing::Values(Leaving{"DisableCollider",
                              [](World&, GameObject& g) {
                                g.getComponent<CapsuleCollider>()->setEnabled(false);
                              }},
                      Leaving{"DeactivateObject", [](World&, GameObject& g) { g.setActive(false); }},
                      Leaving{"DestroyCollider",
                              [](World& w, GameObject& g) { w.destroy(g.getComponent<CapsuleCollider>()); }},
                      Leaving{"DestroyObject", [](World& w, GameObject& g) { w.destroy(&g); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Triggers, DestroyedTriggerGivesTheOneInsideAnExit) {
  GameObject* zone = box("Zone", {0.f, 1.f, 0.f}, {4.f, 2.f, 4.f}, true);
  GameObject* walker = character("Walker", {0.f, 0.f, 0.f});
  auto* log = walker->addComponent<CallLog>();
  step(2);
  world.destroy(zone);
  step(2);
  EXPECT_EQ(log->calls, (std::vector<std::string>{"enter Zone", "stay Zone", "stay Zone", "exit Zone"}));
}

TEST_F(Triggers, NoCallsWithoutABodyOrAcrossAnIgnoredLayerPair) {
  const int crowd = Layers::define("Gajos");
  const int zones = Layers::define("Zones");
  GameObject* zone = box("Zone", {0.f, 1.f, 0.f}, {4.f, 2.f, 4.f}, true);
  auto* log = zone->addComponent<CallLog>();
  box("StaticBox", {0.f, 1.f, 0.f}, Vec3(1.f));  // static in static: nobody moves, nobody hears
  step(2);
  EXPECT_TRUE(log->calls.empty());

  zone->setLayer(zones);
  GameObject* walker = character("Walker", {0.f, 0.f, 0.f});
  walker->setLayer(crowd);
  Physics::ignoreLayerCollision(crowd, zones);
  step(2);
  EXPECT_TRUE(log->calls.empty());
  Physics::ignoreLayerCollision(crowd, zones, false);
  step();
  EXPECT_EQ(log->calls, (std::vector<std::string>{"enter Walker", "stay Walker"}));
  // Moving to an ignored layer ends the pair like leaving would.
  Physics::ignoreLayerCollision(crowd, zones);
  step();
  EXPECT_EQ(log->calls.back(), "exit Walker");
}

// Every kind of collider against every other, overlapping: a pair is heard
// when a trigger meets something with a body, or two solids meet and one is
// a dynamic body. Each pair stands apart from the others.
TEST_F(Triggers, WhichKindsOfColliderMeetWhichOthers) {
  struct Kind {
    const char* name;
    bool trigger, body, dynamic;
  };
  const Kind kinds[] = {{"static solid", false, false, false},   {"static trigger", true, false, false},
                        {"kinematic solid", false, true, false}, {"kinematic trigger", true, true, false},
                        {"dynamic solid", false, true, true},    {"dynamic trigger", true, true, true}};
  Physics::setGravity(Vec3(0.f));
  auto make = [&](const Kind& k, const std::string& name, const Vec3& at) {
    GameObject* g = box(name, at, Vec3(1.f), k.trigger);
    if (k.body) g->addComponent<Rigidbody>()->isKinematic = !k.dynamic;
    return g->addComponent<CallLog>();
  };
  struct Pair {
    std::string what;
    CallLog *a, *b;
    bool expected;
  };
  std::vector<Pair> pairs;
  float x = 0.f;
  for (const Kind& ka : kinds) {
    for (const Kind& kb : kinds) {
      const std::string what = std::string(ka.name) + " with " + kb.name;
      CallLog* a = make(ka, what + " A", {x, 0.f, 0.f});
      CallLog* b = make(kb, what + " B", {x + 0.3f, 0.2f, 0.1f});
      const bool expected = (ka.trigger || kb.trigger) ? (ka.body || kb.body) : (ka.dynamic || kb.dynamic);
      pairs.push_back({what, a, b, expected});
      x += 10.f;
    }
  }
  step();
  for (const Pair& p : pairs)
    EXPECT_EQ(!p.a->calls.empty() || !p.b->calls.empty(), p.expected) << p.what;
}

TEST_F(Triggers, BecomingATriggerEndsOldPairsAndStartsNewOnes) {
  GameObject* zone = box("Zone", {0.f, 1.f, 0.f}, {4.f, 2.f, 4.f}, true);
  auto* log = zone->addComponent<CallLog>();
  GameObject* walker = character("Walker", {0.f, 0.f, 0.f});
  step();
  zone->getComponent<BoxCollider>()->isTrigger = false;  // two solids, no dynamic body: no pair
  step();
  zone->getComponent<BoxCollider>()->isTrigger = true;
  step();
  EXPECT_EQ(log->calls, (std::vector<std::string>{"enter Walker", "stay Walker", "exit Walker",
                                                  "enter Walker", "stay Walker"}));
  (void)walker;
}

}  // namespace
}  // namespace physics_test
