// The scene's entry to the crowd: start-up order, the configuration copy,
// marker hiding and the population file.
#include <gtest/gtest.h>

#include <fstream>

#include "crowd/population/gajo_worker.h"
#include "crowd/support/crowd_scene.h"
#include "platform/app/application.h"
#include "platform/log/log.h"

namespace {

using Crowd::CitizenFactory;
using Crowd::Global;
using Crowd::PopulationConfig;
using Crowd::PopulationManager;
using crowd_test::CrowdScene;

// The config is taken by value and moved on, so a test that passes a named config keeps its own
// object. Edits meant for the running manager have to go through the returned pointer.
PopulationManager* addManager(CrowdScene& scene, PopulationConfig config) {
  return scene.world.createObject("Population")->addComponent<PopulationManager>(std::move(config));
}

// The three founders come from populationConfig(3), the two producers from the single worker entry
// with count 2. The checks follow start-up in stages: straight after addManager, after one frame,
// and 0.2 seconds later.
TEST(PopulationManager, StartUpSpawnsTheFoundersAndCreatesProducersAtOnce) {
  CrowdScene scene;
  PopulationConfig config = scene.populationConfig(3);
  engine::GameObject* base = scene.world.createObject("Base");
  base->transform().setPosition({-10.f, 0.f, 0.f});
  Crowd::Worker worker;
  worker.count = 2;
  worker.actor = scene.makeCharacterTemplate("Worker");
  worker.baseAnchor = base;
  config.workersDB = Crowd::workersDatabase{{worker}};
  PopulationManager* pm = addManager(scene, config);

  // No frame has run yet. The object was created as "Population", so the new name, the two
  // components, the background flag and the quantity must all be in place by the time addComponent
  // returns.
  engine::GameObject& hivara = pm->gameObject();
  EXPECT_EQ(hivara.name(), "Hivara");
  EXPECT_NE(hivara.getComponent<Crowd::FactoryWorld>(), nullptr);
  EXPECT_NE(hivara.getComponent<Global>(), nullptr);
  EXPECT_TRUE(engine::Application::runInBackground());
  EXPECT_EQ(CitizenFactory::quantity_Production, 3);

  // One frame brings the factory component and both producers, while the list of citizens must
  // still be empty. Running more frames here could let founders appear and spoil that check.
  scene.runFrames(1);
  EXPECT_NE(hivara.getComponent<CitizenFactory>(), nullptr);
  EXPECT_EQ(CitizenFactory::qtGajosBeginingPopulation, 3);
  EXPECT_EQ(CitizenFactory::listaProdutores.size(), 2u);
  EXPECT_TRUE(CitizenFactory::listaGajos.empty());
  scene.runSeconds(0.2);
  EXPECT_EQ(CitizenFactory::listaGajos.size(), 3u);
  EXPECT_EQ(Global::gameState, Global::GameStateType::GAME_READY_HAS_AT_LEAST_ONE_CHARACTER);
}

// The state is static and set to ready on purpose before the manager exists, so GAME_INITIALIZING
// afterwards proves a reset and not a leftover default.
TEST(PopulationManager, QuantityZeroSpawnsNobodyAndTheGameStaysInitializing) {
  CrowdScene scene;
  Global::gameState = Global::GameStateType::GAME_READY_HAS_AT_LEAST_ONE_CHARACTER;
  addManager(scene, scene.populationConfig(0));
  EXPECT_EQ(Global::gameState, Global::GameStateType::GAME_INITIALIZING);
  // A full second is five times what the three founders get in the start-up test, so an empty list
  // here is not just a matter of looking too early.
  scene.runSeconds(1.0);
  EXPECT_TRUE(CitizenFactory::listaGajos.empty());
  EXPECT_EQ(Global::gameState, Global::GameStateType::GAME_INITIALIZING);
}

TEST(PopulationManager, CopiesTheConfigurationIntoTheFactory) {
  CrowdScene scene;
  PopulationConfig config = scene.populationConfig(7, 9);
  // The numbers 7, 9, 4, 3, 4 and 2 are mostly different from each other, so a value copied into
  // the wrong field tends to show up in the checks below.
  config.heightAnchors = 4;
  Crowd::Worker w;
  w.type = Crowd::Profession::ProfessionType::Two_States;
  w.count = 3;
  w.actor = scene.adultTemplate;
  w.baseAnchor = scene.anchors[0];
  w.deliveryLocation = scene.anchors[1];
  w.radiusAttraction = 4.f;
  w.freedomDelivery = 2.f;
  w.animationProduction = engine::AnimationClip{"dig", 2.f, true};
  config.workersDB = Crowd::workersDatabase{{w}};
  engine::GameObject* holder = scene.world.createObject("Population");
  holder->setActive(false);  // configured before its creation step, as a scene file would
  PopulationManager* pm = holder->addComponent<PopulationManager>(config);
  // The entry said 3 when the component was added. The 0 written here is the count expected in
  // listaDefinicaoWorkers, which shows that the copy is taken on activation and not inside
  // addComponent.
  pm->workersDB->list[0].count = 0;  // only copied once created
  holder->setActive(true);

  EXPECT_EQ(CitizenFactory::quantity_Production, 7);
  EXPECT_EQ(CitizenFactory::anchorRadius_Production, 9.f);
  // The same radius of 9 must reach two places, the factory's float and the manager's own static.
  EXPECT_EQ(PopulationManager::global_influenceRadius, 9);
  EXPECT_EQ(CitizenFactory::anchorHeight_Production, 4.f);
  EXPECT_EQ(CitizenFactory::anchors_Production, scene.anchors);
  ASSERT_EQ(CitizenFactory::listaDefinicaoWorkers.size(), 1u);
  // This refers to an element of the factory's list, so keep its uses above the onValidate call,
  // in case that call rebuilds the list.
  const Crowd::ClassWorkerProducao& d = CitizenFactory::listaDefinicaoWorkers[0];
  EXPECT_EQ(d.tipo, Crowd::Profession::ProfessionType::Two_States);
  EXPECT_EQ(d.count, 0);
  EXPECT_EQ(d.boneco.get(), scene.adultTemplate);
  EXPECT_EQ(d.posicaoInicial, scene.anchors[0]);
  EXPECT_EQ(d.posicaoDelivery, scene.anchors[1]);
  EXPECT_EQ(d.raioAtracao, 4.f);
  EXPECT_EQ(d.freedom, 2.f);
  ASSERT_TRUE(d.animacaoInicial.has_value());
  EXPECT_EQ(d.animacaoInicial->name, "dig");

  // An edit shows at once; absent lists leave the factory's as they were.
  pm->quantity = 11;
  // With both lists absent, onValidate must still pass on the new quantity but leave the one adult
  // template and the one worker definition alone. It is called by hand, as no frame is run.
  pm->templatesCitizens.reset();
  pm->workersDB.reset();
  pm->onValidate();
  EXPECT_EQ(CitizenFactory::quantity_Production, 11);
  EXPECT_EQ(CitizenFactory::listaTemplates_Adults_Production.size(), 1u);
  EXPECT_EQ(CitizenFactory::listaDefinicaoWorkers.size(), 1u);
}

TEST(PopulationManager, HidesMarkersAndReportsEmptySlots) {
  CrowdScene scene;
  PopulationConfig config = scene.populationConfig(0);
  // The empty slot goes in second place, turning the scene's three anchors into four entries. The
  // factory must keep the gap at index 1 instead of closing it up.
  config.anchors->insert(config.anchors->begin() + 1, nullptr);
  config.KeyPointsWorkers = PopulationConfig::ObjectList{nullptr, scene.anchors[0]};
  // Capture starts before the manager is added, so messages written during its creation are
  // counted too.
  engine::ScopedCapture log;
  addManager(scene, config);
  scene.runFrames(1);
  EXPECT_EQ(log->countText("Size is greater than number of Anchors- Press the Add Key button instead. "
                           "Alternatively, readjust the size number?"),
            1u);
  EXPECT_EQ(log->countText("Size is greater than number of Key workers - Press the Add Key button instead. "
                           "Alternatively, readjust the size number?"),
            1u);
  ASSERT_EQ(CitizenFactory::anchors_Production.size(), 4u);
  EXPECT_FALSE(CitizenFactory::anchors_Production[1].exists());
  // The renderer is what gets switched off; the anchor objects themselves remain, since the
  // factory's list still refers to them.
  for (const auto& a : scene.anchors) EXPECT_FALSE(a->getComponent<engine::MeshRenderer>()->enabled());
}

// One marker starts above the ground (y 3) and one below it (y -2); both must end at y 0 with x
// and z untouched. Anchor 1 is left where the scene put it and must not shift. All this holds
// without running a frame.
TEST(PopulationManager, SnapsMarkersOntoTheTerrain) {
  CrowdScene scene;
  PopulationConfig config = scene.populationConfig(0);
  scene.anchors[0]->transform().setPosition({-12.f, 3.f, -12.f});
  engine::GameObject* key = scene.world.createObject("Key");
  key->transform().setPosition({4.f, -2.f, 1.f});
  config.KeyPointsWorkers = PopulationConfig::ObjectList{key};
  addManager(scene, config);
  EXPECT_EQ(scene.anchors[0]->transform().position(), (engine::Vec3{-12.f, 0.f, -12.f}));
  EXPECT_EQ(scene.anchors[1]->transform().position(), (engine::Vec3{12.f, 0.f, -12.f}));
  EXPECT_EQ(key->transform().position(), (engine::Vec3{4.f, 0.f, 1.f}));
}

// The population file replaces quantity, radius and anchors and adds
// templates; the manager's first-frame copy must not undo that.
TEST(PopulationManager, PopulationFileOverridesTheSceneAfterItsFirstFrame) {
  CrowdScene scene;
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the manager is added. Opening it does not create directories, so "Hivara" must already
  // exist under the resource root.
  std::ofstream(scene.resources.root() / "Hivara" / "population.xml") << R"(<?xml version="1.0"?>
<populationDB><Population>
  <ActorData Quantos:="40" AnchorRadius:="12">
    <Citizens><Adultos_x003A_>Test/AdultA</Adultos_x003A_><Adultos_x003A_>Test/AdultB</Adultos_x003A_>
      <Adultos_x003A_>Test/Missing</Adultos_x003A_></Citizens>
    <Children/>
    <Position_x003A_>
      <Anchors_x003A_><x>-5</x><y>0</y><z>-5</z></Anchors_x003A_>
      <Anchors_x003A_><x>5</x><y>0</y><z>-5</z></Anchors_x003A_>
      <Anchors_x003A_><x>0</x><y>0</y><z>5</z></Anchors_x003A_>
    </Position_x003A_>
    <Trabalhador_x003A_/>
  </ActorData>
</Population></populationDB>)";
  // Only two of the three names in the file are registered. "Test/Missing" has to turn up in the
  // log and add no template.
  engine::Resources::registerTemplate("Test/AdultA", scene.adultTemplate);
  engine::Resources::registerTemplate("Test/AdultB", scene.childTemplate);
  engine::ScopedCapture log;
  addManager(scene, scene.populationConfig(3));
  scene.runFrames(1);
  EXPECT_EQ(CitizenFactory::quantity_Production, 40);
  EXPECT_EQ(CitizenFactory::qtGajosBeginingPopulation, 40);
  EXPECT_EQ(CitizenFactory::anchorRadius_Production, 12.f);
  // The scene also has three anchors, so the count alone cannot tell the two sources apart; the
  // WalkerAnchor names can.
  ASSERT_EQ(CitizenFactory::anchors_Production.size(), 3u);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(CitizenFactory::anchors_Production[static_cast<std::size_t>(k)]->name(),
              "WalkerAnchor" + std::to_string(k));
  // One scene template plus AdultA and AdultB makes 3; the unresolved name adds nothing.
  EXPECT_EQ(CitizenFactory::listaTemplates_Adults_Production.size(), 3u);  // one from the scene
  EXPECT_TRUE(log->contains("Test/Missing"));
  // The registrations are not tied to the scene, whose templates they refer to, so they are
  // dropped before the scene goes away.
  engine::Resources::clearTemplates();
}

}  // namespace
