/*
 * Creates a world with one object and runs one frame.
 */
#include <gtest/gtest.h>

#include "platform/engine.h"

using namespace engine;

TEST(Smoke, WorldRunsAFrame) {
  World w;
  w.createObject("a");
  w.frame(1.f / 60);
  EXPECT_EQ(Time::frameCount(), 1);
}
