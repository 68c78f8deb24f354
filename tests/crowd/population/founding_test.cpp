// Founding the crowd: ids, timing, registries, companions and spawn points.
#include <gtest/gtest.h>

#include <cmath>

#include "crowd/body/gajo_follower.h"
#include "crowd/mind/metabolism.h"
#include "crowd/support/crowd_scene.h"
#include "platform/debug/debug_draw.h"
#include "platform/log/log.h"

namespace {

using Crowd::CitizenFactory;
using Crowd::Global;
using crowd_test::CrowdScene;
using crowd_test::SceneOptions;
constexpr double kFrame = 1.0 / 60.0;

// begin() is left to the caller, so a test can take the time, set the game state or open a log
// capture before founding starts.
CitizenFactory* addFactory(CrowdScene& scene) {
  auto* factory = scene.world.createObject("Hivara")->addComponent<CitizenFactory>();
  scene.runFrames(1);  // its first frame builds the behaviour template
  return factory;
}

// Spawn times of the registry's entries, relative to `from`, polled each frame.
std::vector<double> runAndRecordSpawns(CrowdScene& scene, int frames, double from) {
  // Call this with an empty registry: entries already present would be recorded as spawns of the
  // first frame. Citizens that join in the same frame get the same time.
  std::vector<double> times;
  for (int f = 0; f < frames; ++f) {
    scene.runFrames(1);
    while (times.size() < CitizenFactory::listaGajos.size()) times.push_back(scene.now() - from);
    // Until the first citizen has joined, the game must still count as initializing.
    if (times.empty()) {
      EXPECT_EQ(Global::gameState, Global::GameStateType::GAME_INITIALIZING);
    }
  }
  return times;
}

// The inner block ends the first scene before the second is built. The registry is static, so it
// carries the first scene's entries across.
TEST(Founding, ThreeCitizensEveryFiftyMillisecondsAndIdsContinueInTheNextScene) {
  {
    CrowdScene scene;
    scene.configureFactory(3);
    CitizenFactory* factory = addFactory(scene);
    // Set by hand because the state is static and the polling helper expects this value until the
    // first citizen appears.
    Global::gameState = Global::GameStateType::GAME_INITIALIZING;
    const double begun = scene.now();
    factory->begin();
    // Twenty frames are about 0.33 s, well past the third spawn at 0.15 s, so a surplus fourth
    // citizen would show up in the count.
    const auto times = runAndRecordSpawns(scene, 20, begun);
    ASSERT_EQ(times.size(), 3u);
    for (int k = 0; k < 3; ++k) {
      const Crowd::GajoCitizen* c = CitizenFactory::listaGajos[static_cast<std::size_t>(k)].get();
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->id, k);
      EXPECT_EQ(c->iEstado, Crowd::GajoCitizen::GajoState::VIVO);
      EXPECT_EQ(c->gameObject().name(), "Citizen(Clone)" + std::to_string(k));
      // The steps are 0.05, 0.10 and 0.15 s. The tolerance stays at one frame for each k, so
      // delays may not add up from one spawn to the next.
      const double expected = 0.05 * (k + 1);
      EXPECT_GE(times[static_cast<std::size_t>(k)], expected - 1e-6) << k;
      EXPECT_LE(times[static_cast<std::size_t>(k)], expected + kFrame + 1e-6) << k;
    }
    EXPECT_EQ(Global::gameState, Global::GameStateType::GAME_READY_HAS_AT_LEAST_ONE_CHARACTER);

    // A later replacement takes the next id whatever the registry holds, and
    // is named after the registry's length before it joins.
    CitizenFactory::createGajo(CitizenFactory::listaGajos[0]->blueprint->dna);
    ASSERT_EQ(CitizenFactory::listaGajos.size(), 4u);
    EXPECT_EQ(CitizenFactory::listaGajos[3]->id, 3);
    // With three entries registered the suffix is 2, the same name that the founder with id 2
    // carries. A name therefore does not identify a citizen; the id does.
    EXPECT_EQ(CitizenFactory::listaGajos[3]->gameObject().name(), "Citizen(Clone)2");
  }
  // Citizens of the earlier scene read as destroyed; ids go on.
  for (const auto& entry : CitizenFactory::listaGajos) EXPECT_FALSE(entry.exists());
  // Taken before the second factory has its first frame, which is when the behaviour template gets
  // built. A larger size afterwards would mean the states were added twice.
  const std::size_t graphStates = Crowd::MarkovTemplate::stateList.size();
  CrowdScene second;
  second.configureFactory(2);
  addFactory(second)->begin();
  EXPECT_EQ(Crowd::MarkovTemplate::stateList.size(), graphStates);  // built once per process
  second.runSeconds(0.2);
  // The four destroyed entries keep their places and the two new citizens follow them, which is
  // why index and id still agree below.
  ASSERT_EQ(CitizenFactory::listaGajos.size(), 6u);
  EXPECT_EQ(CitizenFactory::listaGajos[4]->id, 4);
  EXPECT_EQ(CitizenFactory::listaGajos[5]->id, 5);
}

