// The city's gameplay scene rendered in a window of its own X server
// (1280x720) and written as PNGs (build/city_screens/*.png): a level's
// start, a pick-up bay with its passenger, and the quay bay backed into.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "content/game/city_gameplay.h"
#include "content/levels/level_file.h"
#include "game/session/game_manager.h"
#include "game/session/tallo_game_controller.h"
#include "platform/engine.h"
#include "platform/graphics/camera.h"
#include "platform/support/temp_folder.h"
#include "platform/vehicle/car_controller.h"
#include "support/screenshot_window.h"

namespace {

namespace fs = std::filesystem;
using engine::Vec3;

std::vector<fs::path> shippedCars() {
  const fs::path dir = fs::path(TAXI_CONTENT_DIR) / "vehicles";
  std::string error;
  const auto names = engine::loadCarCatalogue((dir / "cars.json").string(), &error);
  std::vector<fs::path> cars;
  for (const std::string& n : names.value_or(std::vector<std::string>{})) cars.push_back(dir / n);
  return cars;
}

engine::CameraView look(const Vec3& eye, const Vec3& at) {
  engine::CameraView v;
  v.position = eye;
  v.rotation = engine::lookRotation(at - eye);
  return v;
}

class CityScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = shots.unavailable(); !why.empty()) GTEST_SKIP() << why;
    engine::Debug::setConsoleEnabled(false);
    engine::Random::seed(3);
    ASSERT_TRUE(shots.open());
  }

  void load(int level) {
    GameManager::Instance().CurrentLevel = level;
    world = std::make_unique<engine::World>();
    world->scenes().setBuildList(
        {content::cityGameplaySceneEntry(content::defaultLevelFilePath(), shippedCars())});
    world->scenes().loadNow(0);
    runner = std::make_unique<engine::HeadlessRunner>(*world);
    runner->runFrames(1);
    controller = world->findWithTag("GameController")->getComponent<Tallo_GameController>();
    car = controller->PlayerMain->getComponent<engine::CarController>();
  }

  // Renders a few frames through the chase camera (or a given view) and writes the last one.
  void shoot(const std::string& name, std::optional<engine::CameraView> view = std::nullopt) {
    engine::Camera* cam = controller->VEHCamera->getComponent<engine::Camera>();
    EXPECT_TRUE(shots.shoot(*world, name,
                            {.frames = 3,
                             .view = [&] { return view ? *view : cam->view(); },
                             .afterFrame = [&] { runner->runFrames(1); }}));
  }

  testing_support::AppFolders folders;
  test_support::ScreenshotWindow shots{"city_screens"};
  std::unique_ptr<engine::World> world;
  std::unique_ptr<engine::HeadlessRunner> runner;
  Tallo_GameController* controller = nullptr;
  engine::CarController* car = nullptr;
};

TEST_F(CityScreens, LevelStartBayWithPassengerAndTheQuay) {
  load(1);
  runner->runSeconds(4.0);  // the crowd has come out
  shoot("level_start");

  load(2);
  runner->runSeconds(4.0);
  // 20 m short of the pick-up bay, in its lane; then seen from behind and above the car.
  car->placeAt({2.f, 0.05f, 15.f}, engine::identityRotation());
  runner->runSeconds(2.5);
  shoot("pickup_bay_driver");
  shoot("pickup_bay", look({-4.f, 9.f, 4.f}, {3.f, 0.f, 35.f}));

  load(4);
  runner->runSeconds(4.0);
  // On the waterfront street past the quay bay, as a driver stops before backing in.
  car->placeAt({29.f, 0.05f, 123.f}, engine::angleAxisDegrees(90.f, engine::kUp));
  runner->runSeconds(2.5);
  shoot("quay_bay", look({38.f, 10.f, 112.f}, {20.f, 0.f, 132.f}));
  // Backed in: the car in the bay, nose to the street, the water behind it.
  car->placeAt({20.f, 0.2f, 133.f}, engine::angleAxisDegrees(180.f, engine::kUp));
  runner->runSeconds(2.0);
  shoot("quay_bay_parked");
}

}  // namespace
