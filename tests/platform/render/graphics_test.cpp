// Headless render data: shapes, bounds, the drawn-renderer list, picking and
// the camera's projection.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/graphics/camera.h"
#include "platform/graphics/frame_timer.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/graphics/picking.h"
#include "platform/graphics/primitive_mesh.h"
#include "platform/graphics/render_registry.h"

using namespace engine;

namespace {

constexpr float kEps = 1e-4f;

// The box is centred on `at`, since MeshRenderer's size spreads equally to both sides. With the
// default size of 1, a box at x = 2 spans 1.5 to 2.5.
MeshRenderer* addBox(World& world, const char* name, const Vec3& at, const Vec3& size = Vec3(1.f)) {
  GameObject* g = world.createObject(name);
  g->transform().setPosition(at);
  auto* r = g->addComponent<MeshRenderer>();
  r->size = size;
  return r;
}

// googletest builds a new fixture for each test, so every test starts with a World of its own and
// its drawn count starts from zero.
class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override { Debug::setConsoleEnabled(false); }
  // A world that has no RenderRegistry counts as drawing nothing, so callers can compare numbers
  // without a null check.
  std::size_t drawn() const {
    const auto* reg = world.findSystem<RenderRegistry>();
    return reg ? reg->size() : 0;
  }
  World world;
};

}  // namespace

TEST(PrimitiveMesh, EveryShapeFillsTheUnitBoxWithOutwardTriangles) {
  for (PrimitiveShape s : {PrimitiveShape::Box, PrimitiveShape::Cylinder, PrimitiveShape::Sphere,
                           PrimitiveShape::Capsule, PrimitiveShape::Plane}) {
    SCOPED_TRACE(static_cast<int>(s));
    const MeshData m = primitiveMesh(s, 12);
    ASSERT_FALSE(m.indices.empty());
    // Whole triangles only: the loop below steps by three and reads indices t + 1 and t + 2, which
    // stay in range because of this.
    ASSERT_EQ(m.indices.size() % 3, 0u);
    BoundingBox b;
    for (const MeshVertex& v : m.vertices) {
      b.include(v.position);
      EXPECT_NEAR(glm::length(v.normal), 1.f, 1e-3f);
    }
    EXPECT_NEAR(b.min.x, -0.5f, kEps);
    EXPECT_NEAR(b.max.x, 0.5f, kEps);
    EXPECT_NEAR(b.min.z, -0.5f, kEps);
    EXPECT_NEAR(b.max.z, 0.5f, kEps);
    // The plane has no thickness and lies at y = 0, so its top and bottom coincide; the other
    // shapes reach from -0.5 to 0.5.
    EXPECT_NEAR(b.max.y, s == PrimitiveShape::Plane ? 0.f : 0.5f, kEps);
    EXPECT_NEAR(b.min.y, s == PrimitiveShape::Plane ? 0.f : -0.5f, kEps);
    // Every shape is convex around its centre: each triangle must face away from it.
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
      ASSERT_LT(m.indices[t + 2], m.vertices.size());
      const Vec3& a = m.vertices[m.indices[t]].position;
      const Vec3& p = m.vertices[m.indices[t + 1]].position;
      const Vec3& c = m.vertices[m.indices[t + 2]].position;
      // The winding decides the sign of this normal. For (0,0,0), (0,0,1), (1,0,0) the cross
      // product is (0,1,0), so that order faces up; swapping the last two points would turn it
      // down.
      const Vec3 n = glm::cross(p - a, c - a);
      ASSERT_GT(glm::length(n), 0.f) << "degenerate triangle " << t / 3;
      // With the shape centred on the origin, a triangle's centroid doubles as the outward
      // direction. The plane's centroids lie in the plane itself, where the dot product would be
      // 0, so it is tested against up instead.
      const Vec3 out = s == PrimitiveShape::Plane ? kUp : (a + p + c) / 3.f;
      EXPECT_GT(glm::dot(n, out), 0.f) << "triangle " << t / 3 << " faces inwards";
    }
  }
}