TEST(Founding, WithoutAnchorsEveryStepReportsAndNoCitizenIsMade) {
  CrowdScene scene;
  scene.configureFactory(4);
  // Emptied after the scene has been configured and before begin(), so the founding steps find no
  // anchor to choose from.
  CitizenFactory::anchors_Production.clear();
  CitizenFactory* factory = addFactory(scene);
  engine::ScopedCapture log;
  factory->begin();
  // Four steps of 0.05 s end at 0.2 s, so half a second covers them all.
  scene.runSeconds(0.5);
  EXPECT_TRUE(CitizenFactory::listaGajos.empty());
  // One report for each of the four steps: a failed step neither ends the founding nor silences
  // the next report.
  EXPECT_EQ(
      log->countText("Please add at least one anchor to the scene, to define where characters should appear"),
      4u);
  // Founding ends in this state even when nobody was made, so code that reads it must still be
  // ready for an empty registry.
  EXPECT_EQ(Global::gameState, Global::GameStateType::GAME_READY_HAS_AT_LEAST_ONE_CHARACTER);
}

struct Companions {
  int adults = 0;
  int children = 0;
};

// A follower whose mode is not ADULT is counted as a child.
Companions countCompanions(CrowdScene& scene) {
  Companions c;
  for (const auto* f : scene.world.findObjectsOfType<Crowd::GajoFollower>())
    (f->walkingMode == Crowd::GajoFollower::WalkingMode::ADULT ? c.adults : c.children)++;
  return c;
}

TEST(Founding, CompanionsComeAtTheirRatesAndNeverAsChildrenWithoutTemplates) {
  constexpr int kSpawns = 400;
  for (const bool withChildren : {false, true}) {
    // The seeds are fixed, so the random rates give the same counts on each run and the bounds
    // below cannot fail by chance.
    CrowdScene scene(SceneOptions{.halfSize = 40.f}, withChildren ? 7 : 8);
    scene.configureFactory(0, 30.f, withChildren);
    addFactory(scene);
    engine::ScopedCapture log;
    for (int k = 0; k < kSpawns; ++k) CitizenFactory::criaGajo_Producao(k, 30.f);
    const Companions c = countCompanions(scene);
    // 2.5 % adults; 97.5 % x 5 % = 4.9 % children when templates exist.
    EXPECT_GT(c.adults, 0);
    // 400 spawns at 2.5 % give about 10 adults; the bounds leave wide room around that.
    EXPECT_LT(c.adults, 25);
    if (withChildren) {
      // 400 x 4.875 % gives about 19.5 children, so 9 to 35 are accepted.
      EXPECT_GT(c.children, 8);
      EXPECT_LT(c.children, 36);
    } else {
      EXPECT_EQ(c.children, 0);
    }
    // Having no child templates is a normal set-up and must not be logged as an error.
    EXPECT_EQ(log->count(engine::LogLevel::Error), 0u);
    // The registry is static; without this, the 400 entries would still be there in the second
    // pass.
    CitizenFactory::listaGajos.clear();
  }
}

