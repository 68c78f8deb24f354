// The citizen's own clock: decision cycles, link timing, mood indicators and
// the neighbour recount.
#include "crowd/population/dispatcher.h"

#include <gtest/gtest.h>

#include "crowd/body/interaction_handler.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/support/crowd_scene.h"
#include "platform/log/log.h"

namespace {

using Crowd::GajoCitizen;
using LinkState = Crowd::InteractionHandler::InteractionState;
using crowd_test::CrowdScene;
// The tests poll once per frame, so a change shows up at most one frame after it happens. Time
// bounds are therefore widened in steps of this length.
constexpr double kFrame = 1.0 / 60.0;
// Absorbs the rounding that builds up when many frame times are added together.
constexpr double kEps = 1e-6;

// Both helpers dereference without a null check, so the citizen must already be spawned and have
// its behaviour.
Crowd::Dispatcher& dispatcherOf(GajoCitizen& c) { return *c.behavior->dispatcher; }
Crowd::InteractionHandler& linkOf(GajoCitizen& c) { return *c.behavior->Interacao(); }

// The cycle counter is read after each single frame, which dates a cycle to the frame it ran in.
// The gaps are then compared with the interval each cycle left behind.
TEST(Dispatcher, FirstCycleAfterOneSecondThenEveryIntervalPlusAFrame) {
  CrowdScene scene;
  scene.configureFactory(0);
  GajoCitizen* c = scene.spawnCitizen({-12.f, 0.f, -12.f});
  const double created = scene.now();
  ASSERT_TRUE(dispatcherOf(*c).isActive());
  EXPECT_EQ(c->behavior->dispatcherSpeed, 0.09f);

  struct Cycle {
    double at;
    float interval;  // the wait the cycle's action left for the next one
  };
  std::vector<Cycle> cycles;
  std::int64_t seen = 0;
  while (scene.now() - created < 4.0) {
    scene.runFrames(1);
    const std::int64_t n = dispatcherOf(*c).cyclesRun();
    // A record holds one time stamp, so two cycles in one frame would be stored as one and falsify
    // the gaps.
    ASSERT_LE(n - seen, 1) << "two cycles in one frame";
    // The speed is read after the cycle because its action may change it. It governs the gap that
    // follows, hence the k - 1 in the checks below.
    if (n > seen) cycles.push_back({scene.now(), c->behavior->dispatcherSpeed});
    seen = n;
  }
  // Three cycles give at least two gaps, so the loop below cannot pass by having nothing to
  // compare.
  ASSERT_GE(cycles.size(), 3u);
  EXPECT_GE(cycles[0].at - created, 1.0 - kEps);
  EXPECT_LE(cycles[0].at - created, 1.0 + kFrame + kEps);
  for (std::size_t k = 1; k < cycles.size(); ++k) {
    const double gap = cycles[k].at - cycles[k - 1].at;
    // An interval of 0.5 s must give a gap between about 0.517 s and 0.533 s: the wait, one extra
    // frame, and up to one more because a wait can end only on a frame.
    EXPECT_GE(gap, cycles[k - 1].interval + kFrame - kEps) << k;
    EXPECT_LE(gap, cycles[k - 1].interval + 2 * kFrame + kEps) << k;
  }
}

TEST(Dispatcher, LinkIsHeldForTheIntervalEndedOneFrameLaterThenOneSecondOfRest) {
  CrowdScene scene;
  scene.configureFactory(0);
  GajoCitizen* c = scene.spawnCitizen({-12.f, 0.f, -12.f});
  const double created = scene.now();
  // Before the supervisor's first pass, as a started link leaves it.
  linkOf(*c).interactionState = LinkState::WANTS_TO_GET_LINK;
  // The hold starts after the supervisor's initial second, so the link is due at 1 + 3 = 4 s after
  // creation.
  c->behavior->dispatcherSpeed = 3.f;

  double inLinkAt = -1, endedAt = -1, nextCycleAt = -1;
  // The latest time allowed for the next cycle is about 5.08 s (4.03 s, one frame, then 1.03 s),
  // so six seconds ends a failing run without cutting off a good one.
  while (scene.now() - created < 6.0 && nextCycleAt < 0) {
    scene.runFrames(1);
    const LinkState s = linkOf(*c).interactionState;
    if (s == LinkState::IN_LINK && inLinkAt < 0) inLinkAt = scene.now();
    // The idle state counts as the end only once the link has been seen; otherwise endedAt could
    // precede inLinkAt.
    if (s == LinkState::NEPIA && inLinkAt >= 0 && endedAt < 0) endedAt = scene.now();
    if (dispatcherOf(*c).cyclesRun() > 0) nextCycleAt = scene.now();
  }
  // The first pass comes one second (and up to a frame) after creation.
  ASSERT_GE(inLinkAt, 0);
  EXPECT_GE(inLinkAt - created, 4.0 - kEps);
  EXPECT_LE(inLinkAt - created, 4.0 + 2 * kFrame + kEps);
  // Checked from both sides: IN_LINK lasts exactly one polled frame.
  EXPECT_NEAR(endedAt - inLinkAt, kFrame, kEps);
  EXPECT_FALSE(linkOf(*c).isInteracting);
  ASSERT_GE(nextCycleAt, 0);
  EXPECT_GE(nextCycleAt - endedAt, 1.0 + kFrame - kEps);
  EXPECT_LE(nextCycleAt - endedAt, 1.0 + 2 * kFrame + kEps);
}

TEST(Dispatcher, NoCycleWhileTheLinkIsBreakingOrTheOwnerIsNotAlive) {
  CrowdScene scene;
  scene.configureFactory(0);
  GajoCitizen* c = scene.spawnCitizen({-12.f, 0.f, -12.f});
  for (const LinkState s : {LinkState::WANTS_TO_BREAK_LINK, LinkState::FINISHED}) {
    linkOf(*c).interactionState = s;
    // The count is taken afresh for each state, and 1.5 s outlasts the initial one-second wait, so
    // an unchanged count does not merely mean that no pass was due yet.
    const std::int64_t before = dispatcherOf(*c).cyclesRun();
    scene.runSeconds(1.5);
    EXPECT_EQ(dispatcherOf(*c).cyclesRun(), before);
  }
  // An owner that is not alive (and, decomposing, never reborn) but still has
  // its supervisor: checked every frame, never a cycle, and the frames go on.
  linkOf(*c).interactionState = LinkState::NEPIA;
  c->iEstado = GajoCitizen::GajoState::DECOMPOS;
  const std::int64_t before = dispatcherOf(*c).cyclesRun();
  const std::int64_t frames = scene.runner.runFrames(90);
  EXPECT_EQ(frames, 90);
  EXPECT_EQ(dispatcherOf(*c).cyclesRun(), before);
  c->iEstado = GajoCitizen::GajoState::VIVO;
  // Half a second is enough because the supervisor kept checking each frame; coming back to life
  // does not start a new one-second wait.
  scene.runSeconds(0.5);
  EXPECT_GT(dispatcherOf(*c).cyclesRun(), before);
}

TEST(Dispatcher, DecisionRoutineOfAZombieOnlyWaitsItsInterval) {
  CrowdScene scene;
  scene.configureFactory(0);
  GajoCitizen* c = scene.spawnCitizen({-12.f, 0.f, -12.f});
  c->stopAllRoutines();  // no supervisor: the routine is run by hand
  c->iEstado = GajoCitizen::GajoState::ZOMBIE;
  c->behavior->dispatcherSpeed = 0.5f;
  // Marker values that a skipped decision must leave alone. The mood is positive on all three
  // axes, so the overlay would otherwise set exuberance to 0.8 instead of leaving 42.
  c->anim->setFloat("value_MoodArousal", 0.25f);
  c->behavior->psy->mood = {0.3f, 0.8f, 0.3f};
  c->behavior->exuberance = 42.f;
  Crowd::Dispatcher& d = dispatcherOf(*c);
  const engine::RoutineHandle h = d.startRoutine(d.dispatch());
  // The two checks bracket the 0.5 s interval: still waiting at 0.45 s, finished by 0.55 s.
  scene.runSeconds(0.45);
  EXPECT_TRUE(d.isRoutineRunning(h));
  scene.runSeconds(0.1);
  EXPECT_FALSE(d.isRoutineRunning(h));
  EXPECT_EQ(d.cyclesRun(), 0);
  EXPECT_EQ(c->anim->getFloat("value_MoodArousal"), 0.25f);
  EXPECT_EQ(c->behavior->exuberance, 42.f);
}

// Exuberance takes the mood's y when x, y and z agree in sign. Relaxation takes it when x and z
// agree and y opposes them. When x and z differ, neither field is written.
TEST(Dispatcher, MoodOctantsSetExuberanceOrRelaxationToTheArousal) {
  CrowdScene scene;
  scene.configureFactory(0);
  GajoCitizen* c = scene.spawnCitizen({-12.f, 0.f, -12.f});
  struct Case {
    engine::Vec3 mood;
    float exuberance;  // 42 = unchanged
    float relaxation;
  };
  const Case cases[] = {
      {{0.2f, 0.5f, 0.1f}, 0.5f, 42.f},      // + + +
      {{-0.2f, -0.4f, -0.1f}, -0.4f, 42.f},  // - - -
      {{0.f, 0.f, 0.f}, 0.f, 42.f},          // zero counts as not positive
      {{0.2f, -0.3f, 0.4f}, 42.f, -0.3f},    // + - +
      {{-0.2f, 0.6f, -0.4f}, 42.f, 0.6f},    // - + -
      {{0.2f, 0.5f, -0.1f}, 42.f, 42.f},     // + + -
      {{-0.2f, 0.5f, 0.1f}, 42.f, 42.f},     // - + +
  };
  for (const Case& k : cases) {
    // Both fields are reset for each case, since the call leaves an unmatched one as it was and an
    // earlier result would show through.
    c->behavior->exuberance = 42.f;
    c->behavior->relaxation = 42.f;
    c->behavior->psy->mood = k.mood;
    dispatcherOf(*c).overlaysLocomotionWithEmotion();
    EXPECT_EQ(c->behavior->exuberance, k.exuberance) << k.mood.x << " " << k.mood.y << " " << k.mood.z;
    EXPECT_EQ(c->behavior->relaxation, k.relaxation) << k.mood.x << " " << k.mood.y << " " << k.mood.z;
  }
}

// The distances bracket three reaches: contact holds at 3.0 but not 3.5, interaction at 3.5 but
// not 5, nearness at 5 but not 5.3. The zeros at 5.3 also show that the owner does not count
// itself.
TEST(Dispatcher, HitTestCountsOthersWithinReachAndReportsContact) {
  CrowdScene scene;
  scene.configureFactory(0);
  GajoCitizen* owner = scene.spawnCitizen({-12.f, 0.f, -12.f});
  GajoCitizen* other = scene.spawnCitizen({-12.f, 0.f, -8.5f});
  scene.spawnCitizen({-12.f, 0.f, 0.f});  // beyond proxemia
  struct Case {
    float distance;
    int interacting;
    int near;
    std::size_t collisions;
  };
  for (const Case k : {Case{3.5f, 1, 1, 0}, Case{3.0f, 1, 1, 1}, Case{5.f, 0, 1, 0}, Case{5.3f, 0, 0, 0}}) {
    // No frame runs between the move and the recount, so neither citizen can walk away from the
    // distance under test.
    other->transform().setPosition(owner->transform().position() + engine::Vec3{0.f, 0.f, k.distance});
    // A fresh capture for each case keeps the collision line of the 3.0 case out of the later
    // counts.
    engine::ScopedCapture log;
    dispatcherOf(*owner).hitTest();
    EXPECT_EQ(owner->bInteractingNeighbours, k.interacting) << k.distance;
    EXPECT_EQ(owner->bNumNeighbours, k.near) << k.distance;
    EXPECT_EQ(log->countText("collision"), k.collisions) << k.distance;
  }
}

TEST(Dispatcher, StopInteractionEventReachesItsSubscribersOnly) {
  int calls = 0;
  // The event belongs to the class, not to one dispatcher, so a subscription outlives `d`. The
  // lambda refers to the local `calls`, so it must be removed before the test returns.
  auto& event = Crowd::Dispatcher::requestStopInteraction;
  Crowd::Dispatcher d;
  d.PublishStopInteractionOfPartner(nullptr);  // nobody listens: nothing happens
  const auto s = event.subscribe([&calls] { ++calls; });
  d.PublishStopInteractionOfPartner(nullptr);
  event.unsubscribe(s);
  d.PublishStopInteractionOfPartner(nullptr);
  EXPECT_EQ(calls, 1);
}

}  // namespace
