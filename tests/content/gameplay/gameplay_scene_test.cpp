// The gameplay scene played as a player would: a real car driven by input
// actions into the pick-up bay nose first, held there, the passenger boards,
// the car is driven on to the drop-off bay, the bill is confirmed, and the
// progress reaches the save file.
#include "content/gameplay/gameplay_scene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "content/autoplay/path_follower.h"
#include "game/missions/game_tutorial.h"
#include "game/missions/passenger_controller.h"
#include "game/persistence/save_data.h"
#include "game/session/free_mode.h"
#include "game/session/game_manager.h"
#include "game/session/tallo_game_controller.h"
#include "platform/animation/animator.h"
#include "platform/engine.h"
#include "platform/input/input_actions.h"
#include "platform/support/temp_folder.h"
#include "platform/ui/graphic.h"
#include "platform/ui/handler_registry.h"
#include "platform/vehicle/car_controller.h"

namespace {

using engine::Action;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

// Plays the gameplay scene in simulated time without a window and checks what the session, panels,
// log and save data show afterwards. The fixture builds the demo level and finds the car; driveTo
// steers it by feeding path follower commands into the input actions, and runUntil steps frames
// until a condition holds or time runs out. The tutorial and interface tests build their own
// worlds, since they need other level text or altered content. Session, save data and the
// free-drive flag are reached globally rather than through the world, so the level and the flag
// are set before a scene is built.
const std::filesystem::path kContent = TAXI_CONTENT_DIR;

// Shared by the mission tests and, through FreeDrive, by the free-drive test. The pointers found
// in SetUp belong to objects in the world and are valid only while that scene lives.
class GameplayScene : public ::testing::Test {
 protected:
  void SetUp() override {
    // Free driving runs as level 0, the demo mission as level 1. The flag must therefore already
    // have its value when this SetUp starts, and the level is chosen before the load builds the
    // scene.
    GameManager::Instance().CurrentLevel = FreeModeFlag::isFreeMode ? 0 : 1;
    world.scenes().setBuildList({content::gameplaySceneEntry(kContent / "gameplay" / "demo_level.xml",
                                                             {kContent / "vehicles" / "taxi.json"})});
    world.scenes().loadNow(0);
    // One frame runs before the lookups, so the tests start from a scene that has begun to play.
    runner.runFrames(1);
    controller = world.findWithTag("GameController")->getComponent<Tallo_GameController>();
    car = controller->PlayerMain->getComponent<engine::CarController>();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the car
    // without checking it again.
    ASSERT_NE(car, nullptr);
  }
  // Steps the world a frame at a time for at most `limit` simulated seconds. The condition is
  // tested before each frame, so one that already holds costs no frame, and once more after the
  // last frame, so a change made by that frame still counts. `everyFrame` runs just before the
  // frame it is meant to influence.
  bool runUntil(const std::function<bool()>& done, double limit,
                const std::function<void()>& everyFrame = {}) {
    for (double t = 0; t < limit; t += runner.frameTime()) {
      if (done()) return true;
      if (everyFrame) everyFrame();
      runner.runFrames(1);
    }
    return done();
  }