TEST(Founding, RegistryLookUpsSkipMissingEntries) {
  CrowdScene scene;
  scene.configureFactory(0);
  addFactory(scene);
  for (int k = 0; k < 3; ++k) CitizenFactory::criaGajo_Producao(k, 5.f);
  // Held before the insertion below: the citizen with id 1 sits at index 1 now and at index 2 once
  // the empty entry stands in front.
  engine::Ref<Crowd::GajoCitizen> second = CitizenFactory::listaGajos[1];
  CitizenFactory::listaGajos.insert(CitizenFactory::listaGajos.begin(), nullptr);
  // The look-up takes an id and returns an index, passing over the empty entry at 0 instead of
  // reading through it.
  EXPECT_EQ(CitizenFactory::getIndexGajo(1), 2);
  EXPECT_EQ(CitizenFactory::getIndexGajo(7), -1);
  EXPECT_EQ(CitizenFactory::Instance()->getIndexGajo(second), 2);
  // An empty reference must not match the empty entry at index 0, so the answer is -1 and not 0.
  EXPECT_EQ(CitizenFactory::Instance()->getIndexGajo(nullptr), -1);
}

// What a run leaves of its citizens: positions, energies and genomes. Each
// run is a scene start of its own, so equal runs also show that a later start
// leaves the shared behaviour graph as it was.
std::vector<float> seededRun(std::uint64_t seed) {
  CrowdScene scene(SceneOptions{}, seed);
  // Entries of earlier runs stay in the registry, so this run's citizens start at this index.
  const std::size_t first = CitizenFactory::listaGajos.size();
  scene.world.createObject("Population")->addComponent<Crowd::PopulationManager>(scene.populationConfig(8));
  scene.runSeconds(4.0);
  std::vector<float> state;
  for (std::size_t k = first; k < CitizenFactory::listaGajos.size(); ++k) {
    const Crowd::GajoCitizen* c = CitizenFactory::listaGajos[k].get();
    if (!c) continue;
    const engine::Vec3 p = c->transform().position();
    // Four numbers for each citizen, followed by its genes; the size check in the test below
    // relies on this layout.
    state.insert(state.end(), {p.x, p.y, p.z, c->metabolism->energy});
    for (int gene : *c->blueprint->dna) state.push_back(static_cast<float>(gene));
  }
  return state;
}

TEST(Founding, TheSameSeedGivesTheSameCrowd) {
  const std::vector<float> a = seededRun(5);
  const std::vector<float> b = seededRun(5);
  // Rules out a pass in which both runs produced nothing, or lost the same citizens, and so
  // compare equal.
  ASSERT_EQ(a.size(), 8u * (4 + Crowd::DNA::DNA_LENGHT));
  // Floats are compared exactly: a single extra or reordered random draw is enough to make the
  // runs drift apart.
  EXPECT_EQ(a, b);
  // Another seed must differ, or the equality above would hold for a crowd that ignores its seed.
  EXPECT_NE(a, seededRun(6));
}

// --- spawn points ---

float horizontalDistance(const engine::Vec3& a, const engine::Vec3& b) {
  // Height is left out, so a mesh surface slightly above or below the anchor does not add to the
  // distance.
  return std::hypot(a.x - b.x, a.z - b.z);
}

// The radius is the larger of the range and 5: a range of 1 searches within 5, a range of 30
// within 30.
TEST(SpawnPoint, SearchRadiusIsAtLeastFive) {
  struct Case {
    float range;
    float expectedRadius;
  };
  for (const Case c : {Case{0.f, 5.f}, Case{1.f, 5.f}, Case{5.f, 5.f}, Case{30.f, 30.f}}) {
    // Ground reaching 45 each way holds the widest circle of 30, so the edge does not cut the
    // search short.
    CrowdScene scene(SceneOptions{.halfSize = 45.f, .building = false, .anchorPositions = {}});
    const engine::Vec3 anchor{0.f, 0.f, 0.f};
    float farthest = 0.f;
    for (int k = 0; k < 300; ++k) {
      const engine::Vec3 p = CitizenFactory::v3GetValidCoordinate(anchor, c.range);
      const float d = horizontalDistance(p, anchor);
      EXPECT_LE(d, c.expectedRadius + 0.01f) << c.range;
      EXPECT_TRUE(engine::NavMesh::isOnNavMesh(p)) << c.range;
      farthest = std::max(farthest, d);
    }
    // Guards the other side: for a range of 0 some point must lie beyond 3.5, which a radius
    // smaller than 5 would hardly reach.
    EXPECT_GT(farthest, 0.7f * c.expectedRadius) << c.range;
  }
}

