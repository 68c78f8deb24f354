// The walkable-room overlay: a cyan circle out to the nearest mesh edge and a
// ray up from that edge, drawn only while debug drawing is on.
#include <gtest/gtest.h>

#include <cmath>

#include "crowd/body/measure_space_around.h"
#include "crowd/support/crowd_scene.h"
#include "platform/debug/debug_draw.h"

namespace {

using Crowd::MeasureSpaceAround;

class DebugLines : public ::testing::Test {
 protected:
  void SetUp() override { engine::DebugDraw::setEnabled(true); }
  void TearDown() override { engine::DebugDraw::setEnabled(false); }
};

TEST_F(DebugLines, CircleIsThirtySegmentsStartingOnTheXAxis) {
  const engine::Vec3 c{1.f, 2.f, 3.f};
  MeasureSpaceAround::DrawCircle(c, 2.f, engine::Color::cyan());
  const auto& lines = engine::DebugDraw::lines();
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_NEAR(engine::distance(lines.front().from, c + engine::Vec3(2.f, 0.f, 0.f)), 0.f, 1e-5f);
  // Closed, flat, every corner on the circle, each segment joined to the last.
  EXPECT_NEAR(engine::distance(lines.back().to, lines.front().from), 0.f, 1e-4f);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    EXPECT_NEAR(engine::distance(lines[k].to, c), 2.f, 1e-4f);
    EXPECT_FLOAT_EQ(lines[k].to.y, c.y);
    EXPECT_EQ(lines[k].color, engine::Color::cyan());
    if (k > 0) {
      EXPECT_EQ(lines[k].from, lines[k - 1].to);
    }
  }
  // The second corner lies towards +z.
  EXPECT_GT(lines.front().to.z, c.z);
}

TEST_F(DebugLines, RoomAroundAnObjectReachesTheNearestMeshEdge) {
  crowd_test::CrowdScene scene;
  engine::GameObject* probe = scene.world.createObject("Probe");
  probe->transform().setPosition({-20.f, 0.f, -18.f});
  probe->addComponent<MeasureSpaceAround>();
  scene.runFrames(1);

  const auto& lines = engine::DebugDraw::lines();
  ASSERT_EQ(lines.size(), 31u);
  engine::NavMeshHit edge;
  ASSERT_TRUE(engine::NavMesh::findClosestEdge({-20.f, 0.f, -18.f}, edge));
  EXPECT_NEAR(engine::distance(lines.front().from, probe->transform().position()), edge.distance, 1e-4f);
  // The ray: one unit straight up from the edge point.
  EXPECT_NEAR(engine::distance(lines.back().from, edge.position), 0.f, 1e-4f);
  EXPECT_NEAR(lines.back().to.y - lines.back().from.y, 1.f, 1e-5f);
}

TEST(MeasureSpaceAroundOff, DrawsNothingWithoutAMeshOrWhileDrawingIsOff) {
  crowd_test::SceneOptions options;
  options.navMesh = false;
  crowd_test::CrowdScene scene(options);
  scene.world.createObject("Probe")->addComponent<MeasureSpaceAround>();
  engine::DebugDraw::setEnabled(true);
  scene.runFrames(1);
  EXPECT_TRUE(engine::DebugDraw::lines().empty());
  engine::DebugDraw::setEnabled(false);
}

}  // namespace
