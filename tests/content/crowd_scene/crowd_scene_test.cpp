// The city's crowd scene, built headless by name: its population component's
// configuration is usable by the crowd (anchors on the walkable mesh,
// citizen templates with a "Head", producers of both kinds), and the crowd
// it starts walks the pavements.
#include "content/crowd_scene/crowd_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "content/crowd_scene/character_templates.h"
#include "crowd/body/gajo_follower.h"
#include "crowd/population/citizen_factory.h"
#include "crowd/population/gajo_citizen.h"
#include "crowd/population/gajo_worker.h"
#include "crowd/population/population_manager.h"
#include "platform/engine.h"
#include "platform/graphics/figure.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/nav/nav_mesh.h"

using Crowd::CitizenFactory;
using engine::GameObject;
using engine::NavMesh;
using Kind = Crowd::Profession::ProfessionType;

namespace {

// Builds a new world with the crowd scene for each test. log is declared before world, so
// capturing starts before the world is constructed and ends after it is destroyed. The tests see
// the crowd partly through manager and partly through the static lists of CitizenFactory.
class CrowdSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Debug::setConsoleEnabled(false);
    // Seeded before the scene is loaded, so random draws made while loading are repeatable as
    // well.
    engine::Random::seed(5);
    world.scenes().setBuildList(content::crowdToolScenes());
    const int index = world.scenes().indexOf(content::kCrowdSceneName);
    // A negative index means the name isn't in the build list, and must not reach loadNow.
    ASSERT_GE(index, 0);
    world.scenes().loadNow(index);
    hivara = world.find("Hivara");
    ASSERT_NE(hivara, nullptr);
    manager = hivara->getComponent<Crowd::PopulationManager>();
    ASSERT_NE(manager, nullptr);
    std::string error;
    city = content::loadCityLayout(content::defaultCityLayoutPath(), error);
    // Tested as an optional, because expectOnThePavements dereferences city without a check of its
    // own.
    ASSERT_TRUE(city) << error;
  }

  // Returns void so that it can use fatal assertions. These leave only this helper, not the
  // calling test; the trace adds the template's name to each failure.
  static void expectCharacterTemplate(const GameObject& t, float maxHeight) {
    SCOPED_TRACE(t.name());
    EXPECT_TRUE(t.isTemplate());
    const auto* body = t.getComponent<engine::FigureRenderer>();
    ASSERT_NE(body, nullptr);
    EXPECT_NE(t.getComponent<content::CrowdFigure>(), nullptr) << "the figure shows what the citizen does";
    const engine::Transform* head = t.transform().find("Head");
    ASSERT_NE(head, nullptr) << "the gaze turns the child named Head";
    EXPECT_LT(head->localPosition().y, maxHeight);
    EXPECT_LT(head->localPosition().y, body->height) << "the head is inside the figure";
    // With the check above, this puts the head in the top fifth of the figure: for a height of 1.7
    // its y must lie between 1.36 and 1.7.
    EXPECT_GT(head->localPosition().y, body->height * 0.8f) << "at the top of it";
  }

  // Followers seen in one pass over the active characters, returned so that a caller can tell
  // whether the run produced any at all.
  struct CharacterCount {
    int children = 0;
    int companions = 0;
  };

  // Every character stands on the walkable mesh, beside it by at most
  // kOffMesh (the mesh is the pavement shrunk by the agents' radius), and
  // none inside a building, tree, stall or fountain.
  CharacterCount expectOnThePavements(double when) const {
    constexpr float kOffMesh = 0.3f;  // m
    CharacterCount n;
    for (const Crowd::Gajo* g : Crowd::Gajo::activeGajos()) {
      if (!g->isActiveAndEnabled()) continue;
      // Only followers are counted, and any walking mode other than CHILD makes a companion. Other
      // characters leave the counts alone but go through the same position checks.
      if (const auto* f = dynamic_cast<const Crowd::GajoFollower*>(g))
        ++(f->walkingMode == Crowd::GajoFollower::WalkingMode::CHILD ? n.children : n.companions);
      const engine::Vec3 p = g->transform().position();
      engine::NavMeshHit hit;
      // The search radius is far wider than kOffMesh, so a character that strayed by a metre or
      // two is still reported with its place and measured distance from the mesh.
      const bool found = NavMesh::samplePosition(p, hit, 5.f);
      // Only x and z count, so a difference in height between the body and the mesh is no error.
      // When nothing is found, hit is not read and 5 stands in for the distance, which fails the
      // limit below.
      const float off = found ? glm::length(engine::Vec2(p.x - hit.position.x, p.z - hit.position.z)) : 5.f;
      EXPECT_LE(off, kOffMesh) << g->gameObject().name() << " at " << p.x << "," << p.z << " after " << when
                               << " s";
      // Checked against the layout and not the mesh, so a mesh that wrongly covered a building
      // would still be noticed.
      EXPECT_FALSE(city->insideObstacle(p)) << g->gameObject().name() << " inside a building at " << p.x
                                            << "," << p.z << " after " << when << " s";
    }
    return n;
  }

  engine::ScopedCapture log;
  engine::World world;
  GameObject* hivara = nullptr;
  Crowd::PopulationManager* manager = nullptr;
  std::optional<content::CityLayout> city;  // the layout the scene is built from
};

}  // namespace

