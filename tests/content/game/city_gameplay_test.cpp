// The gameplay scene in the city, built headless as the game builds it, once
// per career level: the car stands in its lane at the level's spawn, the
// passenger and the drop-off point stand on the walkable mesh, the crowd of
// about 300 founds itself on the pavements and walks, and the resource root
// the crowd was served from is handed back.
#include "content/game/city_gameplay.h"

#include <gtest/gtest.h>

#include <functional>

#include "content/autoplay/path_follower.h"
#include "content/city/city_layout.h"
#include "content/levels/level_file.h"
#include "crowd/population/citizen_factory.h"
#include "crowd/population/gajo_citizen.h"
#include "game/missions/passenger_controller.h"
#include "game/session/game_manager.h"
#include "game/session/tallo_game_controller.h"
#include "platform/engine.h"
#include "platform/input/input_actions.h"
#include "platform/nav/nav_mesh.h"
#include "platform/resources/resources.h"
#include "platform/support/temp_folder.h"
#include "platform/ui/graphic.h"
#include "platform/vehicle/car_controller.h"

namespace {

using engine::Action;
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

class CityLevel : public ::testing::Test {
 protected:
  void load(int number, int citizens = content::kCityCitizens) {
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
    number_ = number;
    GameManager::Instance().CurrentLevel = number;
    GameManager::Instance().CurrentPlayer = 0;
    world.scenes().setBuildList(
        {content::cityGameplaySceneEntry(content::defaultLevelFilePath(), shippedCars(), citizens)});
    world.scenes().loadNow(0);
    runner.runFrames(1);
    controller = world.findWithTag("GameController")->getComponent<Tallo_GameController>();
    ASSERT_NE(controller->PlayerMain.get(), nullptr);
    car = controller->PlayerMain->getComponent<engine::CarController>();
    ASSERT_NE(car, nullptr);
  }
  const content::LevelSpec& level() const { return levels.levels.at(static_cast<std::size_t>(number_ - 1)); }
  const content::BaySpec& bay(std::size_t objective) const { return *level().objectives.at(objective).bay; }

  bool runUntil(const std::function<bool()>& done, double limit,
                const std::function<void()>& everyFrame = {}) {
    for (double t = 0; t < limit; t += runner.frameTime()) {
      if (done()) return true;
      if (everyFrame) everyFrame();
      runner.runFrames(1);
    }
    return done();
  }

