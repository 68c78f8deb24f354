// Crowd settings, the singleton base, producer definitions and the caption.
#include "crowd/population/global.h"

#include <gtest/gtest.h>

#include "crowd/population/fading_message.h"
#include "crowd/population/population_config.h"
#include "crowd/population/worker_types.h"
#include "platform/engine.h"
#include "platform/ui/screen_text.h"

using namespace Crowd;
using engine::ScopedCapture;

// The settings are static, so these values hold only while nothing earlier in the same process has
// changed them.
TEST(Global, SettingsStartAtTheirDefaults) {
  EXPECT_EQ(Global::gameState, Global::GameStateType::GAME_INITIALIZING);
  // Pins the number itself, so inserting a state before this one is noticed.
  EXPECT_EQ(static_cast<int>(Global::GameStateType::GAME_READY_HAS_AT_LEAST_ONE_CHARACTER), 1);
  EXPECT_TRUE(Global::hasProdutores);
  EXPECT_FALSE(Global::optionBellRing);
  EXPECT_TRUE(Global::optionMoveBetweenNurseryAndCemetery);
  EXPECT_FALSE(Global::isInhibitingDeathsBirths);
  EXPECT_TRUE(Global::hasNurseries);
  EXPECT_TRUE(Global::hasCemetery);
  EXPECT_FALSE(Global::isMonitoringFPS);
  EXPECT_FALSE(Global::followDoubleClickTarget);
  EXPECT_EQ(Global::numStartGajos, 50);
  EXPECT_EQ(Global::maxGajos, 150);
  EXPECT_EQ(Global::maxWidth, 100);
  EXPECT_EQ(Global::maxDepth, 100);
  EXPECT_TRUE(Global::msg.empty());
  EXPECT_FLOAT_EQ(Global::normalDispatcherInterval, 0.5f);
  EXPECT_EQ(Global::whoIsBeingTracked, 0);
  EXPECT_EQ(Global::whatAmIDoing, 0);
  EXPECT_FALSE(Global::spot.exists());
}

// The first call creates the object and logs it; later calls find the same instance. Creation is
// thus a side effect of merely asking for it.
TEST(Singleton, CreatesOneInstanceWhenTheScenesHaveNone) {
  engine::World world;
  ScopedCapture log;
  Global* first = Global::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->gameObject().name(), "(singleton) Crowd::Global");
  EXPECT_EQ(log->countText("[Singleton] An instance of Crowd::Global is needed in the scene, so '(singleton) "
                           "Crowd::Global' was created with dontDestroyOnLoad."),
            1u);
  EXPECT_EQ(Global::Instance(), first);
  EXPECT_EQ(world.findObjectsOfType<Global>().size(), 1u);
  EXPECT_EQ(log->entries.size(), 1u) << "the second call only returns it";

  // The next scene holds no Global of its own, so the instance found after the load can only be
  // the one carried over.
  world.scenes().setBuildList({{"Next", [](engine::World& w) { w.createObject("street"); }}});
  world.scenes().loadScene("Next");
  world.frame(0.02f);
  EXPECT_EQ(Global::Instance(), first) << "kept across scene loads";
  // The flag goes up when an instance is destroyed, so a scene load that spares the instance must
  // leave it down.
  EXPECT_FALSE(Global::applicationIsQuitting);
}

TEST(Singleton, UsesTheInstanceAlreadyInTheScene) {
  engine::World world;
  // Placed before the first call to Instance(), which then has to adopt it.
  Global* placed = world.createObject("Hivara")->addComponent<Global>();
  ScopedCapture log;
  EXPECT_EQ(Global::Instance(), placed);
  EXPECT_TRUE(log->contains("[Singleton] Using instance already created: Hivara"));
  // Still one object in the world: no second holder was created beside the placed one.
  EXPECT_EQ(world.objectCount(), 1u);
}

// Duplicates are reported but not removed, and the caller still gets a usable instance: the one
// added first.
TEST(Singleton, MoreThanOneInTheScenesIsAnErrorAndTheFirstIsReturned) {
  engine::World world;
  Global* first = world.createObject("a")->addComponent<Global>();
  world.createObject("b")->addComponent<Global>();
  ScopedCapture log;
  EXPECT_EQ(Global::Instance(), first);
  EXPECT_EQ(log->countText("[Singleton] Something went really wrong  - there should never be more than 1 "
                           "singleton! Reopening the scene might fix it."),
            1u);
  // Counts errors of any text, so the duplicate must not set off a second, different one.
  EXPECT_EQ(log->count(engine::LogLevel::Error), 1u);
}