  // Drives along the path to `to` with the path follower's commands, as a
  // player with the same keys would, and stops there (or once `stopWhen` holds).
  bool driveTo(Vec3 to, double limit, const std::function<bool()>& stopWhen = {}) {
    // A reference, not a copy: the lambdas below read the car's current pose through it on every
    // frame.
    const engine::Transform& t = car->transform();
    content::PathFollower follower;
    // The follower works in the ground plane, so a Vec2 here holds world x and z, and height is
    // dropped.
    follower.setPath({Vec2(t.position().x, t.position().z), Vec2(to.x, to.z)}, false, 6.f);
    auto& input = world.system<engine::InputActions>();
    // An earlier driveTo ends with the handbrake pressed; without this release the second leg of a
    // trip would start against it.
    input.release(Action::Handbrake, engine::input_source::kScript);
    const bool arrived = runUntil(
        [&] { return stopWhen ? stopWhen() : follower.arrived() && std::abs(car->speedKmh()) < 0.5f; }, limit,
        [&] {
          const Vec3 forward = t.forward();
          // The pose takes metres per second, hence the division: 18 km/h becomes 5. The forward
          // vector is flattened to x and z and normalised again, since a pitched car would
          // otherwise give a direction shorter than 1.
          content::CarPose pose{Vec2(t.position().x, t.position().z),
                                glm::normalize(Vec2(forward.x, forward.z)), car->speedKmh() / 3.6f};
          const content::DriveCommand command = follower.update(pose, content::CarGeometry{});
          input.setAxis(Action::Steer, command.steer, engine::input_source::kScript);
          // The follower gives one signed acceleration, while the pedals are two axes from 0 up.
          // An accel of 0.6 becomes throttle 0.6 and brake 0; -0.4 becomes throttle 0 and brake
          // 0.4. Both are written every frame, so the pedal no longer wanted is let go.
          input.setAxis(Action::Throttle, std::max(0.f, command.accel), engine::input_source::kScript);
          input.setAxis(Action::Brake, std::max(0.f, -command.accel), engine::input_source::kScript);
          if (command.handbrake)
            input.press(Action::Handbrake, engine::input_source::kScript);
          else
            input.release(Action::Handbrake, engine::input_source::kScript);
        });
    input.setAxis(Action::Steer, 0.f, engine::input_source::kScript);
    input.setAxis(Action::Throttle, 0.f, engine::input_source::kScript);
    // Held still in the bay: the brake would reverse a stopped car.
    input.setAxis(Action::Brake, 0.f, engine::input_source::kScript);
    // Left pressed on return, after a timeout too, so the car stays put while a test waits for the
    // bay to complete.
    input.press(Action::Handbrake, engine::input_source::kScript);
    return arrived;
  }

  // Reads the save file from the test's own data folder. If the file was never written the result
  // is an empty string, so a search in it fails as an ordinary expectation.
  std::string saveFile() const {
    std::ifstream f(folders.data() / "SavedGame.json");
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }

  // Members are built in this order and destroyed in reverse: the folders and the log capture are
  // in place before the world exists and outlast it, and the runner is built on a finished world.
  testing_support::AppFolders folders;
  engine::ScopedCapture log;
  engine::World world;
  engine::HeadlessRunner runner{world};
  Tallo_GameController* controller = nullptr;
  engine::CarController* car = nullptr;
};

TEST_F(GameplayScene, PickUpRideDropOffAndTheProgressIsSaved) {
  GameManager& session = GameManager::Instance();
  // Objectives counts what is left, so it falls from 2 to 1 when the pick-up bay completes.
  ASSERT_EQ(session.Objectives, 2);
  EXPECT_EQ(controller->Game_Elements.InstructionText->text,
            "Pick up the passenger waiting at the bay ahead");
  auto* passenger = world.find("Passenger")->getComponent<PassengerController>();

  ASSERT_TRUE(driveTo({0.f, 0.f, 40.f}, 40.0));
  ASSERT_TRUE(runUntil([&] { return session.Objectives == 1; }, 7.0)) << "the pick-up bay did not complete";
  EXPECT_TRUE(car->isKinematic());  // frozen while the passenger gets in
  EXPECT_EQ(controller->Game_Elements.InstructionText->text, "Drop the passenger at the next bay");
  // The passenger's component switching itself off marks the end of boarding; by then the car must
  // be free to move again.
  ASSERT_TRUE(runUntil([&] { return !passenger->enabled(); }, 25.0)) << "the passenger did not board";
  EXPECT_FALSE(car->isKinematic());
  EXPECT_EQ(passenger->transform().parent()->gameObject().name(), "SitPoint");
  EXPECT_FALSE(log->contains("Passenger could not walk"));  // it walked to the door

  ASSERT_TRUE(driveTo({0.f, 0.f, 80.f}, 40.0));
  ASSERT_TRUE(runUntil([&] { return controller->BillCaluclationPanel->activeSelf(); }, 7.0));
  EXPECT_EQ(controller->TotalBill->text, "50 $");
  ASSERT_TRUE(engine::ui::HandlerRegistry::invoke(world, "Tallo_GameController.OKBill"));
  EXPECT_EQ(passenger->transform().parent(), nullptr);  // out of the car
  runner.runSeconds(1.05);
  EXPECT_TRUE(controller->BillCaluclationPanel->getComponent<engine::Animator>()->getBool("BillOpen"));

  ASSERT_TRUE(runUntil([&] { return controller->Game_Elements.FinalComplete->activeSelf(); }, 5.0));
  EXPECT_EQ(SaveData::Instance->Level, 2);
  EXPECT_EQ(SaveData::Instance->Coins, 150);
  const std::string saved = saveFile();
  EXPECT_NE(saved.find("\"Level\": 2"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"Coins\": 150"), std::string::npos) << saved;
  // The completed panel comes up while time still runs; game time is expected to be stopped about
  // two seconds later.
  runner.runSeconds(2.1);
  EXPECT_EQ(engine::Time::timeScale(), 0.f);
}

TEST_F(GameplayScene, RunningThePassengerOverLosesTheLevelThreeSecondsLater) {
  GameManager& session = GameManager::Instance();
  GameObject* waiting = world.find("Passenger");
  auto* passenger = waiting->getComponent<PassengerController>();
  // The drive aims at the passenger and ends on the frame the component is seen disabled, which
  // here means the hit. Arrival is not required, so the car may still be moving.
  ASSERT_TRUE(driveTo(waiting->transform().position(), 20.0, [&] { return !passenger->enabled(); }));
  // Taken as soon as the hit is seen, so the 0.05 s tolerance below has to cover just a few
  // frames. The 4 s limit leaves room for the 3 s delay to be measured rather than cut off.
  const double hit = engine::Time::time();
  ASSERT_TRUE(runUntil([&] { return session.GameStatus.has_value(); }, 4.0));
  EXPECT_NEAR(engine::Time::time() - hit, 3.0, 0.05);
  EXPECT_EQ(session.GameStatus, "Loose");
  ASSERT_TRUE(runUntil([&] { return controller->Game_Elements.LevelFailed->activeSelf(); }, 3.0));
  EXPECT_TRUE(log->contains("gameplay_1_failed=====gameplay_1_failed======1"));
}

// Level 1 of `xml` built with the taxi and run for its first two frames.
static Tallo_GameController& buildTutorial(engine::World& world, engine::HeadlessRunner& runner,
                                           const char* xml) {
  std::string error;
  content::GameplayContent scene;
  std::optional<content::LevelFile> levels = content::parseLevelFile(xml, "tutorial.xml", error);
  // Not an ASSERT, because GoogleTest's fatal assertions need a function returning void and this
  // one returns the controller.
  EXPECT_TRUE(levels) << error;
  if (levels) scene.levels = *levels;
  scene.cars.push_back(*engine::loadCarDefinition((kContent / "vehicles" / "taxi.json").string(), &error));
  GameManager::Instance().CurrentLevel = 1;
  Tallo_GameController& c = content::buildGameplayScene(world, scene);
  runner.runFrames(2);
  return c;
}

// A tutorial level: the first step is done by driving to a point, the second
// by changing the camera; 3 s after the last the objective is complete.
TEST(GameplayTutorial, StepsFinishedByAPointAndAnActionCompleteTheObjective) {
  testing_support::AppFolders folders;
  engine::ScopedCapture log;
  engine::World world;
  engine::HeadlessRunner runner(world);
  const char* xml = R"(<levels playable="1">
    <level number="1">
      <spawn x="0" z="0"/>
      <passenger x="20" z="0"/>
      <objective instruction="Learn to drive">
        <step text="Drive to the marker" x="0" z="30" radius="4"/>
        <step text="Change the camera" action="NextCamera"/>
      </objective>
    </level>
  </levels>)";
  Tallo_GameController& c = buildTutorial(world, runner, xml);
  GameObject* first = world.find("Step 1");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->activeInHierarchy());  // the first step's panel

  // Placed at the marker's centre instead of driven, as this test is about the order of steps and
  // not about driving.
  c.PlayerMain->getComponent<engine::CarController>()->placeAt({0.f, 0.f, 30.f}, engine::identityRotation());
  runner.runSeconds(0.2);
  EXPECT_FALSE(first->activeInHierarchy());
  // The next step does not follow at once: its panel is checked after a further 3 s.
  runner.runSeconds(3.0);
  EXPECT_TRUE(world.find("Step 2")->activeInHierarchy());
  world.system<engine::InputActions>().press(Action::NextCamera, engine::input_source::kScript);
  runner.runSeconds(0.1);
  // The action finishes the last step, but the objective is still open 0.1 s later and closes
  // after the 3 s pause.
  EXPECT_EQ(GameManager::Instance().Objectives, 1);
  runner.runSeconds(3.0);
  EXPECT_EQ(GameManager::Instance().Objectives, 0);
  EXPECT_TRUE(c.BillCaluclationPanel->activeSelf());
}