TEST(PrimitiveMesh, FlatShadingDropsTrianglesWithIndicesOutOfRange) {
  TriangleMesh mesh;
  mesh.vertices = {Vec3(0.f), Vec3(1.f, 0.f, 0.f), Vec3(0.f, 0.f, 1.f)};
  // The first triangle winds 0, 2, 1 to face up. The second names vertex 7 of only three, so it
  // must vanish whole and leave three indices, not five.
  mesh.indices = {0, 2, 1, 0, 1, 7};
  const MeshData m = flatShadedMesh(mesh);
  ASSERT_EQ(m.indices.size(), 3u);
  EXPECT_NEAR(m.vertices[0].normal.y, 1.f, kEps);
}

TEST_F(GraphicsTest, WorldBoundsFollowOffsetSizeRotationAndParentScale) {
  GameObject* parent = world.createObject("Parent");
  parent->transform().setLocalScale(Vec3(2.f));
  parent->transform().setPosition(Vec3(10.f, 0.f, 0.f));
  MeshRenderer* r = addBox(world, "Child", Vec3(0.f), Vec3(4.f, 1.f, 2.f));
  r->offset = Vec3(1.f, 0.f, 0.f);
  // Passing false keeps the child's local position of zero, so it moves to the parent at x = 10.
  // Had its world position been kept, the bounds below would not centre on x = 10.
  r->transform().setParent(&parent->transform(), false);
  r->transform().setLocalRotation(angleAxisDegrees(90.f, kUp));
  const BoundingBox b = r->worldBounds();
  // Local box x in [-1, 3], z in [-1, 1]; turned 90° about y (x -> -z), doubled, moved by 10 in x.
  EXPECT_NEAR(b.min.x, 8.f, kEps);
  // World x comes from local z: [-1, 1] doubled is [-2, 2], plus 10 gives [8, 12]. World z comes
  // from local x: [-1, 3] becomes [-3, 1] after the turn and [-6, 2] after doubling.
  EXPECT_NEAR(b.max.x, 12.f, kEps);
  EXPECT_NEAR(b.min.z, -6.f, kEps);
  EXPECT_NEAR(b.max.z, 2.f, kEps);
  EXPECT_NEAR(b.max.y - b.min.y, 2.f, kEps);
  // The draw matrix maps the unit box's corner to the same place.
  const Vec3 corner = Vec3(r->localToWorld() * Vec4(0.5f, 0.5f, 0.5f, 1.f));
  // The corner ends up at (12, 1, -6), exactly on the edge of the bounds, so the box is widened by
  // the tolerance to keep rounding from pushing the point outside.
  const BoundingBox grown{b.min - kEps, b.max + kEps};
  EXPECT_TRUE(grown.contains(corner));
}

TEST_F(GraphicsTest, OnlyEnabledRenderersOnActiveObjectsAreDrawnClonesIncluded) {
  MeshRenderer* a = addBox(world, "A", Vec3(0.f));
  MeshRenderer* b = addBox(world, "B", Vec3(2.f));
  EXPECT_EQ(drawn(), 2u);
  a->setEnabled(false);
  EXPECT_EQ(drawn(), 1u);
  // B's renderer stays enabled here; deactivating its object alone must take it off the list. B
  // remains hidden for the rest of the test.
  b->gameObject().setActive(false);
  EXPECT_EQ(drawn(), 0u);
  a->setEnabled(true);
  EXPECT_EQ(drawn(), 1u);

  GameObject* templ = world.createTemplate("Marker");
  templ->addComponent<MeshRenderer>();
  EXPECT_EQ(drawn(), 1u) << "templates are not drawn";
  world.instantiate(*templ);
  world.instantiate(a->gameObject());  // a clone of a registered renderer gets a slot of its own
  // A, the Marker instance and A's clone make three; B is inactive and the template itself does
  // not count.
  EXPECT_EQ(drawn(), 3u);

  world.destroy(&a->gameObject());
  // The count is taken after a full frame, by which time the destroyed object must have left the
  // list.
  world.frame(1.f / 60);
  EXPECT_EQ(drawn(), 2u);
  // Reading a name from each remaining entry checks which renderers are left, not just how many.
  // The clone has a different name, so it does not trip this.
  for (MeshRenderer* r : world.findSystem<RenderRegistry>()->renderers()) EXPECT_NE(r->name(), "A");
}