TEST_F(CrowdSceneTest, AnchorsAndKeyPointsLieOnTheWalkableMesh) {
  ASSERT_EQ(NavMesh::getSettingsCount(), 1);
  EXPECT_FALSE(log->contains("forgot to create a navmesh"));
  ASSERT_TRUE(manager->anchors);
  EXPECT_GE(manager->anchors->size(), 24u) << "a few dozen anchors spread over the city";
  // No frame has run in this test, so the factory must have received its anchors during the
  // loading of the scene.
  EXPECT_EQ(CitizenFactory::anchors_Production.size(), manager->anchors->size());
  for (const auto& a : *manager->anchors) {
    ASSERT_TRUE(a.exists());
    EXPECT_TRUE(NavMesh::isOnNavMesh(a->transform().position(), 0.5f)) << a->name();
  }
  ASSERT_TRUE(manager->KeyPointsWorkers);
  EXPECT_FALSE(manager->KeyPointsWorkers->empty());
  for (const auto& k : *manager->KeyPointsWorkers) {
    ASSERT_TRUE(k.exists());
    EXPECT_TRUE(NavMesh::isOnNavMesh(k->transform().position(), 0.5f)) << k->name();
  }
}

TEST_F(CrowdSceneTest, CitizenTemplatesHaveSeveralLooksAndAHead) {
  ASSERT_TRUE(manager->templatesCitizens && manager->templatesChildren);
  ASSERT_GE(manager->templatesCitizens->size(), 2u);
  ASSERT_GE(manager->templatesChildren->size(), 2u);
  std::set<std::tuple<float, float, float>> bodyColours;
  // Start values that the first template of each list replaces; the size checks above make sure
  // there is one.
  float shortestAdult = 1e9f, tallestChild = 0.f;
  for (const auto& t : *manager->templatesCitizens) {
    ASSERT_TRUE(t.exists());
    expectCharacterTemplate(*t, 2.2f);
    const engine::Color c = t->getComponent<engine::FigureRenderer>()->top;
    // The set merges equal colours: three templates of which two share a colour would leave two
    // entries, and the size comparison below would fail.
    bodyColours.insert({c.r, c.g, c.b});
    shortestAdult = std::min(shortestAdult, t->transform().find("Head")->localPosition().y);
  }
  EXPECT_EQ(bodyColours.size(), manager->templatesCitizens->size()) << "each look its own colour";
  for (const auto& t : *manager->templatesChildren) {
    ASSERT_TRUE(t.exists());
    expectCharacterTemplate(*t, 1.5f);
    tallestChild = std::max(tallestChild, t->transform().find("Head")->localPosition().y);
  }
  EXPECT_LT(tallestChild, shortestAdult) << "children are smaller";
  // The population file names its templates by path: they must resolve.
  for (const char* path :
       {"Hivara/Characters/CitizenA", "Hivara/Characters/Child", "Hivara/Characters/Worker"})
    EXPECT_NE(engine::Resources::loadTemplate(path), nullptr) << path;
}

TEST_F(CrowdSceneTest, WorkersOfBothKindsWorkAtTheMarketPlaces) {
  ASSERT_TRUE(manager->workersDB);
  int oneState = 0, twoStates = 0;
  for (const Crowd::Worker& w : manager->workersDB->list) {
    ASSERT_TRUE(w.actor.exists());
    ASSERT_TRUE(w.baseAnchor.exists());
    EXPECT_GE(w.count, 1);
    ASSERT_NE(w.actor->getComponent<Crowd::GajoWorker>(), nullptr) << "the template carries its goods";
    if (w.type == Kind::Two_States) {
      ++twoStates;
      ASSERT_TRUE(w.deliveryLocation.exists());
      // The opposite of what the population file's test asks of one-state producers, whose base
      // and delivery lie less than 5 m apart.
      EXPECT_GT(
          engine::distance(w.baseAnchor->transform().position(), w.deliveryLocation->transform().position()),
          5.f);
      engine::NavMeshPath path;
      EXPECT_TRUE(NavMesh::calculatePath(w.baseAnchor->transform().position(),
                                         w.deliveryLocation->transform().position(), engine::kAllAreas,
                                         path));
      // The return value alone isn't taken as proof of arrival, so the status has to say that the
      // path reaches the end.
      EXPECT_EQ(path.status, engine::NavMeshPathStatus::Complete) << "a porter reaches its delivery place";
    } else {
      ++oneState;
    }
  }
  EXPECT_GT(oneState, 0);
  EXPECT_GT(twoStates, 0);
}

