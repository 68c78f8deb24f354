// The HUD over the gameplay scene (flat ground, the demo level: a bay 40 m
// north of the start): the speed and gear of the car in play, the arrow and
// the map's marker towards the current finish point, a north-up map that
// follows the car, and what hides when a panel opens or the level ends.
#include "content/game/hud.h"

#include <gtest/gtest.h>

#include "content/gameplay/gameplay_scene.h"
#include "game/session/game_manager.h"
#include "game/session/tallo_game_controller.h"
#include "platform/engine.h"
#include "platform/graphics/camera.h"
#include "platform/input/input_actions.h"
#include "platform/support/temp_folder.h"
#include "platform/ui/graphic.h"
#include "platform/ui/handler_registry.h"
#include "platform/vehicle/car_controller.h"
#include "support/program_run.h"

namespace {

using engine::Vec3;
const std::filesystem::path kContent = TAXI_CONTENT_DIR;

// The widget's turn about the screen's normal, in (-180, 180].
float zDegrees(const engine::GameObject& g) {
  const float z = engine::toEulerDegrees(g.transform().localRotation()).z;
  return z > 180.f ? z - 360.f : (z <= -180.f ? z + 360.f : z);
}

class Hud : public ::testing::Test {
 protected:
  void SetUp() override {
    GameManager::Instance().CurrentLevel = 1;
    world.scenes().setBuildList({{"GamePlay", [this](engine::World& w) {
                                    std::string error;
                                    auto content = content::loadGameplayContent(
                                        levelFile, {kContent / "vehicles" / "taxi.json"}, error);
                                    ASSERT_TRUE(content) << error;
                                    content::buildHud(w, content::buildGameplayScene(w, *content));
                                  }}});
    world.scenes().loadNow(0);
    runner.runFrames(2);
    hud = world.find("HUD")->getComponent<content::GameplayHud>();
    controller = world.findWithTag("GameController")->getComponent<Tallo_GameController>();
    car = controller->PlayerMain->getComponent<engine::CarController>();
    ASSERT_NE(car, nullptr);
  }