TEST_F(GraphicsTest, PickingReturnsTheNearestHitAndSkipsHiddenObjects) {
  // Far is created before Near, so a picker that returned the first hit instead of the closest
  // would fail. Aside spans x from 4 to 6 and the ray at x = 0 passes it by.
  addBox(world, "Far", Vec3(0.f, 0.f, 20.f), Vec3(2.f));
  MeshRenderer* near = addBox(world, "Near", Vec3(0.f, 0.f, 10.f), Vec3(2.f));
  addBox(world, "Aside", Vec3(5.f, 0.f, 5.f), Vec3(2.f));
  const ViewRay ray{Vec3(0.f), kForward};

  auto hit = pickObject(world, ray);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object->name(), "Near");
  // Near is 2 deep and centred at z = 10, so its front face is at 9.
  EXPECT_NEAR(hit->distance, 9.f, kEps);
  EXPECT_NEAR(hit->point.z, 9.f, kEps);

  near->setEnabled(false);
  hit = pickObject(world, ray);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object->name(), "Far");
  // Far's front face is at 19, past the limit of 10, and Near is still disabled.
  EXPECT_FALSE(pickObject(world, ray, 10.f)) << "beyond the distance limit";
  EXPECT_FALSE(pickObject(world, ViewRay{Vec3(0.f), -kForward}));
}

TEST(RayBox, SlabsEdgesAndStartingInside) {
  const BoundingBox box{Vec3(-1.f), Vec3(1.f)};
  struct Case {
    Vec3 origin, direction;
    std::optional<float> expected;
  };
  // The expected value is the distance to where the ray enters: from z = -5 to the face at -1 is
  // 4. A start inside gives 0, not the distance to the exit. The diagonal runs from (-5, -5) to
  // the edge at (-1, -1), 4 in both x and y, so its length is the square root of 32.
  const Case cases[] = {
      {Vec3(0.f, 0.f, -5.f), kForward, 4.f},
      {Vec3(0.f), kForward, 0.f},                      // inside
      {Vec3(0.f, 2.f, -5.f), kForward, std::nullopt},  // parallel, outside the y slab
      {Vec3(0.f, 1.f, -5.f), kForward, 4.f},           // grazing the top face
      {Vec3(-5.f, -5.f, 0.f), glm::normalize(Vec3(1.f, 1.f, 0.f)), std::sqrt(32.f)},
      {Vec3(0.f, 0.f, 5.f), kForward, std::nullopt},  // box behind
  };
  for (const Case& c : cases) {
    const auto t = intersectRay(ViewRay{c.origin, c.direction}, box);
    // Fatal on purpose: once both sides agree on having a value, dereferencing the expected one
    // below is valid.
    ASSERT_EQ(t.has_value(), c.expected.has_value());
    if (t) {
      EXPECT_NEAR(*t, *c.expected, 1e-3f);
    }
  }
}

