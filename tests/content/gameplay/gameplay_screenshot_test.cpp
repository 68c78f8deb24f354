// The gameplay scene rendered in a window of its own X server as the player
// sees it (build/gameplay_screens/*.png): the taxi driving up to the glowing
// pick-up bay, and the boarding with the right-hand door swung open. The
// boarding itself drives the door: open while the passenger gets in, shut
// before the car is released.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "content/autoplay/path_follower.h"
#include "content/gameplay/gameplay_scene.h"
#include "game/missions/passenger_controller.h"
#include "game/session/game_manager.h"
#include "game/session/tallo_game_controller.h"
#include "platform/animation/animator.h"
#include "platform/engine.h"
#include "platform/graphics/camera.h"
#include "platform/input/input_actions.h"
#include "platform/support/temp_folder.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_visual.h"
#include "support/screenshot_window.h"

namespace {

using engine::Action;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

const std::filesystem::path kContent = TAXI_CONTENT_DIR;

class GameplayScreens : public ::testing::Test {
 protected:
  virtual std::filesystem::path levelFile() { return kContent / "gameplay" / "demo_level.xml"; }

  void SetUp() override {
    if (const std::string why = shots.unavailable(); !why.empty()) GTEST_SKIP() << why;
    GameManager::Instance().CurrentLevel = 1;
    world.scenes().setBuildList(
        {content::gameplaySceneEntry(levelFile(), {kContent / "vehicles" / "taxi.json"})});
    world.scenes().loadNow(0);
    runner.runFrames(1);
    auto* controller = world.findWithTag("GameController")->getComponent<Tallo_GameController>();
    car = controller->PlayerMain->getComponent<engine::CarController>();
    ASSERT_NE(car, nullptr);
    ASSERT_TRUE(shots.open());
  }

  void shoot(const std::string& name, engine::Camera* from = nullptr) {
    // The car's camera: it chases the car, and the boarding moves it to the fixed viewpoint.
    engine::Camera* cam = from ? from : world.find("VEHCamera")->getComponent<engine::Camera>();
    EXPECT_TRUE(shots.shoot(world, name, {.view = [cam] { return cam->view(); }}));
  }

  bool runUntil(const std::function<bool()>& done, double limit,
                const std::function<void()>& everyFrame = {}) {
    for (double t = 0; t < limit; t += runner.frameTime()) {
      if (done()) return true;
      if (everyFrame) everyFrame();
      runner.runFrames(1);
    }
    return done();
  }

  // Drives towards `to` with the path follower's commands until `stopWhen`
  // holds (without one: until it has arrived and stopped).
  bool driveUntil(Vec3 to, double limit, const std::function<bool()>& stopWhen = {},
                  const std::function<void()>& everyFrame = {}) {
    const engine::Transform& t = car->transform();
    content::PathFollower follower;
    follower.setPath({Vec2(t.position().x, t.position().z), Vec2(to.x, to.z)}, false, 6.f);
    auto& input = world.system<engine::InputActions>();
    input.release(Action::Handbrake, engine::input_source::kScript);
    const auto stopped = [&] {
      return stopWhen ? stopWhen() : follower.arrived() && std::abs(car->speedKmh()) < 0.5f;
    };
    const bool done = runUntil(stopped, limit, [&] {
      const Vec3 forward = t.forward();
      const content::CarPose pose{Vec2(t.position().x, t.position().z),
                                  glm::normalize(Vec2(forward.x, forward.z)), car->speedKmh() / 3.6f};
      const content::DriveCommand command = follower.update(pose, content::CarGeometry{});
      input.setAxis(Action::Steer, command.steer, engine::input_source::kScript);
      input.setAxis(Action::Throttle, std::max(0.f, command.accel), engine::input_source::kScript);
      input.setAxis(Action::Brake, std::max(0.f, -command.accel), engine::input_source::kScript);
      if (command.handbrake)
        input.press(Action::Handbrake, engine::input_source::kScript);
      else
        input.release(Action::Handbrake, engine::input_source::kScript);
      if (everyFrame) everyFrame();
    });
    input.setAxis(Action::Steer, 0.f, engine::input_source::kScript);
    input.setAxis(Action::Throttle, 0.f, engine::input_source::kScript);
    input.setAxis(Action::Brake, 0.f, engine::input_source::kScript);
    return done;
  }

