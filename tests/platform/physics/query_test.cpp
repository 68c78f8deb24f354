#include "physics_fixture.h"
#include "platform/physics/mesh_collider.h"

namespace physics_test {
namespace {

class Queries : public PhysicsWorld {};

TEST_F(Queries, RaycastFindsTheNearestHitAndHonoursMasksAndTriggers) {
  const int far = Layers::define("Far");
  box("Near", {5.f, 0.f, 0.f}, Vec3(2.f));
  box("Zone", {2.f, 0.f, 0.f}, Vec3(1.f), true);
  GameObject* back = box("Back", {10.f, 0.f, 0.f}, Vec3(2.f));
  back->setLayer(far);

  RaycastHit hit;
  ASSERT_TRUE(Physics::raycast({0.f, 0.f, 0.f}, {2.f, 0.f, 0.f}, hit, 100.f, kAllLayers,
                               QueryTriggerInteraction::Ignore));
  EXPECT_EQ(hit.gameObject->name(), "Near");
  EXPECT_EQ(hit.collider, hit.gameObject->getComponent<BoxCollider>());
  EXPECT_NEAR(hit.distance, 4.f, 1e-5f);
  EXPECT_NEAR(glm::distance(hit.point, Vec3(4.f, 0.f, 0.f)), 0.f, 1e-5f);
  EXPECT_NEAR(glm::distance(hit.normal, Vec3(-1.f, 0.f, 0.f)), 0.f, 1e-5f);
  EXPECT_EQ(hit.rigidbody, nullptr);

  // Triggers are hit by default, and when asked.
  ASSERT_TRUE(Physics::raycast({0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, hit));
  EXPECT_EQ(hit.gameObject->name(), "Zone");
  Physics::setQueriesHitTriggers(false);
  ASSERT_TRUE(Physics::raycast({0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, hit));
  EXPECT_EQ(hit.gameObject->name(), "Near");
  ASSERT_TRUE(Physics::raycast({0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, hit, 100.f, kAllLayers,
                               QueryTriggerInteraction::Collide));
  EXPECT_EQ(hit.gameObject->name(), "Zone");

  // Masks: only the far layer; and a length that stops short.
  ASSERT_TRUE(Physics::raycast({0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, hit, 100.f, Layers::bit(far)));
  EXPECT_EQ(hit.gameObject->name(), "Back");
  EXPECT_FALSE(Physics::raycast({0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, 3.9f, Layers::bit(0)));
  EXPECT_FALSE(Physics::raycast({0.f, 0.f, 0.f}, {-1.f, 0.f, 0.f}));

  const auto all = Physics::raycastAll({0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, 100.f, kAllLayers,
                                       QueryTriggerInteraction::Collide);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].gameObject->name(), "Zone");
  EXPECT_EQ(all[1].gameObject->name(), "Near");
  EXPECT_EQ(all[2].gameObject->name(), "Back");
}

// The crowd's ray fan starts inside the character's own capsule; it must see
// what is in front, not the character itself.
TEST_F(Queries, RayStartingInsideAColliderDoesNotHitIt) {
  GameObject* self = character("Gajo 1", {0.f, 0.f, 0.f});
  box("Wall", {0.f, 1.f, 1.f}, {4.f, 2.f, 0.2f});
  RaycastHit hit;
  ASSERT_TRUE(Physics::raycast({0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}, hit, 0.625f * 2.f));
  EXPECT_EQ(hit.gameObject->name(), "Wall");
  EXPECT_EQ(hit.rigidbody, nullptr);
  EXPECT_FALSE(Physics::raycast({0.f, 1.f, 0.f}, {0.f, 0.f, -1.f}, 10.f));
  (void)self;
}

// The neighbour check of a walking character: a sphere of 0.25 cast 0.75
// along its velocity, every hit in order.
TEST_F(Queries, SphereCastReportsEveryHitInOrderWithItsCollider) {
  character("Gajo 1", {0.f, 0.f, 0.f});
  GameObject* ahead = character("Gajo 2", {0.f, 0.f, 1.2f});
  GameObject* ground = box("Ground", {0.f, -0.5f, 0.f}, {20.f, 1.f, 20.f});
  box("Beyond", {0.f, 0.5f, 3.f}, Vec3(1.f));

  const auto hits = Physics::sphereCastAll({0.f, 0.f, 0.f}, 0.25f, {0.f, 0.f, 1.f}, 0.75f, kAllLayers);
  ASSERT_EQ(hits.size(), 3u);
  // Overlapping at the start, in the order they joined: itself, then the ground.
  EXPECT_EQ(hits[0].gameObject->name(), "Gajo 1");
  EXPECT_EQ(hits[0].distance, 0.f);
  EXPECT_EQ(hits[1].gameObject, ground);
  EXPECT_EQ(hits[1].distance, 0.f);
  EXPECT_NEAR(hits[1].point.y, 0.f, 1e-5f);
  // The neighbour's bottom cap (centre 0.5 up, radius 0.5) is reached when the
  // sphere has moved so the two centres are 0.75 apart.
  EXPECT_EQ(hits[2].gameObject, ahead);
  EXPECT_EQ(hits[2].rigidbody, ahead->getComponent<Rigidbody>());
  EXPECT_EQ(hits[2].collider, ahead->getComponent<CapsuleCollider>());
  const float expected = 1.2f - std::sqrt(0.75f * 0.75f - 0.5f * 0.5f);
  EXPECT_NEAR(hits[2].distance, expected, 1e-4f);
  EXPECT_NEAR(glm::length(hits[2].point - Vec3(0.f, 0.5f, 1.2f)), 0.5f, 1e-4f);

  // The reusable form gives the same and keeps the caller's vector.
  std::vector<RaycastHit> scratch(7);
  EXPECT_EQ(Physics::sphereCastAll({0.f, 0.f, 0.f}, 0.25f, {0.f, 0.f, 1.f}, scratch, 0.75f, kAllLayers), 3);
  EXPECT_EQ(scratch[2].gameObject, ahead);
}

struct SweepCase {
  const char* name;
  Vec3 origin;
  Vec3 direction;
  float radius;
  float distance;  // expected, or -1 for a miss
  Vec3 normal;
};

class SweepShapes : public PhysicsWorld, public ::testing::WithParamInterface<SweepCase> {};

// A unit box at x = 5 (faces at 4.5 and 5.5), a sphere of radius 1 at
// z = 10, a capsule along x (ends at y = -6, x = ±1, radius 0.5).
TEST_P(SweepShapes, FirstTouchMatchesTheGeometry) {
  box("Box", {5.f, 0.f, 0.f}, Vec3(1.f));
  GameObject* s = world.createObject("Sphere");
  s->transform().setPosition({0.f, 0.f, 10.f});
  s->addComponent<SphereCollider>()->radius = 1.f;
  GameObject* k = world.createObject("Capsule");
  k->transform().setPosition({0.f, -6.f, 0.f});
  auto* cap = k->addComponent<CapsuleCollider>();
  cap->direction = 0;
  cap->radius = 0.5f;
  cap->height = 3.f;

  const SweepCase& c = GetParam();
  const auto hits = Physics::sphereCastAll(c.origin, c.radius, c.direction, 20.f, kAllLayers);
  if (c.distance < 0.f) {
    EXPECT_TRUE(hits.empty());
    return;
  }
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(hits[0].distance, c.distance, 1e-4f);
  EXPECT_NEAR(glm::distance(hits[0].normal, glm::normalize(c.normal)), 0.f, 1e-4f);
  // The point lies on the shape: a ray from it back along the normal finds it at once.
  RaycastHit back;
  EXPECT_TRUE(Physics::raycast(hits[0].point + hits[0].normal * 0.01f, -hits[0].normal, back, 0.02f));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SweepShapes,
    ::testing::Values(
        SweepCase{"BoxFace", {0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, 0.5f, 4.f, {-1.f, 0.f, 0.f}},
        SweepCase{"BoxFaceRay", {0.f, 0.3f, 0.2f}, {1.f, 0.f, 0.f}, 0.f, 4.5f, {-1.f, 0.f, 0.f}},
        // Passing 0.3 above the top face: the sphere meets the top edge.
        SweepCase{"BoxEdge", {0.f, 0.8f, 0.f}, {1.f, 0.f, 0.f}, 0.5f, 4.5f - 0.4f, {-0.8f, 0.6f, 0.f}},
        SweepCase{"BoxMissAbove", {0.f, 1.1f, 0.f}, {1.f, 0.f, 0.f}, 0.5f, -1.f, {}},
        SweepCase{"Sphere", {0.f, 0.f, 0.f}, {0.f, 0.f, 1.f}, 0.5f, 8.5f, {0.f, 0.f, -1.f}},
        SweepCase{"SphereRay", {0.f, 0.f, 0.f}, {0.f, 0.f, 1.f}, 0.f, 9.f, {0.f, 0.f, -1.f}},
        SweepCase{"CapsuleSide", {0.5f, 0.f, 0.f}, {0.f, -1.f, 0.f}, 0.25f, 5.25f, {0.f, 1.f, 0.f}},
        SweepCase{"CapsuleCap", {3.f, -6.f, 0.f}, {-1.f, 0.f, 0.f}, 0.25f, 1.25f, {1.f, 0.f, 0.f}},
        SweepCase{"CapsuleMiss", {3.f, -5.f, 0.f}, {-1.f, 0.f, 0.f}, 0.25f, -1.f, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Queries, OverlapAndCheckSphereHonourMasksAndTriggers) {
  const int other = Layers::define("Other");
  GameObject* a = box("A", {0.f, 0.f, 0.f}, Vec3(1.f));
  GameObject* b = box("B", {1.4f, 0.f, 0.f}, Vec3(1.f), true);
  box("C", {0.f, 0.f, 3.f}, Vec3(1.f))->setLayer(other);

  EXPECT_EQ(Physics::overlapSphere({0.7f, 0.f, 0.f}, 0.3f),
            (std::vector<Collider*>{a->getComponent<BoxCollider>(), b->getComponent<BoxCollider>()}));
  EXPECT_EQ(Physics::overlapSphere({0.7f, 0.f, 0.f}, 0.3f, kAllLayers, QueryTriggerInteraction::Ignore),
            (std::vector<Collider*>{a->getComponent<BoxCollider>()}));
  EXPECT_TRUE(Physics::overlapSphere({0.f, 0.f, 1.4f}, 0.3f).empty());
  EXPECT_TRUE(Physics::checkSphere({0.f, 0.f, 2.6f}, 0.2f, Layers::bit(other)));
  EXPECT_FALSE(Physics::checkSphere({0.f, 0.f, 2.6f}, 0.2f, Layers::bit(0)));
}

TEST_F(Queries, StaticCollidersFollowTheirTransformAndTheirParents) {
  GameObject* parent = world.createObject("Block");
  GameObject* wall = box("Wall", {5.f, 0.f, 0.f}, Vec3(1.f));
  wall->transform().setParent(&parent->transform());
  step();
  EXPECT_TRUE(Physics::raycast({0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, 10.f));

  parent->transform().setPosition({0.f, 0.f, 10.f});
  // Queries see where the last step left things...
  EXPECT_TRUE(Physics::raycast({0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, 10.f));
  step();
  // ...and the step followed the parent.
  EXPECT_FALSE(Physics::raycast({0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, 10.f));
  RaycastHit hit;
  ASSERT_TRUE(Physics::raycast({0.f, 0.f, 10.f}, {1.f, 0.f, 0.f}, hit, 10.f));
  EXPECT_NEAR(hit.distance, 4.5f, 1e-5f);

  // Scale and configuration edits apply too.
  wall->transform().setLocalScale({3.f, 1.f, 1.f});
  wall->getComponent<BoxCollider>()->center = {0.f, 0.f, 0.f};
  Physics::syncTransforms();
  ASSERT_TRUE(Physics::raycast({0.f, 0.f, 10.f}, {1.f, 0.f, 0.f}, hit, 10.f));
  EXPECT_NEAR(hit.distance, 3.5f, 1e-5f);
}

// Removing colliders renumbers the query records of the rest; every survivor
// must still be found where it is, and nothing where the removed ones were.
TEST_F(Queries, CollidersLeftAfterRemovalsAreFoundWhereTheyAre) {
  std::vector<GameObject*> boxes;
  for (int i = 0; i < 24; ++i) boxes.push_back(box("B" + std::to_string(i), {i * 3.f, 0.f, 0.f}, Vec3(1.f)));
  step();
  for (int i = 0; i < 24; i += 3) world.destroy(boxes[i]);
  boxes[1]->getComponent<BoxCollider>()->setEnabled(false);
  boxes[4]->transform().setPosition({4 * 3.f, 0.f, 40.f});
  step();
  for (int i = 0; i < 24; ++i) {
    const std::vector<Collider*> found = Physics::overlapSphere({i * 3.f, 0.f, 0.f}, 0.2f);
    const bool there = i % 3 != 0 && i != 1 && i != 4;
    ASSERT_EQ(found.size(), there ? 1u : 0u) << i;
    if (there) {
      EXPECT_EQ(found[0]->gameObject().name(), "B" + std::to_string(i));
    }
  }
  EXPECT_TRUE(Physics::checkSphere({12.f, 0.f, 40.f}, 0.2f));
}

// Thousands of columns in use, some emptied by removals and moves: every
// collider is found in its own column and nowhere else.
TEST_F(Queries, CollidersSpreadOverManyColumnsAreEachFoundInTheirOwn) {
  std::vector<GameObject*> boxes;
  for (int x = 0; x < 48; ++x)
    for (int z = 0; z < 48; ++z)
      boxes.push_back(box("B" + std::to_string(x * 48 + z), {x * 8.f - 190.f, 0.f, z * 8.f + 2.f}, Vec3(1.f)));
  step();
  for (std::size_t i = 0; i < boxes.size(); i += 5) world.destroy(boxes[i]);
  for (std::size_t i = 1; i < boxes.size(); i += 7) boxes[i]->transform().translate({0.f, 0.f, -1000.f});
  step();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Vec3 at{static_cast<float>(i / 48) * 8.f - 190.f, 0.f, static_cast<float>(i % 48) * 8.f + 2.f};
    const bool removed = i % 5 == 0, moved = !removed && i % 7 == 1;
    const std::vector<Collider*> here = Physics::overlapSphere(at, 0.2f);
    const std::vector<Collider*> there = Physics::overlapSphere(at - Vec3(0.f, 0.f, 1000.f), 0.2f);
    ASSERT_EQ(here.size(), removed || moved ? 0u : 1u) << i;
    ASSERT_EQ(there.size(), moved ? 1u : 0u) << i;
    if (!here.empty()) {
      EXPECT_EQ(&here[0]->gameObject(), boxes[i]);
    }
    if (!there.empty()) {
      EXPECT_EQ(&there[0]->gameObject(), boxes[i]);
    }
  }
}

// Small, street-long and terrain-wide colliders are listed apart; each must be
// found exactly where it reaches, also after growing or shrinking past a list's
// width and after removals renumber the rest.
TEST_F(Queries, CollidersOfEveryWidthAreFoundWhereTheyReach) {
  GameObject* small = box("Small", {2.f, 0.f, 2.f}, Vec3(1.f));
  GameObject* street = box("Street", {100.f, -1.f, 0.f}, Vec3(200.f, 0.5f, 8.f));
  GameObject* terrain = box("Terrain", {0.f, -5.f, 0.f}, Vec3(4000.f, 0.5f, 4000.f));
  GameObject* spare = box("Spare", {-50.f, 0.f, -50.f}, Vec3(1.f));
  step();
  auto names = [](const Vec3& at, float r) {
    std::vector<std::string> out;
    for (Collider* c : Physics::overlapSphere(at, r)) out.push_back(c->gameObject().name());
    std::sort(out.begin(), out.end());
    return out;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names({2.f, 0.f, 2.f}, 0.2f), Names{"Small"});
  EXPECT_EQ(names({190.f, -1.f, 3.f}, 0.2f), Names{"Street"});
  EXPECT_EQ(names({190.f, -1.f, 5.f}, 0.2f), Names{});
  EXPECT_EQ(names({-1900.f, -5.f, 1900.f}, 0.2f), Names{"Terrain"});
  RaycastHit hit;
  ASSERT_TRUE(Physics::raycast({150.f, 5.f, 0.f}, {0.f, -1.f, 0.f}, hit, 20.f));
  EXPECT_EQ(hit.collider->gameObject().name(), "Street");

  world.destroy(spare);  // renumbers the last record into its place
  small->transform().setLocalScale({300.f, 1.f, 1.f});
  street->transform().setLocalScale({0.01f, 1.f, 1.f});
  step();
  EXPECT_EQ(names({140.f, 0.f, 2.f}, 0.2f), Names{"Small"});
  EXPECT_EQ(names({190.f, -1.f, 3.f}, 0.2f), Names{});
  EXPECT_EQ(names({100.f, -1.f, 3.f}, 0.2f), Names{"Street"});
  EXPECT_EQ(names({-50.f, 0.f, -50.f}, 0.2f), Names{});
  terrain->transform().setLocalScale({0.001f, 1.f, 0.001f});
  step();
  EXPECT_EQ(names({-1900.f, -5.f, 1900.f}, 0.2f), Names{});
  EXPECT_EQ(names({0.f, -5.f, 0.f}, 0.2f), Names{"Terrain"});
}

TEST_F(Queries, SceneWithoutCollidersHasNoPhysicsAndQueriesFindNothing) {
  GameObject* g = world.createObject("Plain");
  g->addComponent<CallLog>();
  step(3);
  EXPECT_EQ(world.findSystem<PhysicsSystem>(), nullptr);
  EXPECT_FALSE(Physics::raycast({0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}));
  EXPECT_TRUE(Physics::sphereCastAll({0.f, 0.f, 0.f}, 1.f, {1.f, 0.f, 0.f}).empty());
  EXPECT_FALSE(Physics::checkSphere({0.f, 0.f, 0.f}, 1.f));
  EXPECT_EQ(world.findSystem<PhysicsSystem>(), nullptr);
}

TEST_F(Queries, UnusableInputsFindNothing) {
  box("Box", {0.f, 0.f, 0.f}, Vec3(1.f));
  const float nan = std::nanf("");
  EXPECT_FALSE(Physics::raycast({nan, 0.f, -5.f}, {0.f, 0.f, 1.f}));
  EXPECT_FALSE(Physics::raycast({0.f, 0.f, -5.f}, {0.f, 0.f, 0.f}));
  EXPECT_FALSE(Physics::raycast({0.f, 0.f, -5.f}, {0.f, 0.f, 1.f}, -1.f));
  EXPECT_FALSE(Physics::raycast({0.f, 0.f, -5.f}, {0.f, 0.f, 1.f}, nan));
  EXPECT_TRUE(Physics::sphereCastAll({0.f, 0.f, -5.f}, -1.f, {0.f, 0.f, 1.f}).empty());
  EXPECT_TRUE(Physics::overlapSphere({0.f, 0.f, 0.f}, nan).empty());
  // An infinite length is cut, not refused.
  EXPECT_TRUE(Physics::raycast({0.f, 0.f, -5.f}, {0.f, 0.f, 1.f}, Physics::kInfinity));
}

TEST_F(Queries, MeshColliderIsHitFromBothSidesAndBadMeshIsRefused) {
  GameObject* floor = world.createObject("Floor");
  floor->transform().setPosition({0.f, 1.f, 0.f});
  auto* mesh = floor->addComponent<MeshCollider>();
  mesh->setMesh({{-1.f, 0.f, -1.f}, {1.f, 0.f, -1.f}, {1.f, 0.f, 1.f}, {-1.f, 0.f, 1.f}}, {0, 1, 2, 0, 2, 3});
  step();
  RaycastHit hit;
  ASSERT_TRUE(Physics::raycast({0.2f, 5.f, 0.1f}, {0.f, -1.f, 0.f}, hit));
  EXPECT_NEAR(hit.distance, 4.f, 1e-4f);
  EXPECT_NEAR(hit.normal.y, 1.f, 1e-4f);
  ASSERT_TRUE(Physics::raycast({0.2f, -5.f, 0.1f}, {0.f, 1.f, 0.f}, hit));
  EXPECT_NEAR(hit.normal.y, -1.f, 1e-4f);
  const auto swept = Physics::sphereCastAll({0.5f, 3.f, 0.5f}, 0.5f, {0.f, -1.f, 0.f}, 10.f);
  ASSERT_EQ(swept.size(), 1u);
  EXPECT_NEAR(swept[0].distance, 1.5f, 1e-4f);
  EXPECT_TRUE(Physics::checkSphere({0.9f, 1.2f, 0.9f}, 0.25f));

  ScopedCapture log;
  mesh->setMesh({{0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}}, {0, 1, 5});
  step();
  EXPECT_TRUE(log->contains("unusable triangles"));
  EXPECT_FALSE(Physics::raycast({0.2f, 5.f, 0.1f}, {0.f, -1.f, 0.f}));
}

}  // namespace
}  // namespace physics_test
