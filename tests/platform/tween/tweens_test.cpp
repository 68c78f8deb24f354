// Tweens: end values, one completion call, game time, destroyed targets, easings.
#include "platform/tween/tweens.h"

#include <gtest/gtest.h>

#include "platform/engine.h"

using namespace engine;

namespace {
constexpr float kDt = 0.125f;  // exact in binary

// Stands in for an image: a component with a fill.
struct Filler : Component {
  float fillAmount = 0.f;
};

struct TweenTest : ::testing::Test {
  World w;
  Tweens& tweens = w.system<Tweens>();
  void frames(int n) {
    for (int i = 0; i < n; ++i) w.frame(kDt);
  }
};
}  // namespace

TEST_F(TweenTest, ScaleReachesItsEndAfterItsDurationAndCompletesOnce) {
  GameObject* panel = w.createObject("panel");
  int done = 0;
  tweens.scale(*panel, Vec3(0.f), 0.5f).onComplete([&] { ++done; });
  frames(2);  // started between frames, it runs from the next one
  EXPECT_NEAR(panel->transform().localScale().x, 0.5f, 1e-6f);
  EXPECT_EQ(done, 0);
  frames(2);
  EXPECT_EQ(panel->transform().localScale(), Vec3(0.f));
  EXPECT_EQ(done, 1);
  frames(4);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(tweens.runningCount(), 0u);
}

TEST_F(TweenTest, ACompletionStartsTheNextTweenAsThePopInDoes) {
  GameObject* panel = w.createObject("panel");
  bool grown = false;
  tweens.scale(*panel, Vec3(0.f), 0.01f).onComplete([&] {
    tweens.scale(*panel, Vec3(1.f), 0.25f, Ease::OutBounce).onComplete([&] { grown = true; });
  });
  frames(1);
  EXPECT_EQ(panel->transform().localScale(), Vec3(0.f));
  // Started inside a frame, the grow runs from the next one: its full 0.25 s.
  frames(1);
  EXPECT_FALSE(grown);
  EXPECT_GT(panel->transform().localScale().x, 0.f);
  frames(1);
  EXPECT_TRUE(grown);
  EXPECT_EQ(panel->transform().localScale(), Vec3(1.f));
}

TEST_F(TweenTest, TimeScaleZeroHoldsATween) {
  auto* f = w.createObject("star")->addComponent<Filler>();
  bool done = false;
  tweens.fill(*f, 1.f, 0.5f).onComplete([&] { done = true; });  // as an image's fill
  float overPause = 0.f;
  tweens.fillTo([&](float v) { overPause = v; }, 0.f, 1.f, 1.f).ignoreTimeScale();
  frames(2);
  EXPECT_NEAR(f->fillAmount, 0.5f, 1e-6f);
  Time::setTimeScale(0.f);
  frames(10);
  EXPECT_NEAR(f->fillAmount, 0.5f, 1e-6f);
  EXPECT_FALSE(done);
  EXPECT_FLOAT_EQ(overPause, 1.f);  // one that ignores the time scale went on
  Time::setTimeScale(1.f);
  frames(1);
  EXPECT_FALSE(done);
  frames(1);
  EXPECT_TRUE(done);
  EXPECT_FLOAT_EQ(f->fillAmount, 1.f);
}

TEST_F(TweenTest, ADestroyedTargetOrAKillEndsQuietly) {
  GameObject* panel = w.createObject("panel");
  auto* f = w.createObject("star")->addComponent<Filler>();
  int calls = 0;
  tweens.scale(*panel, Vec3(2.f), 0.5f).onComplete([&] { ++calls; });
  tweens
      .fill(
          *f, [f](float v) { f->fillAmount = v; }, 0.f, 1.f, 0.5f)
      .onComplete([&] { ++calls; });
  TweenHandle killed = tweens.fillTo([](float) {}, 0.f, 1.f, 0.5f).onComplete([&] { ++calls; });
  frames(2);
  w.destroy(panel);
  w.destroy(f->gameObject().getComponent<Filler>());
  killed.kill();
  EXPECT_FALSE(killed.isRunning());
  frames(8);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(tweens.runningCount(), 0u);
}

TEST(Ease, EveryEasingStartsAt0AndEndsAt1) {
  for (Ease e : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::OutCubic, Ease::OutBack,
                 Ease::OutBounce, Ease::OutElastic}) {
    SCOPED_TRACE(static_cast<int>(e));
    EXPECT_NEAR(ease(e, 0.f), 0.f, 1e-6f);
    EXPECT_NEAR(ease(e, 1.f), 1.f, 1e-6f);
    EXPECT_NEAR(ease(e, 2.f), 1.f, 1e-6f);  // past the end holds the end
  }
  // The bouncing ease-out touches 1 at each bounce and never overshoots.
  EXPECT_NEAR(ease(Ease::OutBounce, 1.f / 2.75f), 1.f, 1e-5f);
  for (float t = 0.f; t <= 1.f; t += 0.01f) EXPECT_LE(ease(Ease::OutBounce, t), 1.f + 1e-6f);
  EXPECT_GT(ease(Ease::OutBack, 0.8f), 1.f);  // the overshooting one does
}