TEST(CameraViewTest, ScreenRaysAndProjectionAgreeAndRightIsRight) {
  CameraView v;
  v.position = Vec3(3.f, 10.f, -20.f);
  v.rotation = eulerDegrees(25.f, 40.f, 0.f);
  const Vec2 screen(800.f, 600.f);

  const ViewRay centre = v.screenPointToRay(screen * 0.5f, screen);
  EXPECT_NEAR(glm::dot(centre.direction, v.forward()), 1.f, 1e-5f);

  for (Vec2 px : {Vec2(0.f), Vec2(799.f, 0.f), Vec2(123.f, 456.f), Vec2(700.f, 580.f)}) {
    // A round trip: pixel to ray, a point 37 units along it, and back to a pixel. The depth is
    // arbitrary, because every point on the ray must project to the same pixel.
    const auto back = v.worldToScreenPoint(v.screenPointToRay(px, screen).at(37.f), screen);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x, px.x, 0.05f);
    EXPECT_NEAR(back->y, px.y, 0.05f);
  }
  // The engine's axes are left-handed: what lies to the camera's right must be drawn on the right.
  const Vec3 ahead = v.position + v.forward() * 10.f;
  const auto right = v.worldToScreenPoint(ahead + v.rotation * kRight * 2.f, screen);
  const auto up = v.worldToScreenPoint(ahead + v.rotation * kUp * 2.f, screen);
  ASSERT_TRUE(right && up);
  EXPECT_GT(right->x, screen.x * 0.5f);
  // Pixel rows count downwards from the top, so a point above the centre has the smaller y.
  EXPECT_LT(up->y, screen.y * 0.5f);
  EXPECT_FALSE(v.worldToScreenPoint(v.position - v.forward() * 5.f, screen)) << "behind the camera";
}

TEST(OrbitCameraTest, LooksAtItsTargetFromItsDistanceWithinLimits) {
  OrbitCamera c;
  c.target = Vec3(5.f, 0.f, 5.f);
  c.distance = 50.f;
  c.orbit(30.f, 100.f);  // pitch cannot pass straight down
  EXPECT_LE(c.pitch, 89.f);
  c.orbit(0.f, -200.f);
  EXPECT_GE(c.pitch, 2.f);
  // Positive zoom shortens the distance. Both calls overshoot by far, so the result must land
  // exactly on the limit.
  c.zoom(1000.f);
  EXPECT_FLOAT_EQ(c.distance, c.minDistance);
  c.zoom(-1000.f);
  EXPECT_FLOAT_EQ(c.distance, c.maxDistance);
  // The calls above left distance and pitch at their limits, so both are set afresh to give the
  // view known values.
  c.distance = 50.f;
  c.pitch = 45.f;
  const CameraView v = c.view();
  EXPECT_NEAR(glm::distance(v.position, c.target), 50.f, 1e-3f);
  EXPECT_NEAR(glm::dot(glm::normalize(c.target - v.position), v.forward()), 1.f, 1e-5f);
  EXPECT_GT(v.position.y, c.target.y);

  // Panning "forward" moves along the view's heading in the ground plane.
  const Vec3 before = c.target;
  c.pan(0.f, 10.f);
  const Vec3 moved = c.target - before;
  // At a pitch of 45 degrees the view looks down, so panning along the unflattened forward vector
  // would sink the target by about 7 of the 10 units.
  EXPECT_NEAR(moved.y, 0.f, kEps);
  EXPECT_NEAR(glm::length(moved), 10.f, 1e-3f);
  EXPECT_GT(glm::dot(moved, v.forward()), 0.f);
}

TEST(FrameTimerTest, ClampsLongFramesButAveragesTheRealTime) {
  FrameTimer t(0.1f);
  // The first tick has no earlier time to measure from, so the clock's starting value of 5 seconds
  // must not count as a frame.
  EXPECT_EQ(t.tick(5.0), 0.f);
  EXPECT_NEAR(t.tick(5.016), 0.016f, 1e-5f);
  // One 16 ms frame averages to 16, which shows that the first tick is not averaged in as a zero.
  EXPECT_NEAR(t.averageMs(), 16.f, 0.01f);
  EXPECT_NEAR(t.tick(7.016), 0.1f, 1e-6f) << "a two-second stall is one clamped step";
  EXPECT_GT(t.averageMs(), 16.f);
  EXPECT_EQ(t.tick(7.0), 0.f) << "a clock going backwards gives no negative step";
}