  test_support::ScreenshotWindow shots{"gameplay_screens"};
  testing_support::AppFolders folders;
  engine::ScopedCapture log;
  engine::World world;
  engine::HeadlessRunner runner{world};
  engine::CarController* car = nullptr;
};

TEST_F(GameplayScreens, TheTaxiAtTheGlowingBayAndTheDoorOpenWhileThePassengerBoards) {
  GameManager& session = GameManager::Instance();
  engine::CarModel* look = car->gameObject().getComponent<engine::CarVisual>()->model();
  auto* door = car->transform().find("DoorR")->gameObject().getComponent<engine::Animator>();
  auto* passenger = world.find("Passenger")->getComponent<PassengerController>();
  ASSERT_TRUE(look && door && passenger);

  // Braking into the bay, its paint and marker ahead.
  bool braked = false;
  ASSERT_TRUE(driveUntil({0.f, 0.f, 40.f}, 40.0, {},
                         [&] {
                           if (!braked && look->brakeLights() && car->transform().position().z > 28.f) {
                             braked = true;
                             shoot("approach_braking");
                           }
                         }))
      << "stopped at z " << car->transform().position().z << " at " << car->speedKmh() << " km/h";
  EXPECT_TRUE(braked) << "no brake lights coming into the bay";
  world.system<engine::InputActions>().press(Action::Handbrake, engine::input_source::kScript);
  runner.runSeconds(2.0);
  shoot("parked_in_bay");
  ASSERT_TRUE(runUntil([&] { return session.Objectives == 1; }, 7.0)) << "the pick-up bay did not complete";

  // The door follows the boarding: fully open while "OpenDoor" is 1, shut again before the car goes.
  bool opened = false, shot = false;
  ASSERT_TRUE(runUntil([&] { return !passenger->enabled(); }, 25.0,
                       [&] {
                         if (door->getInteger("OpenDoor") == 1 && look->doorOpen() == 1.f) {
                           opened = true;
                           if (!shot) {
                             shot = true;
                             shoot("boarding_door_open");
                           }
                         }
                       }));
  EXPECT_TRUE(opened) << "the door never swung fully open";
  EXPECT_EQ(look->doorOpen(), 0.f);
  EXPECT_FALSE(car->isKinematic());
  shoot("boarded");
}

// The demo level with its drop-off bay backed into.
class BackingBayScreens : public GameplayScreens {
 protected:
  std::filesystem::path levelFile() override {
    std::string level = testing_support::readText(kContent / "gameplay" / "demo_level.xml");
    const std::string bay = R"(<bay role="dropoff" x="0" z="80" heading="0"/>)";
    const auto at = level.find(bay);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
      level.replace(at, bay.size(), R"(<bay role="dropoff" x="0" z="80" heading="0" entry="tail"/>)");
    const std::filesystem::path file = temp / "level.xml";
    testing_support::writeText(file, level);
    return file;
  }
  testing_support::TempFolder temp;
};

// Every shipped car in its own paint beside the bay to back into: the
// hatching (the nose's half) lies at its open end, by the arrows.
TEST_F(BackingBayScreens, TheCarsInTheirOwnPaintBesideABayToBackInto) {
  world.find("Level 1")->transform().find("Bay 2")->gameObject().setActive(true);
  float x = -10.f;
  for (const char* file : {"taxi.json", "saloon.json", "van.json", "sports.json"}) {
    std::string error;
    const auto def = engine::loadCarDefinition((kContent / "vehicles" / file).string(), &error);
    ASSERT_TRUE(def) << error;
    ASSERT_TRUE(
        engine::CarController::spawn(world, *def, {x, 0.f, 84.f}, engine::eulerDegrees(0.f, 200.f, 0.f)));
    x += 4.f;
    if (x > -3.f && x < 3.f) x = 5.f;
  }
  runner.runSeconds(1.0);
  GameObject* eye = world.createObject("Screenshot camera");
  const Vec3 at(2.f, 9.f, 96.f);
  eye->transform().setPositionAndRotation(at, engine::lookRotation(Vec3(0.f, 0.f, 82.f) - at));
  shoot("cars_and_backing_bay", eye->addComponent<engine::Camera>());
}

}  // namespace
