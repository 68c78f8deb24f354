// The sun the window lights a world with: the first active light; a world whose
// lights are all off keeps knowing it has lights (and is lit by the sky alone).
#include "platform/graphics/light.h"

#include <gtest/gtest.h>

#include "platform/core/game_object.h"
#include "platform/core/world.h"

TEST(LightRegistryTest, TheSunIsTheFirstActiveLightAndSwitchedOffLightsStillCount) {
  engine::World world;
  EXPECT_EQ(world.findSystem<engine::LightRegistry>(), nullptr) << "no light: the renderer's default sun";
  engine::GameObject* directions = world.createObject("Directions");
  auto* light = directions->addComponent<engine::DirectionalLight>();
  light->intensity = 0.8f;
  const engine::LightRegistry& lights = world.system<engine::LightRegistry>();
  EXPECT_EQ(lights.sun(), light);
  directions->setActive(false);  // what a small device does to "Directions"
  EXPECT_EQ(lights.sun(), nullptr);
  EXPECT_EQ(lights.lights().size(), 1u);
  directions->setActive(true);
  EXPECT_EQ(lights.sun(), light);
  world.destroy(directions);
  world.frame(1.f / 60.f);
  EXPECT_TRUE(lights.lights().empty());
}