TEST(Singleton, RefusesToCreateAgainOnceAnInstanceWasDestroyed) {
  engine::World world;
  Global* g = Global::Instance();
  world.destroy(&g->gameObject());
  // The frame lets the destruction run its course before the flag is read.
  world.frame(0.02f);
  EXPECT_TRUE(Global::applicationIsQuitting);
  ScopedCapture log;
  // From here on callers get null, so code that may run during shutdown has to check the result
  // before using it.
  EXPECT_EQ(Global::Instance(), nullptr);
  EXPECT_TRUE(
      log->contains("[Singleton] Instance 'Crowd::Global' already destroyed on application quit. Won't "
                    "create again - returning null."));
  // The refusal must also leave no half-made instance behind in the world.
  EXPECT_EQ(world.findObjectsOfType<Global>().size(), 0u);
}

TEST(ProducerDefinitions, SceneWorkerBecomesTheFactoryRecord) {
  engine::World world;
  Worker w;
  w.type = Profession::ProfessionType::Two_States;
  w.count = 3;
  w.actor = world.createTemplate("Baker");
  w.baseAnchor = world.createObject("base");
  w.deliveryLocation = world.createObject("stall");
  // The radius and the freedom get different values, as do the two clips, so a mix-up between
  // fields of the same type would fail below.
  w.radiusAttraction = 4.f;
  w.freedomDelivery = 2.f;
  w.animationProduction = engine::AnimationClip{"knead", 2.f, true};
  w.animationTransaction = engine::AnimationClip{"sell", 1.f, false};

  const ClassWorkerProducao d = toFactoryDefinition(w);
  EXPECT_EQ(d.tipo, Profession::ProfessionType::Two_States);
  EXPECT_EQ(d.count, 3);
  // The record must refer to the same objects as the worker, not to look-alikes, hence the
  // comparison by identity.
  EXPECT_TRUE(d.boneco == w.actor);
  EXPECT_TRUE(d.posicaoInicial == w.baseAnchor);
  EXPECT_TRUE(d.posicaoDelivery == w.deliveryLocation);
  EXPECT_FLOAT_EQ(d.raioAtracao, 4.f);
  EXPECT_FLOAT_EQ(d.freedom, 2.f);
  EXPECT_EQ(d.animacaoInicial->name, "knead");
  EXPECT_EQ(d.animacao2->name, "sell");

  const PopulationConfig config;
  EXPECT_EQ(config.heightAnchors, 1);
  EXPECT_EQ(config.quantity, 0);
  EXPECT_FALSE(config.anchors || config.templatesCitizens || config.templatesChildren || config.workersDB ||
               config.KeyPointsWorkers)
      << "absent lists leave the factory's lists alone";
}

// Opacity falls in a straight line with the game clock, 1 - t / 2.5: full at 0 s, 0.5 at 1.25 s,
// 0.2 at 2 s and zero at 2.5 s.
TEST(FadingMessage, FadesOverTheFirstSecondsOfGameTimeThenGoes) {
  engine::World world;
  engine::GameObject* caption = world.createObject("caption");
  caption->addComponent<engine::ScreenText>()->color = engine::Color{0.2f, 0.4f, 0.6f, 1.f};
  engine::Ref<FadingMessage> fading = caption->addComponent<FadingMessage>();
  // A reference rather than the raw pointer, because the object will be gone when the last checks
  // ask whether it exists.
  engine::Ref<engine::GameObject> captionRef = caption;
  // The label is found as soon as the component is added, before any frame has run.
  ASSERT_TRUE(fading->gt.exists());

  // A frame of zero length updates the caption while the clock still stands at 0.
  world.frame(0.f);
  EXPECT_FLOAT_EQ(fading->gt->color.a, 1.f);
  world.frame(1.25f);
  EXPECT_FLOAT_EQ(fading->gt->color.a, 0.5f);
  EXPECT_FLOAT_EQ(fading->gt->color.r, 0.2f) << "only the opacity changes";
  EXPECT_FLOAT_EQ(fading->gt->color.b, 0.6f);

  // A caption made late starts where the clock is, not opaque.
  engine::GameObject* late = world.createObject("late");
  engine::Ref<FadingMessage> lateFading = late->addComponent<FadingMessage>();
  ASSERT_TRUE(lateFading->gt.exists()) << "a label is added when the object has none";
  world.frame(0.75f);
  // The clock reads 1.25 + 0.75 = 2 s, so 1 - 2 / 2.5 = 0.2, although this caption has lived for
  // just 0.75 s.
  EXPECT_NEAR(lateFading->gt->color.a, 0.2f, 1e-6f);

  world.frame(0.5f);  // 2.5 s: faded, not yet gone
  EXPECT_TRUE(captionRef.exists());
  EXPECT_FLOAT_EQ(fading->gt->color.a, 0.f);
  // At 2.6 s the limit is passed and both captions go together, the late one after only 1.35 s,
  // since they follow the same clock.
  world.frame(0.1f);
  EXPECT_FALSE(captionRef.exists());
  EXPECT_FALSE(lateFading.exists());
}