  std::filesystem::path levelFile = kContent / "gameplay" / "demo_level.xml";
  testing_support::AppFolders folders;
  engine::ScopedCapture log;
  engine::World world;
  engine::HeadlessRunner runner{world};
  content::GameplayHud* hud = nullptr;
  Tallo_GameController* controller = nullptr;
  engine::CarController* car = nullptr;
};

TEST_F(Hud, SpeedGearAndTheWayToTheBay) {
  ASSERT_TRUE(hud->currentTarget());
  EXPECT_NEAR(glm::length(*hud->currentTarget() - Vec3(0.f, 0.f, 40.f)), 0.f, 0.01f);
  EXPECT_TRUE(hud->aids->activeInHierarchy());
  EXPECT_EQ(hud->speedText->text, "0");
  EXPECT_NEAR(zDegrees(*hud->arrow), 0.f, 2.f) << "straight ahead";
  EXPECT_EQ(hud->distanceText->text, "40 m");

  auto& input = world.system<engine::InputActions>();
  input.setAxis(engine::Action::Throttle, 1.f, engine::input_source::kScript);
  runner.runSeconds(2.0);
  const int shown = std::stoi(hud->speedText->text);
  EXPECT_GT(shown, 10);
  EXPECT_NEAR(shown, car->speedKmh(), 1.5f);
  EXPECT_EQ(hud->gearText->text, std::to_string(car->gear()));
  input.setAxis(engine::Action::Throttle, 0.f, engine::input_source::kScript);

  // Facing east, the bay lies to the left: the arrow turns a quarter anticlockwise.
  car->placeAt({0.f, 0.f, 0.f}, engine::angleAxisDegrees(90.f, engine::kUp));
  runner.runFrames(2);
  EXPECT_NEAR(zDegrees(*hud->arrow), 90.f, 3.f);
  EXPECT_EQ(hud->gearLabel(), std::to_string(car->gear()));

  // The map camera stands above the car; the map keeps north up, so the bay
  // 40 m north is straight up from the car's marker, and the car points right.
  const Vec3 cam = controller->MapCam->transform().position();
  EXPECT_NEAR(cam.x, car->transform().position().x, 0.01f);
  EXPECT_NEAR(cam.z, car->transform().position().z, 0.01f);
  EXPECT_NEAR(cam.y - car->transform().position().y, content::GameplayHud::kMapHeight, 0.01f);
  ASSERT_TRUE(hud->mapPicture->gameObject().activeInHierarchy());
  const Vec3 carOnMap = hud->mapCar->transform().localPosition();
  const Vec3 bayOnMap = hud->mapTarget->transform().localPosition();
  EXPECT_NEAR(carOnMap.x, 0.f, 1.f);
  EXPECT_NEAR(carOnMap.y, 0.f, 1.f);
  EXPECT_NEAR(bayOnMap.x, 0.f, 1.f);
  EXPECT_GT(bayOnMap.y, 40.f);
  EXPECT_NEAR(zDegrees(*hud->mapCar), -90.f, 3.f);
}

TEST_F(Hud, HelpHidesTheAidsAndALostLevelTakesTheMapAway) {
  ASSERT_TRUE(engine::ui::HandlerRegistry::invoke(world, "GameplayHud.ShowHelp"));
  runner.runFrames(1);
  EXPECT_TRUE(controller->Game_Elements.HelpScreen->activeSelf());
  EXPECT_FALSE(hud->aids->activeSelf());
  EXPECT_EQ(engine::Time::timeScale(), 0.f);
  ASSERT_TRUE(engine::ui::HandlerRegistry::invoke(world, "GameplayHud.HideHelp"));
  runner.runFrames(1);
  EXPECT_TRUE(hud->aids->activeSelf());
  EXPECT_EQ(engine::Time::timeScale(), 1.f);

  GameManager::Instance().GameLoose(0);
  runner.runSeconds(2.0);
  ASSERT_TRUE(controller->Game_Elements.LevelFailed->activeSelf());
  EXPECT_FALSE(hud->aids->activeSelf());
  EXPECT_FALSE(hud->mapPicture->gameObject().activeInHierarchy());
  EXPECT_FALSE(hud->currentTarget()) << "nothing to drive to once the level has ended";
}

// The demo level without its time limit: the bill's time-derived distance would read zero.
class UntimedHud : public Hud {
 protected:
  void SetUp() override {
    std::string text = test_support::readText(kContent / "gameplay" / "demo_level.xml");
    const std::string limit = " minutes=\"3\" seconds=\"0\"";
    ASSERT_NE(text.find(limit), std::string::npos);
    text.erase(text.find(limit), limit.size());
    levelFile = tmp / "untimed.xml";
    testing_support::writeText(levelFile, text);
    Hud::SetUp();
  }
  testing_support::TempFolder tmp;
};

TEST_F(UntimedHud, TheTripCountsWhatWasDrivenAndTheBillShowsIt) {
  car->readInputActions = false;
  const Vec3 from = car->transform().position();
  engine::DriveInput drive;
  drive.throttle = 1.f;
  car->setDriveInput(drive);
  runner.runSeconds(3.0);
  car->setDriveInput({});
  runner.runSeconds(1.0);
  const Vec3 to = car->transform().position();
  const float driven = std::hypot(to.x - from.x, to.z - from.z);
  ASSERT_GT(driven, 10.f);
  EXPECT_NEAR(hud->tripMetres(), driven, 0.05f * driven);

  // A reset or a placement is no trip.
  car->placeAt(to + Vec3(0.f, 0.f, -60.f), car->transform().rotation());
  runner.runFrames(3);
  EXPECT_NEAR(hud->tripMetres(), driven, 0.05f * driven);

  controller->ShowBill();
  runner.runFrames(1);
  EXPECT_EQ(controller->DistanceText->text, content::billKilometres(hud->tripMetres()));
  EXPECT_NE(controller->DistanceText->text, "00.00 Km");
}

TEST(BillKilometres, HundredthsOfAKilometreWithTwoDigitsEachSide) {
  struct Case {
    float metres;
    const char* text;
  };
  for (const Case& c : {Case{0.f, "00.00 Km"}, Case{4.f, "00.00 Km"}, Case{6.f, "00.01 Km"},
                        Case{1234.f, "01.23 Km"}, Case{12345.f, "12.35 Km"}, Case{-5.f, "00.00 Km"}})
    EXPECT_EQ(content::billKilometres(c.metres), c.text) << c.metres;
}

}  // namespace
