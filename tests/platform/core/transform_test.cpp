// Transform hierarchy math: local and world poses under rotated, scaled parents.
#include <gtest/gtest.h>

#include "platform/engine.h"

using namespace engine;

namespace {
constexpr float kEps = 1e-4f;

// Compares axis by axis, so a failure names the component that is off.
void expectNear(const Vec3& a, const Vec3& b, float eps = kEps) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Same rotation (q and -q are the same rotation).
void expectSameRotation(const Quat& a, const Quat& b) { EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.f, kEps); }

// Declaration order matters: w comes first because members are initialised in that order and both
// objects are created from it.
struct Hierarchy : ::testing::Test {
  World w;
  GameObject* parent = w.createObject("parent");
  GameObject* child = w.createObject("child");
  void SetUp() override {
    // 90 degrees of yaw turns local +X into world -Z.
    parent->transform().setPosition({1.f, 2.f, 3.f});
    parent->transform().setRotation(eulerDegrees(0.f, 90.f, 0.f));
    parent->transform().setLocalScale({2.f, 2.f, 2.f});
    // With false the child keeps its local values, so its local scale stays 1 and it takes on the
    // parent's scale of 2 in the world.
    child->transform().setParent(&parent->transform(), false);
    child->transform().setLocalPosition({1.f, 0.f, 0.f});
  }
};
}  // namespace

TEST_F(Hierarchy, WorldPoseComposesParentRotationAndScale) {
  Transform& c = child->transform();
  // The local offset is scaled, then turned, then moved: (1, 0, 0) becomes (2, 0, 0), then (0, 0,
  // -2), and adding the parent's (1, 2, 3) gives (1, 2, 1).
  expectNear(c.position(), {1.f, 2.f, 1.f});
  expectNear(parent->transform().transformPoint({1.f, 0.f, 0.f}), c.position());
  expectNear(parent->transform().inverseTransformPoint(c.position()), {1.f, 0.f, 0.f});
  expectNear(c.lossyScale(), {2.f, 2.f, 2.f});

  c.setLocalRotation(eulerDegrees(0.f, 90.f, 0.f));
  expectSameRotation(c.rotation(), eulerDegrees(0.f, 180.f, 0.f));
  expectNear(c.forward(), {0.f, 0.f, -1.f});

  // Setting the world pose computes the local one.
  c.setPosition({1.f, 2.f, 5.f});
  // Backwards through the parent: (1, 2, 5) less (1, 2, 3) is (0, 0, 2), undoing the yaw gives
  // (-2, 0, 0), and halving gives (-1, 0, 0).
  expectNear(c.localPosition(), {-1.f, 0.f, 0.f});
  expectNear(c.position(), {1.f, 2.f, 5.f});
  c.setRotation(identityRotation());
  // World rotation is parent times local, so an identity world rotation needs the inverse of the
  // parent's yaw.
  expectSameRotation(c.localRotation(), eulerDegrees(0.f, -90.f, 0.f));

  // Directions ignore position and scale.
  expectNear(parent->transform().transformDirection({1.f, 0.f, 0.f}), {0.f, 0.f, -1.f});
  expectNear(parent->transform().inverseTransformDirection({0.f, 0.f, -1.f}), {1.f, 0.f, 0.f});
}

TEST_F(Hierarchy, ReparentingKeepsTheWorldPoseUnlessAskedNotTo) {
  Transform& c = child->transform();
  c.setLocalRotation(eulerDegrees(10.f, 20.f, 0.f));
  const Vec3 p = c.position();
  const Quat r = c.rotation();
  c.setParent(nullptr);
  expectNear(c.position(), p);
  expectSameRotation(c.rotation(), r);
  expectNear(c.lossyScale(), {2.f, 2.f, 2.f});
  EXPECT_EQ(parent->transform().childCount(), 0u);

  c.setParent(&parent->transform());
  expectNear(c.position(), p);
  expectSameRotation(c.rotation(), r);
  expectNear(c.lossyScale(), {2.f, 2.f, 2.f});
  // Detached, the local scale had to be 2 to hold the world scale; under the parent it is 2 / 2 =
  // 1 again.
  expectNear(c.localScale(), {1.f, 1.f, 1.f});

  // Without keeping the world pose the local values carry over unchanged.
  GameObject* other = w.createObject("other");
  c.setParent(&other->transform(), false);
  expectNear(c.localScale(), {1.f, 1.f, 1.f});
  expectNear(c.position(), c.localPosition());
}

TEST_F(Hierarchy, ParentingIntoOwnSubtreeIsRefusedAndPathsFindChildren) {
  GameObject* grandchild = w.createObject("Head");
  grandchild->transform().setParent(&child->transform());
  // This would close a loop with no root for an upward walk to end at. The call leaves the
  // hierarchy as it was.
  parent->transform().setParent(&grandchild->transform());
  EXPECT_EQ(parent->transform().parent(), nullptr);
  EXPECT_EQ(parent->transform().find("child/Head"), &grandchild->transform());
  EXPECT_EQ(parent->transform().find("Head"), nullptr) << "a plain name matches direct children only";
  EXPECT_TRUE(grandchild->transform().isChildOf(parent->transform()));
  EXPECT_EQ(&grandchild->transform().root(), &parent->transform());
}