  // Drives along the points with the path follower's commands, as a player with the
  // same keys would, and holds still at the end.
  bool drive(std::vector<engine::Vec2> path, double limit) {
    const engine::Transform& t = car->transform();
    content::PathFollower follower;
    path.insert(path.begin(), engine::Vec2(t.position().x, t.position().z));
    follower.setPath(path, false, 6.f);
    auto& input = world.system<engine::InputActions>();
    const engine::Vec2 end = path.back();
    auto left = [&] { return glm::length(end - engine::Vec2(t.position().x, t.position().z)); };
    const bool arrived = runUntil(
        [&] { return (follower.arrived() || left() < 0.5f) && std::abs(car->speedKmh()) < 0.5f; }, limit,
        [&] {
          const Vec3 f = t.forward();
          const content::CarPose pose{engine::Vec2(t.position().x, t.position().z),
                                      glm::normalize(engine::Vec2(f.x, f.z)), car->speedKmh() / 3.6f};
          content::DriveCommand c = follower.update(pose, content::CarGeometry{});
          if (left() < 0.5f)
            c = {0.f, car->speedKmh() > 0.5f ? -1.f : 0.f, false};  // there: stand on the brake
          input.setAxis(Action::Steer, c.steer, engine::input_source::kScript);
          input.setAxis(Action::Throttle, std::max(0.f, c.accel), engine::input_source::kScript);
          input.setAxis(Action::Brake, std::max(0.f, -c.accel), engine::input_source::kScript);
        });
    for (Action a : {Action::Steer, Action::Throttle, Action::Brake})
      input.setAxis(a, 0.f, engine::input_source::kScript);
    input.press(Action::Handbrake, engine::input_source::kScript);
    return arrived;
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
  int number_ = 1;
};

class CityGameplay : public CityLevel, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override { load(GetParam()); }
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

// Level 2 as a player drives it: round the barrier, into the bay at the kerb,
// and the passenger comes from the pavement and gets in. The drives below go
// without the crowd: their driver does not wait for people on the crossings.
TEST_F(CityLevel, ThePassengerBoardsAtTheKerbBay) {
  load(2, 0);
  GameManager& session = GameManager::Instance();
  ASSERT_EQ(session.Objectives, 2);
  const Vec3 at = bay(0).pose.position;
  // Left of the barrier at z = -35 (it takes the kerb half of the lane), then back to the kerb.
  ASSERT_TRUE(drive({{2.f, -60.f}, {0.6f, -44.f}, {0.6f, -27.f}, {at.x, 5.f}, {at.x, at.z}}, 60.0));
  const Vec3 stood = car->transform().position();
  EXPECT_LT(glm::length(engine::Vec2(stood.x - at.x, stood.z - at.z)), 1.f) << stood.x << ", " << stood.z;
  ASSERT_TRUE(runUntil([&] { return session.Objectives == 1; }, 7.0)) << "the pick-up bay did not complete";
  auto* passenger = world.find("Passenger")->getComponent<PassengerController>();
  ASSERT_TRUE(runUntil([&] { return !passenger->enabled(); }, 30.0)) << "the passenger did not board";
  EXPECT_EQ(passenger->transform().parent()->gameObject().name(), "SitPoint");
  EXPECT_FALSE(car->isKinematic());
  EXPECT_FALSE(controller->levelEnded());
}

// The quay bay of level 4 takes a car backed in (nose to the street) and
// refuses one driven in nose first, showing the wrong-way hint.
TEST_F(CityLevel, TheQuayBayIsEnteredTailFirst) {
  load(4);
  GameManager& session = GameManager::Instance();
  const content::BaySpec& quay = bay(0);
  ASSERT_EQ(quay.entry, content::BayEntry::TailFirst);
  runner.runSeconds(1.0);
  car->placeAt(quay.pose.position, engine::angleAxisDegrees(quay.pose.heading + 180.f, engine::kUp));
  EXPECT_FALSE(runUntil([&] { return session.Objectives < 2; }, 7.0)) << "nose first into a tail-first bay";
  EXPECT_TRUE(world.find("WrongWay")->activeSelf());
  car->placeAt(quay.pose.position, engine::angleAxisDegrees(quay.pose.heading, engine::kUp));
  EXPECT_TRUE(runUntil([&] { return session.Objectives == 1; }, 7.0)) << "backed in, it completes";
  EXPECT_FALSE(controller->levelEnded()) << "the water behind the bay is not reached";
}

}  // namespace

// The tutorial of level 1 driven through in the city: each point reached,
// the camera changed, and 3 s after the parking step the objective is done.
TEST_F(CityLevel, TheTutorialCanBeDrivenThrough) {
  load(1, 0);
  GameManager& session = GameManager::Instance();
  ASSERT_EQ(session.Objectives, 3);
  const content::ObjectiveSpec& tutorial = level().objectives.front();
  auto& input = world.system<engine::InputActions>();
  for (const content::TutorialStepSpec& step : tutorial.tutorial) {
    SCOPED_TRACE(step.text);
    if (step.at) {
      input.release(Action::Handbrake, engine::input_source::kScript);
      ASSERT_TRUE(drive({{step.at->x, step.at->z}}, 40.0))
          << "stopped at " << car->transform().position().x << ", " << car->transform().position().z << " at "
          << car->speedKmh() << " km/h";
    } else {
      input.press(Action::NextCamera, engine::input_source::kScript);
      runner.runFrames(2);
      input.release(Action::NextCamera, engine::input_source::kScript);
    }
    runner.runSeconds(3.2);
  }
  EXPECT_EQ(session.Objectives, 2) << "the tutorial's objective is done";
  EXPECT_EQ(controller->Game_Elements.InstructionText->text, level().objectives[1].instruction);
}
