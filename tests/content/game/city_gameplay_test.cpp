// The gameplay scene in the city, built headless as the game builds it, once
// per career level: the car stands in its lane at the level's spawn, the
// passenger and the drop-off point stand on the walkable mesh, the crowd of
// about 300 founds itself on the pavements and walks, and the resource root
// the crowd was served from is handed back.
#include "content/game/city_gameplay.h"

#include <gtest/gtest.h>

#include "content/city/city_layout.h"
#include "content/levels/level_file.h"
#include "crowd/population/citizen_factory.h"
#include "crowd/population/gajo_citizen.h"
#include "game/session/game_manager.h"
#include "game/session/tallo_game_controller.h"
#include "platform/engine.h"
#include "platform/nav/nav_mesh.h"
#include "platform/resources/resources.h"
#include "platform/support/temp_folder.h"
#include "platform/vehicle/car_controller.h"

namespace {

using engine::Vec3;
namespace fs = std::filesystem;

std::vector<fs::path> shippedCars() {
  const fs::path dir = fs::path(TAXI_CONTENT_DIR) / "vehicles";
  std::string error;
  const auto names = engine::loadCarCatalogue((dir / "cars.json").string(), &error);
  std::vector<fs::path> cars;
  if (names)
    for (const std::string& n : *names) cars.push_back(dir / n);
  return cars;
}

const content::CityPiece* pieceUnder(const content::CityLayout& city, const Vec3& p,
                                     content::CityPieceKind kind) {
  for (const content::CityPiece& piece : city.pieces)
    if (piece.kind == kind && piece.footprintContains(p)) return &piece;
  return nullptr;
}

class CityGameplay : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    engine::Debug::setConsoleEnabled(false);
    engine::Random::seed(11);
    std::string error;
    const auto file = content::loadLevelFile(content::defaultLevelFilePath(), error);
    ASSERT_TRUE(file) << error;
    levels = *file;
    const auto layout = content::loadDefaultCityLayout();
    ASSERT_TRUE(layout);
    city = *layout;
    root = engine::Resources::root();
    GameManager::Instance().CurrentLevel = GetParam();
    GameManager::Instance().CurrentPlayer = 0;
    world.scenes().setBuildList(
        {content::cityGameplaySceneEntry(content::defaultLevelFilePath(), shippedCars())});
    world.scenes().loadNow(0);
    runner.runFrames(1);
    controller = world.findWithTag("GameController")->getComponent<Tallo_GameController>();
    ASSERT_NE(controller->PlayerMain.get(), nullptr);
    car = controller->PlayerMain->getComponent<engine::CarController>();
    ASSERT_NE(car, nullptr);
  }
  const content::LevelSpec& level() const {
    return levels.levels.at(static_cast<std::size_t>(GetParam() - 1));
  }

  testing_support::AppFolders folders;
  engine::ScopedCapture log;
  content::LevelFile levels;
  content::CityLayout city;
  fs::path root;
  engine::World world;
  engine::HeadlessRunner runner{world};
  Tallo_GameController* controller = nullptr;
  engine::CarController* car = nullptr;
};

TEST_P(CityGameplay, TheLevelStandsInTheCityAndTheCrowdWalks) {
  ASSERT_NE(world.find("City"), nullptr);
  EXPECT_EQ(world.find("Environment")->transform().find("Ground"), nullptr)
      << "the city replaces the flat ground";
  EXPECT_EQ(GameManager::Instance().Objectives, static_cast<int>(level().objectives.size()));

  // The car settles on the road at its spawn, facing along its lane.
  runner.runSeconds(1.5);
  const Vec3 at = car->transform().position();
  const Vec3 spawn = level().spawn.position;
  EXPECT_LT(glm::length(engine::Vec2(at.x - spawn.x, at.z - spawn.z)), 0.5f);
  EXPECT_NE(pieceUnder(city, at, content::CityPieceKind::Road), nullptr) << at.x << ", " << at.z;
  EXPECT_LT(std::abs(car->speedKmh()), 1.f);
  const Vec3 f = car->transform().forward();
  const float rad = glm::radians(level().spawn.heading);
  EXPECT_GT(f.x * std::sin(rad) + f.z * std::cos(rad), 0.99f);

  // Passenger and drop-off point on the walkable mesh.
  const engine::GameObject* passenger = world.find("Passenger");
  ASSERT_NE(passenger, nullptr);
  EXPECT_TRUE(engine::NavMesh::isOnNavMesh(passenger->transform().position(), 0.5f));
  const engine::GameObject* getOff = world.find("GetOff");
  ASSERT_NE(getOff, nullptr);
  EXPECT_TRUE(engine::NavMesh::isOnNavMesh(getOff->transform().position(), 0.5f));
  // Nose-first bays are road, not walkable ground (tail-first ones stand on the quay).
  for (const content::ObjectiveSpec& o : level().objectives) {
    if (!o.bay || o.bay->entry == content::BayEntry::TailFirst) continue;
    EXPECT_FALSE(engine::NavMesh::isOnNavMesh(o.bay->pose.position, 0.3f)) << "line " << o.bay->line;
  }

  // The crowd founds itself (one citizen per 0.05 s) and walks.
  runner.runSeconds(16.0);
  const auto& citizens = Crowd::CitizenFactory::listaGajos;
  EXPECT_EQ(static_cast<int>(citizens.size()), content::kCityCitizens);
  EXPECT_EQ(engine::Resources::root(), root) << "the served population file is given back";
  std::vector<Vec3> before;
  for (const auto& c : citizens) before.push_back(c ? c->transform().position() : Vec3(0.f));
  runner.runSeconds(6.0);
  int walked = 0;
  for (std::size_t i = 0; i < citizens.size(); ++i)
    if (citizens[i] && engine::distance(citizens[i]->transform().position(), before[i]) > 2.f) ++walked;
  EXPECT_GT(walked, content::kCityCitizens / 2);
  EXPECT_FALSE(controller->levelEnded()) << "standing still at the spawn loses nothing";
}

INSTANTIATE_TEST_SUITE_P(CareerLevels, CityGameplay, ::testing::Range(1, 7));

}  // namespace