// A car already standing in the next step's marker as that step comes up
// finishes it without driving out and back in.
TEST(GameplayTutorial, AStepWhoseMarkerTheCarStandsInIsFinishedWhenItComesUp) {
  testing_support::AppFolders folders;
  engine::ScopedCapture log;
  engine::World world;
  engine::HeadlessRunner runner(world);
  // The two markers overlap: a car at z 30 is 1 m from the second centre at z 31, well inside its
  // 4 m radius. The third step needs an action that is never pressed, so the tutorial comes to
  // rest there.
  const char* xml = R"(<levels playable="1">
    <level number="1">
      <spawn x="0" z="0"/>
      <passenger x="20" z="0"/>
      <objective instruction="Learn to drive">
        <step text="Drive to the marker" x="0" z="30" radius="4"/>
        <step text="Stay there" x="0" z="31" radius="4"/>
        <step text="Change the camera" action="NextCamera"/>
      </objective>
    </level>
  </levels>)";
  Tallo_GameController& c = buildTutorial(world, runner, xml);
  const GameTutorial* tutorial = world.findObjectOfType<GameTutorial>();
  ASSERT_NE(tutorial, nullptr);
  c.PlayerMain->getComponent<engine::CarController>()->placeAt({0.f, 0.f, 30.f}, engine::identityRotation());
  runner.runSeconds(0.2);
  EXPECT_EQ(tutorial->x, 2);
  // Long enough for two 3 s pauses: one before the second step comes up, which the standing car
  // finishes, and one before the third. Instruction counts from 0, so index 2 is the third step's
  // panel.
  runner.runSeconds(6.0);
  EXPECT_EQ(tutorial->x, 3) << "the second step is finished where the first left the car";
  EXPECT_TRUE(tutorial->Instruction[2]->activeSelf());
}

// Without its interface file the level still runs: the fault is named and
// the win goes through without panels to show.
TEST(GameplayInterface, AMissingLayoutIsReportedAndTheLevelStillRuns) {
  testing_support::AppFolders folders;
  engine::ScopedCapture log;
  engine::World world;
  engine::HeadlessRunner runner(world);
  std::string error;
  std::optional<content::GameplayContent> scene = content::loadGameplayContent(
      kContent / "gameplay" / "demo_level.xml", {kContent / "vehicles" / "taxi.json"}, error);
  ASSERT_TRUE(scene) << error;
  // Changed after loading and before building, so the content itself loads normally and the absent
  // file is met while the scene is built. Nothing has been written at this path in the test's
  // folder.
  scene->interfaceLayout = folders.root() / "missing.json";
  GameManager::Instance().CurrentLevel = 1;
  Tallo_GameController& c = content::buildGameplayScene(world, *scene);
  runner.runFrames(2);
  EXPECT_TRUE(log->contains("missing.json"));
  // The demo level has two objectives, so two calls finish it without any driving. The bill is
  // then confirmed by a direct call, as there is no panel to press a button on.
  GameManager::Instance().TaskComplete();
  GameManager::Instance().TaskComplete();
  c.OKBill();
  runner.runSeconds(4.0);
  EXPECT_EQ(SaveData::Instance->Level, 2);
}

// Runs the same fixture in free mode. The flag has to be set before the base SetUp, which picks
// level 0 from it and then builds the scene.
class FreeDrive : public GameplayScene {
 protected:
  void SetUp() override {
    FreeModeFlag::isFreeMode = true;
    GameplayScene::SetUp();
  }
};

TEST_F(FreeDrive, NoTimerNoObjectivesAndARunOverEndsTheDrive) {
  EXPECT_FALSE(controller->Timer->activeSelf());
  EXPECT_FALSE(controller->InstructionBar->activeSelf());
  EXPECT_FALSE(world.find("Bay 1"));  // no bay can be completed
  GameObject* waiting = world.find("Passenger");
  auto* passenger = waiting->getComponent<PassengerController>();
  ASSERT_TRUE(driveTo(waiting->transform().position(), 20.0, [&] { return !passenger->enabled(); }));
  // One wait covers both the delay after the hit and the panel's appearance, which the mission
  // test above times separately.
  ASSERT_TRUE(runUntil([&] { return controller->Game_Elements.LevelFailed->activeSelf(); }, 6.0));
  EXPECT_TRUE(log->contains("gameplay_0_failed=====gameplay_0_failed======0"));
  // Ending a free drive leaves the saved level at 1, whereas winning the demo level moves it to 2.
  EXPECT_EQ(SaveData::Instance->Level, 1);
}

}  // namespace