TEST(TransformLookAt, ForwardPointsAtTheTarget) {
  struct Case {
    Vec3 from, target;
  };
  World w;
  GameObject* g = w.createObject();
  // One object serves all cases, so each lookAt starts from the rotation the last one left. The
  // final target is straight down, where forward is parallel to world up and the two span no plane
  // to take a sideways axis from.
  for (const Case& c : {Case{{0, 0, 0}, {0, 0, 5}}, Case{{0, 0, 0}, {3, 0, 0}}, Case{{1, 1, 1}, {-2, 1, -3}},
                        Case{{0, 0, 0}, {1, 2, 3}}, Case{{0, 0, 0}, {0, -4, 0}}}) {
    Transform& t = g->transform();
    t.setPosition(c.from);
    t.lookAt(c.target);
    expectNear(t.forward(), glm::normalize(c.target - c.from));
    EXPECT_NEAR(glm::length(t.up()), 1.f, kEps);
    EXPECT_NEAR(glm::dot(t.up(), t.forward()), 0.f, kEps);
    if (std::abs(t.forward().y) < 0.99f) {
      EXPECT_GT(t.up().y, 0.f) << "stays upright where it can";
    }
  }
  // Looking at its own position changes nothing.
  const Quat before = g->transform().rotation();
  // The offset to the target is the zero vector here, which has no direction to normalise.
  g->transform().lookAt(g->transform().position());
  expectSameRotation(g->transform().rotation(), before);
}

TEST(TransformEuler, AnglesRoundTrip) {
  for (const Vec3& e : {Vec3{0, 0, 0}, Vec3{30, 0, 0}, Vec3{0, 270, 0}, Vec3{10, 20, 30}, Vec3{80, 45, 10},
                        Vec3{350, 100, 200}}) {
    const Quat q = eulerDegrees(e.x, e.y, e.z);
    const Vec3 back = toEulerDegrees(q);
    // Compares rotations, not angles, because different triples can name the same turn, such as
    // 350 and -10 degrees about X.
    expectSameRotation(eulerDegrees(back.x, back.y, back.z), q);
  }
  // Yaw turns forward towards +X.
  expectNear(eulerDegrees(0.f, 90.f, 0.f) * kForward, kRight);
}

TEST(TransformChain, WorldPoseInOneWalkMatchesTheParts) {
  World w;
  GameObject* top = w.createObject("top");
  GameObject* mid = w.createObject("mid");
  GameObject* leaf = w.createObject("leaf");
  top->transform().setPosition({1.f, 2.f, 3.f});
  top->transform().setRotation(eulerDegrees(0.f, 90.f, 0.f));
  top->transform().setLocalScale({2.f, 1.f, 1.f});
  mid->transform().setParent(&top->transform(), false);
  mid->transform().setLocalPosition({1.f, 0.f, 0.f});
  mid->transform().setLocalRotation(eulerDegrees(0.f, 90.f, 0.f));
  mid->transform().setLocalScale({1.f, 3.f, 1.f});
  leaf->transform().setParent(&mid->transform(), false);
  leaf->transform().setLocalPosition({0.f, 1.f, 1.f});

  // Scales multiply component by component, whatever the turn between levels: (0, 1, 1) times (2,
  // 3, 1) is (0, 3, 1), turned 180 degrees it is (0, 3, -1), and adding mid's (1, 2, 1) gives (1,
  // 5, 0). Composing full matrices would give (1, 5, -1) instead.
  const Transform& t = leaf->transform();
  // mid stands at (1, 2, 1) turned 180 degrees with scale (2, 3, 1).
  expectNear(t.position(), {1.f, 5.f, 0.f});
  Vec3 position, scale;
  Quat rotation;
  t.worldPose(position, rotation, scale);
  // Exact equality, with no tolerance: the single walk must round just as the separate getters do.
  EXPECT_EQ(position, t.position());
  EXPECT_EQ(rotation, t.rotation());
  EXPECT_EQ(scale, t.lossyScale());
  expectNear(scale, {2.f, 3.f, 1.f});
  // Turns about different axes do not commute: the order of composition shows.
  mid->transform().setLocalRotation(eulerDegrees(30.f, 0.f, 0.f));
  t.worldPose(position, rotation, scale);
  EXPECT_EQ(rotation, t.rotation());
  // The leaf has no local rotation, so t.rotation() is also mid's world rotation and can turn the
  // leaf's scaled offset.
  expectNear(position, top->transform().transformPoint(mid->transform().localPosition()) +
                           t.rotation() * (Vec3(2.f, 3.f, 1.f) * Vec3(0.f, 1.f, 1.f)));
}
