/*
 * Checks the line buffer behind the debug shapes: every shape is stored as plain segments, which
 * the tests read back through lines(). The buffer and its switch are static, so they are shared by
 * all tests and the fixture has to reset them. World::frame moves time on and removes the lines
 * whose time is up.
 */
#include "platform/debug/debug_draw.h"

#include <gtest/gtest.h>

#include "platform/engine.h"

using namespace engine;

namespace {
class DebugDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Debug::setConsoleEnabled(false);
    DebugDraw::setEnabled(true);
  }
  // Switching off also empties the buffer, so no line leaks into the next test.
  void TearDown() override { DebugDraw::setEnabled(false); }
  World world;
};
}  // namespace

TEST_F(DebugDrawTest, OffByDefaultAndWhenTurnedOff) {
  DebugDraw::setEnabled(false);
  DebugDraw::line(Vec3(0.f), Vec3(1.f), Color::red());
  DebugDraw::wireSphere(Vec3(0.f), 2.f, Color::cyan(), 10.f);
  EXPECT_TRUE(DebugDraw::lines().empty());

  DebugDraw::setEnabled(true);
  DebugDraw::line(Vec3(0.f), Vec3(1.f), Color::red(), 10.f);
  ASSERT_EQ(DebugDraw::lines().size(), 1u);
  DebugDraw::setEnabled(false);  // drops what was there
  DebugDraw::setEnabled(true);
  EXPECT_TRUE(DebugDraw::lines().empty());
}

TEST_F(DebugDrawTest, OneFrameLinesGoWhenTheNextFrameBeginsTimedOnesWhenTheyExpire) {
  world.frame(1.f / 60);
  DebugDraw::line(Vec3(0.f), Vec3(1.f, 0.f, 0.f), Color::yellow());
  DebugDraw::ray(Vec3(0.f, 1.f, 0.f), Vec3(0.f, 2.f, 0.f), Color::cyan(), 0.5f);
  ASSERT_EQ(DebugDraw::lines().size(), 2u);
  EXPECT_EQ(DebugDraw::lines()[0].color, Color::yellow());
  // The second argument of ray is an offset, not an end point: (0, 1, 0) plus (0, 2, 0) ends at
  // (0, 3, 0).
  EXPECT_EQ(DebugDraw::lines()[1].to, Vec3(0.f, 3.f, 0.f));

  world.frame(1.f / 60);
  ASSERT_EQ(DebugDraw::lines().size(), 1u);
  EXPECT_EQ(DebugDraw::lines()[0].color, Color::cyan());
  // Real seconds: a paused game still lets it expire.
  Time::setTimeScale(0.f);
  // With the frame above this makes 31/60 s, about 0.517, safely past the 0.5 s lifetime whatever
  // the rounding.
  for (int i = 0; i < 30; ++i) world.frame(1.f / 60);
  EXPECT_TRUE(DebugDraw::lines().empty());
}

TEST_F(DebugDrawTest, CircleIsAClosedPolygonStartingOnPlusX) {
  const Vec3 c(1.f, 2.f, 3.f);
  DebugDraw::wireCircle(c, 2.f, Color::cyan());
  const auto& lines = DebugDraw::lines();
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_NEAR(glm::distance(lines.front().from, c + Vec3(2.f, 0.f, 0.f)), 0.f, 1e-5f);
  const float a = 6.28318530718f / 30.f;
  // One step is 12 degrees, from +X towards +Z, so the second corner lies about (1.956, 0, 0.416)
  // from the centre.
  EXPECT_NEAR(glm::distance(lines.front().to, c + Vec3(2.f * std::cos(a), 0.f, 2.f * std::sin(a))), 0.f,
              1e-5f);
  EXPECT_NEAR(glm::distance(lines.back().to, lines.front().from), 0.f, 1e-4f);
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].from, lines[i - 1].to);
  for (const auto& l : lines) EXPECT_NEAR(l.from.y, 2.f, 1e-6f);

  DebugDraw::clear();
  DebugDraw::wireCircle(c, 1.f, Color::white(), Vec3(1.f, 0.f, 0.f), 0.f, 8);
  ASSERT_EQ(DebugDraw::lines().size(), 8u);
  for (const auto& l : DebugDraw::lines()) EXPECT_NEAR(l.from.x, 1.f, 1e-6f);  // in the plane x = 1
}

TEST_F(DebugDrawTest, WireSphereDrawsThreeGreatCircles) {
  DebugDraw::wireSphere(Vec3(0.f), 2.f, Color::cyan());
  const auto& lines = DebugDraw::lines();
  // Three circles of 24 segments each.
  ASSERT_EQ(lines.size(), 72u);
  for (const auto& l : lines) {
    EXPECT_NEAR(glm::length(l.from), 2.f, 1e-5f);
    EXPECT_EQ(l.color, Color::cyan());
  }
}

TEST_F(DebugDrawTest, ABufferPastItsCapacityDropsNewLinesAndSaysSoOnce) {
  ScopedCapture log;
  DebugDraw::setCapacity(5);
  for (int i = 0; i < 10; ++i) DebugDraw::line(Vec3(static_cast<float>(i)), Vec3(0.f), Color::red(), 100.f);
  EXPECT_EQ(DebugDraw::lines().size(), 5u);
  EXPECT_EQ(DebugDraw::lines().back().from, Vec3(4.f));
  EXPECT_EQ(log->count(LogLevel::Warning), 1u);
}
