// What the player sees of the gameplay scene's places and car: each bay's
// paint shows where the nose goes and which end to come in by, the current
// finish point glows, and the car's right-hand door follows its animator.
#include <gtest/gtest.h>

#include <filesystem>

#include "content/gameplay/gameplay_scene.h"
#include "game/session/game_manager.h"
#include "game/session/tallo_game_controller.h"
#include "platform/animation/animator.h"
#include "platform/engine.h"
#include "platform/graphics/car_model.h"
#include "platform/graphics/road_marking.h"
#include "platform/support/temp_folder.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_visual.h"

namespace {

using engine::GameObject;
using engine::Vec3;

const std::filesystem::path kContent = TAXI_CONTENT_DIR;

// The demo level with its drop-off bay backed into, turned to face east.
constexpr const char* kLevel = R"(<levels playable="1">
  <level number="1" minutes="3" seconds="0">
    <spawn x="0" z="0" heading="0"/>
    <passenger x="5" z="40" heading="-90"/>
    <getoff x="8" z="80"/>
    <reward coins="100"/>
    <objective instruction="Pick up">
      <bay role="pickup" x="0" z="40" heading="0"/>
    </objective>
    <objective instruction="Drop off">
      <bay role="dropoff" x="0" z="80" heading="90" entry="tail"/>
    </objective>
  </level>
</levels>)";

class GameplayLooks : public ::testing::Test {
 protected:
  void SetUp() override {
    GameManager::Instance().CurrentLevel = 1;
    testing_support::writeText((folder / "level.xml").string(), kLevel);
    world.scenes().setBuildList(
        {content::gameplaySceneEntry(folder / "level.xml", {kContent / "vehicles" / "taxi.json"})});
    world.scenes().loadNow(0);
    runner.runFrames(1);
    controller = world.findWithTag("GameController")->getComponent<Tallo_GameController>();
    car = controller->PlayerMain->getComponent<engine::CarController>();
    ASSERT_NE(car, nullptr);
  }

  GameObject* bay(int i) {
    engine::Transform* t = world.find("Level 1")->transform().find("Bay " + std::to_string(i));
    return t ? &t->gameObject() : nullptr;
  }

  // How far along the bay (towards the nose's end) a painted part's middle lies.
  static float along(GameObject& bay, const char* part) {
    const engine::BoundingBox b =
        bay.transform().find(part)->gameObject().getComponent<engine::MeshRenderer>()->worldBounds();
    return glm::dot((b.min + b.max) * 0.5f - bay.transform().position(), bay.transform().forward());
  }

  testing_support::AppFolders appFolders;
  testing_support::TempFolder folder;
  engine::ScopedCapture log;
  engine::World world;
  engine::HeadlessRunner runner{world};
  Tallo_GameController* controller = nullptr;
  engine::CarController* car = nullptr;
};

TEST_F(GameplayLooks, BaysShowTheirHalvesAndEntryAndOnlyTheCurrentOneGlows) {
  ASSERT_TRUE(bay(1) && bay(2));
  // The nose's half is hatched; the arrows lie at the entry: behind it nose first, on it backing in.
  struct Case {
    int bay;
    float arrowsSide;  // sign of where the arrows lie along the bay
  };
  for (const Case& c : {Case{1, -1.f}, Case{2, 1.f}}) {
    SCOPED_TRACE("Bay " + std::to_string(c.bay));
    GameObject& b = *bay(c.bay);
    for (const char* part : {"Bay lines", "Bay front half", "Bay arrows", "Finish marker"})
      EXPECT_TRUE(b.transform().find(part)) << part;
    EXPECT_GT(along(b, "Bay front half"), 0.5f);
    EXPECT_GT(along(b, "Bay arrows") * c.arrowsSide, 0.5f);
  }
  // The first objective is current: its bay (and so its marker) shows, the next waits.
  EXPECT_TRUE(bay(1)->transform().find("Finish marker")->gameObject().activeInHierarchy());
  EXPECT_FALSE(bay(2)->transform().find("Finish marker")->gameObject().activeInHierarchy());
  EXPECT_TRUE(bay(1)->transform().find("Finish marker/Marker ring")) << "the marker built no glow";
}

TEST_F(GameplayLooks, TheCarsDoorOpensWhileOpenDoorIsOneAndClosesAtTwo) {
  auto* door = car->transform().find("DoorR")->gameObject().getComponent<engine::Animator>();
  engine::CarModel* look = car->gameObject().getComponent<engine::CarVisual>()->model();
  ASSERT_TRUE(door && look);
  EXPECT_EQ(look->doorOpen(), 0.f);
  door->setInteger("OpenDoor", 1);
  runner.runSeconds(0.35);
  EXPECT_GT(look->doorOpen(), 0.2f);
  EXPECT_LT(look->doorOpen(), 0.8f);  // swinging, not snapped open
  runner.runSeconds(0.5);
  EXPECT_EQ(look->doorOpen(), 1.f);
  door->setInteger("OpenDoor", 2);
  runner.runSeconds(0.9);
  EXPECT_EQ(look->doorOpen(), 0.f);
  door->setInteger("OpenDoor", 0);
  runner.runSeconds(0.5);
  EXPECT_EQ(look->doorOpen(), 0.f);
}

}  // namespace
