#include "platform/input/input_actions.h"

#include <gtest/gtest.h>

namespace {

using namespace engine;

TEST(InputActions, SourcesCombineLargestAxisWinsAndAButtonHeldByAnyIsHeld) {
  World world;
  InputActions& in = world.system<InputActions>();
  in.setAxis(Action::Steer, 0.3f, 0);
  in.setAxis(Action::Steer, -0.8f, 1);
  EXPECT_FLOAT_EQ(in.axis(Action::Steer), -0.8f);
  in.setAxis(Action::Steer, 0.f, 1);
  EXPECT_FLOAT_EQ(in.axis(Action::Steer), 0.3f);
  in.setAxis(Action::Throttle, 7.f, 2);  // out of range: clamped
  EXPECT_FLOAT_EQ(in.axis(Action::Throttle), 1.f);

  in.press(Action::Handbrake, 0);
  in.press(Action::Handbrake, 3);
  in.release(Action::Handbrake, 0);
  EXPECT_TRUE(in.held(Action::Handbrake));
  EXPECT_FLOAT_EQ(in.axis(Action::Handbrake), 1.f);
  in.release(Action::Handbrake, 3);
  EXPECT_FALSE(in.held(Action::Handbrake));

  in.press(Action::Confirm, 99);  // no such source: ignored, never out of bounds
  EXPECT_FALSE(in.held(Action::Confirm));
}

TEST(InputActions, PressedIsAnEdgeThatLastsUntilTheEndOfTheFrame) {
  World world;
  InputActions& in = world.system<InputActions>();
  in.press(Action::GearUp);
  EXPECT_TRUE(in.pressed(Action::GearUp));
  in.press(Action::GearUp, 1);  // already held by another source: no second edge needed
  in.endFrame();
  EXPECT_FALSE(in.pressed(Action::GearUp));
  EXPECT_TRUE(in.held(Action::GearUp));
  in.release(Action::GearUp);
  in.release(Action::GearUp, 1);
  in.press(Action::GearUp);
  EXPECT_TRUE(in.pressed(Action::GearUp));
  // A trigger pushed past half way presses too.
  in.setAxis(Action::Brake, 0.7f);
  EXPECT_TRUE(in.pressed(Action::Brake));
}

}  // namespace
