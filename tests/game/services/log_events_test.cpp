/*
 * Checks the text logged for an event, and that the shared instance is the scene's component while
 * one exists and another object otherwise.
 */
#include "game/services/log_events.h"

#include <gtest/gtest.h>

#include "platform/core/world.h"
#include "platform/log/log.h"

namespace {

TEST(LogEvents, WritesOneLinePerEventWithOrWithoutASceneComponent) {
  engine::ScopedCapture log;
  LogEvents::Instance().Event("a", "a", "b");  // no component in any scene: the bare one
  EXPECT_EQ(log->countText("a=====a======b"), 1u);

  engine::World world;
  LogEvents* scene = world.createObject("LogEvents")->addComponent<LogEvents>();
  EXPECT_EQ(&LogEvents::Instance(), scene);
  LogEvents::screenEvent("store_opened", "started");
  EXPECT_EQ(log->countText("store_opened=====store_opened======started"), 1u);

  world.destroy(scene);
  // The frame lets the destruction finish before the instance is asked for again.
  world.frame(0.f);
  EXPECT_NE(&LogEvents::Instance(), scene);
}

}  // namespace
