#pragma once
// A world with one body carrying an animator that plays a controller from
// tests/data/animation.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/animation/animator.h"
#include "platform/engine.h"

namespace engine::testing {

inline std::filesystem::path animationData() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "animation";
}

inline std::shared_ptr<const AnimatorController> testController(const std::string& file) {
  auto c = AnimatorController::loadFile(animationData() / file);
  EXPECT_NE(c, nullptr) << file;
  return c;
}

class AnimatorFixture : public ::testing::Test {
 protected:
  void SetUp() override { Debug::setConsoleEnabled(false); }
  Animator& make(const std::string& file = "locomotion.json") {
    body = world.createObject("body");
    animator = body->addComponent<Animator>();
    animator->setRuntimeAnimatorController(testController(file));
    return *animator;
  }
  // Steps the animator by hand, in n steps of dt.
  void step(float dt, int n = 1) {
    for (int i = 0; i < n; ++i) animator->update(dt);
  }
  bool currentIs(std::string_view state, int layer = 0) const {
    return animator->getCurrentAnimatorStateInfo(layer).isName(state);
  }

  World world;
  GameObject* body = nullptr;
  Animator* animator = nullptr;
};

}  // namespace engine::testing
