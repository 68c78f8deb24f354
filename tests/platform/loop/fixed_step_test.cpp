// Physics steps: fixed 0.02 s of scaled time each, as many per frame as the
// frame's scaled time covers.
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine.h"

using namespace engine;

namespace {
struct StepCounter : Component {
  void fixedUpdate() override {
    ++steps;
    // The && latches: one bad step leaves the flag false for good. The exact comparison is meant,
    // as a step sees the constant 0.02 and not the frame's time.
    stepDeltaOk = stepDeltaOk && Time::deltaTime() == 0.02f && Time::inFixedStep();
  }
  void update() override { frameDeltaOk = frameDeltaOk && !Time::inFixedStep(); }
  int steps = 0;
  bool stepDeltaOk = true;
  bool frameDeltaOk = true;
};

struct StepCase {
  const char* name;
  float frameTime;
  float timeScale;
  // Its length also sets how many frames are run.
  std::vector<int> stepsPerFrame;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
}  // namespace

class FixedStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(FixedStep, StepsFollowScaledTime) {
  const StepCase& c = GetParam();
  World w;
  Time::setTimeScale(c.timeScale);
  auto* counter = w.createObject()->addComponent<StepCounter>();
  std::vector<int> got;
  for (std::size_t i = 0; i < c.stepsPerFrame.size(); ++i) {
    const int before = counter->steps;
    w.frame(c.frameTime);
    got.push_back(counter->steps - before);
  }
  EXPECT_EQ(got, c.stepsPerFrame);
  EXPECT_TRUE(counter->stepDeltaOk);
  EXPECT_TRUE(counter->frameDeltaOk);
}

// Time left over carries into the next frame: 0.05 s covers two steps and leaves 0.01, then 0.01 +
// 0.05 = 0.06 covers three. A time scale of 0 adds nothing, so no step runs.
INSTANTIATE_TEST_SUITE_P(Cases, FixedStep,
                         ::testing::Values(StepCase{"TwoAndAHalfPerFrame", 0.05f, 1.f, {2, 3, 2, 3}},
                                           StepCase{"HalfPerFrame", 0.01f, 1.f, {0, 1, 0, 1}},
                                           StepCase{"HalfSpeed", 0.04f, 0.5f, {1, 1, 1}},
                                           StepCase{"DoubleSpeed", 0.02f, 2.f, {2, 2, 2}},
                                           StepCase{"Paused", 0.1f, 0.f, {0, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FixedStepRunner, OneSecondAtSixtyFramesIsFiftySteps) {
  World w;
  auto* counter = w.createObject()->addComponent<StepCounter>();
  HeadlessRunner runner(w);
  // runSeconds() returns the frames run. Sixty frames of 1/60 s must add up to 1 / 0.02 = 50
  // steps, with none lost to rounding.
  EXPECT_EQ(runner.runSeconds(1.0), 60);
  EXPECT_EQ(counter->steps, 50);
  EXPECT_NEAR(Time::time(), 1.0, 1e-6);
}