TEST_F(CrowdSceneTest, StartsACrowdThatWalksThePavements) {
  // The factory component is looked up only after this first frame, by which time the producers
  // must have been made too.
  world.frame(1.f / 60.f);
  ASSERT_NE(hivara->getComponent<CitizenFactory>(), nullptr);
  // Every definition, the scene's and the population file's, has made its producer.
  std::size_t definitions = 0;
  // A definition stands for count producers, so two definitions with counts 1 and 3 must give a
  // list of four.
  for (const auto& d : CitizenFactory::listaDefinicaoWorkers)
    definitions += static_cast<std::size_t>(d.count);
  EXPECT_EQ(CitizenFactory::listaProdutores.size(), definitions);
  EXPECT_GT(definitions, manager->workersDB->list.size()) << "the population file adds its own producers";
  CitizenFactory::quantity_Production = 40;  // enough to see them walk; spawning runs at 20 a second
  engine::HeadlessRunner runner(world);
  // At 20 a second the 40 citizens take 2 s to appear; the extra tenth is slack.
  runner.runSeconds(2.1);
  // Fatal, as the start positions stored next are later matched to the citizens by their index in
  // this list.
  ASSERT_EQ(CitizenFactory::listaGajos.size(), 40u);
  std::vector<engine::Vec3> spawned;
  for (const auto& c : CitizenFactory::listaGajos) spawned.push_back(c->transform().position());
  expectOnThePavements(2.1);
  runner.runSeconds(18.0);
  int walked = 0;
  for (std::size_t i = 0; i < CitizenFactory::listaGajos.size(); ++i) {
    const Crowd::GajoCitizen* c = CitizenFactory::listaGajos[i].get();
    ASSERT_NE(c, nullptr);
    // This is the straight-line distance from the start, so a citizen that walked a loop and came
    // back doesn't count. More than half of the 40 have to be over 2 m away at the end.
    if (engine::distance(c->transform().position(), spawned[i]) > 2.f) ++walked;
  }
  EXPECT_GT(walked, 20) << "most citizens are on their way somewhere";
}

// Citizens, their children and companions, and the producers keep to the
// walkable mesh from the frame they appear, through links, step-backs and
// corners, for a whole seeded run.
TEST_F(CrowdSceneTest, NoCharacterLeavesTheMeshOrWalksIntoABuilding) {
  world.frame(1.f / 60.f);
  CitizenFactory::quantity_Production = 120;
  engine::HeadlessRunner runner(world);
  int children = 0, companions = 0;
  // Thirty checks 1.5 s apart cover 45 s. At 20 spawns a second the 120 founders need 6 s, so the
  // first checks see a crowd still filling up and the later ones a full one.
  for (int check = 1; check <= 30; ++check) {
    runner.runSeconds(1.5);
    const CharacterCount n = expectOnThePavements(1.5 * check);
    // The highest count over all checks is kept, since followers need not be present at the last
    // one.
    children = std::max(children, n.children);
    companions = std::max(companions, n.companions);
    // The expectations after the loop still run. After an early break they can fail just because
    // the run was cut short: at the first check only about 30 citizens exist.
    if (HasFailure()) break;  // one time's list is enough to see the fault
  }
  EXPECT_GE(CitizenFactory::listaGajos.size(), 120u) << "rebirths add to the founders";
  EXPECT_GT(children, 0) << "the run should show children following their parents";
  EXPECT_GT(companions, 0) << "and adult companions";
}

// The population file names its producers' clips; the scene's clip library
// carries them, so they reach the producers' work states.
TEST_F(CrowdSceneTest, ProducersPlayTheClipsTheirDefinitionsName) {
  world.frame(1.f / 60.f);
  // An empty list would let the loop below pass without looking at one clip.
  ASSERT_FALSE(CitizenFactory::listaDefinicaoWorkers.empty());
  for (const Crowd::ClassWorkerProducao& d : CitizenFactory::listaDefinicaoWorkers) {
    // has_value is asserted first, as reading through an empty optional is undefined.
    ASSERT_TRUE(d.animacaoInicial.has_value());
    EXPECT_EQ(d.animacaoInicial->name, "Producao");
    // The length is compared too, so a clip that merely carries the right name isn't enough.
    EXPECT_FLOAT_EQ(d.animacaoInicial->length, 3.f);
    if (d.tipo == Kind::Two_States) {
      ASSERT_TRUE(d.animacao2.has_value());
      EXPECT_EQ(d.animacao2->name, "Transacao");
    }
  }
  // Follows the clip one step further, from the definition to the producer made from it.
  for (const auto& p : CitizenFactory::listaProdutores) {
    ASSERT_TRUE(p.exists());
    ASSERT_TRUE(p->animationProduction.has_value());
    EXPECT_EQ(p->animationProduction->name, "Producao");
  }
}