// A bare Gajo component is enough to crowd a spawn point; no full citizen is needed. The world
// owns the object.
engine::GameObject* standingCharacter(CrowdScene& scene, const engine::Vec3& at) {
  engine::GameObject* g = scene.world.createObject("Bystander");
  g->transform().setPosition(at);
  g->addComponent<Crowd::Gajo>();
  return g;
}

// On a walkable 2 x 2 patch (the 3 x 3 ground eroded by the agent radius)
// every point lies within 2 of its centre.
TEST(SpawnPoint, GivesUpWhereTwoCharactersCrowdEveryPointAndCountsOnlyLiveOnes) {
  CrowdScene scene(SceneOptions{.halfSize = 1.5f, .building = false, .anchorPositions = {}});
  const engine::Vec3 anchor{0.f, 0.f, 0.f};
  engine::GameObject* a = standingCharacter(scene, anchor);
  // The patch corner farthest from this one is about 1.56 away, so both characters are within 2 of
  // any point on the patch.
  engine::GameObject* b = standingCharacter(scene, {0.2f, 0.f, 0.f});

  engine::DebugDraw::setEnabled(true);
  // Giving up returns the anchor itself, although it is crowded too; the caller gets no other sign
  // of failure.
  EXPECT_EQ(CitizenFactory::v3GetValidCoordinate(anchor, 1.f), anchor);
  // A red line from each tried point to each crowding character.
  std::size_t red = 0;
  for (const auto& l : engine::DebugDraw::lines()) red += l.color == engine::Color::red() ? 1 : 0;
  // Two lines for each attempt show that the search used up its attempts and that each was
  // rejected because of both characters.
  EXPECT_EQ(red, 2u * CitizenFactory::kSearchAttempts);
  engine::DebugDraw::setEnabled(false);

  // An inactive, a disabled or a destroyed character does not crowd anyone.
  b->setActive(false);
  // With one character left a tried point is accepted. A random point practically never equals the
  // anchor, so a different result means the search succeeded.
  EXPECT_NE(CitizenFactory::v3GetValidCoordinate(anchor, 1.f), anchor);
  b->setActive(true);
  b->getComponent<Crowd::Gajo>()->setEnabled(false);
  EXPECT_NE(CitizenFactory::v3GetValidCoordinate(anchor, 1.f), anchor);
  b->getComponent<Crowd::Gajo>()->setEnabled(true);
  // With both back the search fails again, which ties the two successes above to the switched-off
  // character.
  EXPECT_EQ(CitizenFactory::v3GetValidCoordinate(anchor, 1.f), anchor);
  scene.world.destroy(a);
  // Checked before another frame runs: a destroyed character stops counting at once.
  EXPECT_NE(CitizenFactory::v3GetValidCoordinate(anchor, 1.f), anchor);
  scene.runFrames(1);
  EXPECT_EQ(Crowd::Gajo::activeGajos().size(), 1u);
}

// The anchor comes back unchanged, so callers get a usable position even in a scene without a
// mesh.
TEST(SpawnPoint, WithoutANavigationMeshTheAnchorItselfIsUsed) {
  CrowdScene scene(SceneOptions{.navMesh = false});
  const engine::Vec3 anchor{3.f, 0.f, -4.f};
  EXPECT_EQ(CitizenFactory::v3GetValidCoordinate(anchor, 10.f), anchor);
}

}  // namespace
