/*
 * Plays a passenger's boarding, ride release and getting off in a simulated scene and checks what
 * has changed at set times. The fixture places ground, car, camera, music and passenger, builds
 * the navigation mesh and lets 1.1 s pass, so a test body starts with the passenger ready but not
 * yet sent. The tests call Walk, GetOff or the collision callback and advance frames with run or
 * runUntil. Results are read from animator integers, enabled flags, the car's kinematic flag, the
 * music volume and the captured log. Waits after boarding count from the moment isSit turns true.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "game/missions/look_at.h"
#include "game/missions/passenger_controller.h"
#include "game/missions/passenger_death.h"
#include "mission_scene.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/engine.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/nav/nav_mesh_geometry.h"
#include "platform/nav/navigation_system.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/vehicle/chase_camera.h"

namespace {

using engine::GameObject;
using engine::Vec3;

// Flat walkable ground, a car at the origin with its door, seat and look
// points, and the passenger waiting 8 m to the car's right.
class Boarding : public MissionScene {
 protected:
  void SetUp() override {
    MissionScene::SetUp();

    GameObject* ground = world.createObject("Ground");
    ground->transform().setPosition({0.f, -0.5f, 0.f});
    ground->addComponent<engine::BoxCollider>()->size = Vec3(60.f, 1.f, 60.f);
    // Same size as the collider. A centre at y -0.5 and a height of 1 put the top at y 0, the
    // level on which car and passenger are placed.
    ground->addComponent<engine::NavMeshGeometry>()->setBox(Vec3(0.f), Vec3(60.f, 1.f, 60.f));

    car = child("Car", world.createObject("Player"), Vec3(0.f));
    // The tag sits on the child that carries the Rigidbody, not on its parent, the object named
    // Player.
    car->setTag("Player");
    car->addComponent<engine::Rigidbody>()->useGravity =
        false;  // no body box: it would fall through the ground
    // These offsets are local to the car, so they follow when a test moves it. Going outwards
    // along x come the seat at 0.4, the door at 1.0 and the entry point at 1.6.
    entry = child("EnterR", car, {1.6f, 0.f, 0.f});
    seat = child("SitPoint", car, {0.4f, 0.6f, 0.f});
    child("ScreenLook", car, {0.f, 1.f, 2.f});
    door = child("DoorR", car, {1.f, 0.5f, 0.f})->addComponent<engine::Animator>();
    door->setRuntimeAnimatorController(engine::AnimatorController::load("Gameplay/Animators/Door"));

    camera = world.createObject("VEHCamera");
    chase = camera->addComponent<engine::ChaseCamera>();
    child("CamPosition", world.createObject("Level"), {5.f, 4.f, -5.f});
    music = world.createObject("GamePlayBG-1")->addComponent<engine::AudioSource>();
    // Differs from the 0.05 expected during boarding, so a test can tell the lowered volume from
    // the restored one.
    music->volume = 0.25f;
    child("GetOff", nullptr, {10.f, 0.f, 0.f});  // the way out passes the door

    GameObject* p = world.createObject("Passenger");
    p->transform().setPosition({8.f, 0.f, 0.f});
    anim = p->addComponent<engine::Animator>();
    anim->setRuntimeAnimatorController(engine::AnimatorController::load("Gameplay/Animators/Passenger"));
    agent = p->addComponent<engine::NavMeshAgent>();
    // From x 8 to the entry point at x 1.6 is 6.4 m, about 4.3 s at this speed and well inside the
    // 10 s limits below.
    agent->setSpeed(1.5f);
    box = p->addComponent<engine::BoxCollider>();
    death = p->addComponent<PassengerDeath>();
    look = p->addComponent<LookAt>();
    passenger = p->addComponent<PassengerController>();
    // The mesh is built once the ground is in place and before the first frames run. A failed
    // assertion in SetUp keeps the test body from running.
    ASSERT_TRUE(world.system<engine::NavigationSystem>().build());
    run(1.1);  // the passenger looks the car up a second after its start
  }

  // With a parent, `at` is relative to it, because the parent is set before the local position.
  // Without one, `at` is a world position.
  GameObject* child(const std::string& name, GameObject* parent, const Vec3& at) {
    GameObject* g = world.createObject(name);
    if (parent) g->transform().setParent(&parent->transform(), false);
    g->transform().setLocalPosition(at);
    return g;
  }
  // Runs frame by frame until `done` holds; false after `limit` seconds.
  bool runUntil(const std::function<bool()>& done, double limit) {
    // The condition is tested before each frame, so one that already holds runs no frame at all.
    // The predicate may also record values, as the step measurements below do.
    for (double t = 0; t < limit; t += runner.frameTime()) {
      if (done()) return true;
      runner.runFrames(1);
    }
    // The last frame has not been tested yet when the loop ends.
    return done();
  }
  // Forces do not move a kinematic body, so this flag shows that the car is being held.
  bool frozen() const { return car->getComponent<engine::Rigidbody>()->isKinematic; }
  int state() const { return anim->getInteger("PassengerState"); }
  int doorState() const { return door->getInteger("OpenDoor"); }

  GameObject *car = nullptr, *entry = nullptr, *seat = nullptr, *camera = nullptr;
  engine::Animator *door = nullptr, *anim = nullptr;
  engine::ChaseCamera* chase = nullptr;
  engine::AudioSource* music = nullptr;
  engine::NavMeshAgent* agent = nullptr;
  engine::BoxCollider* box = nullptr;
  PassengerDeath* death = nullptr;
  LookAt* look = nullptr;
  PassengerController* passenger = nullptr;
};

// Follows one boarding from start to end. Checks on both sides of a moment pin it down: the door
// opens between 0.6 s and 0.8 s, and the car is released between 3.85 s and 4.05 s.
TEST_F(Boarding, FromWalkToStopScriptsTheCarIsFrozenAndTheCameraFixed) {
  passenger->Walk();
  EXPECT_EQ(state(), 1);
  EXPECT_FALSE(box->enabled());
  EXPECT_FALSE(death->enabled());
  EXPECT_TRUE(frozen());
  EXPECT_FALSE(chase->enabled());
  // The camera must stand exactly at CamPosition.
  EXPECT_EQ(camera->transform().position(), Vec3(5.f, 4.f, -5.f));
  EXPECT_FLOAT_EQ(music->volume, 0.05f);

  ASSERT_TRUE(runUntil([&] { return passenger->isSit; }, 10.0));
  EXPECT_EQ(state(), 2);
  EXPECT_EQ(passenger->target.get(), seat);
  run(0.6);
  EXPECT_EQ(doorState(), 0);
  run(0.2);  // +0.8 s
  EXPECT_EQ(doorState(), 1);
  EXPECT_FALSE(passenger->Sitting);
  run(1.0);  // +1.8 s: turned to the car and sliding in
  EXPECT_TRUE(passenger->Sitting);
  EXPECT_FALSE(agent->enabled());
  EXPECT_EQ(look->target->name(), "ScreenLook");
  // The waits so far are 0.6, 0.2, 1.0 and 1.25 s, which make 3.05 s.
  run(1.25);  // +3.05 s
  EXPECT_EQ(doorState(), 2);
  // As a child of the seat, the passenger moves along with the car from here on.
  EXPECT_EQ(passenger->transform().parent(), &seat->transform());
  run(0.8);  // +3.85 s
  EXPECT_TRUE(frozen());
  EXPECT_FALSE(chase->enabled());
  run(0.2);  // +4.05 s
  EXPECT_EQ(doorState(), 0);
  EXPECT_FALSE(frozen());
  EXPECT_TRUE(chase->enabled());
  EXPECT_FLOAT_EQ(music->volume, 0.25f);
  EXPECT_FALSE(passenger->Sitting);
  // The controller switches itself off when boarding ends, so tests that go on to GetOff enable it
  // again first.
  EXPECT_FALSE(passenger->enabled());
  EXPECT_FALSE(look->enabled());
}

TEST_F(Boarding, NothingHappensUntilThePassengerIsSentEvenBesideTheDoor) {
  // Standing on the entry point itself rules out that nearness alone starts the boarding.
  passenger->transform().setPosition(entry->transform().position());
  run(3.0);
  EXPECT_FALSE(passenger->isSit);
  EXPECT_EQ(state(), 0);
}

// The entry point on the car's roof: no walk can reach it.
TEST_F(Boarding, AnEntryPointOutOfReachStillLetsThePassengerBoard) {
  entry->transform().setLocalPosition({1.6f, 3.f, 0.f});
  passenger->Walk();
  ASSERT_TRUE(runUntil([&] { return passenger->isSit; }, 10.0));
  // Just past the 4.05 s by which a normal boarding has released the car.
  run(4.1);
  EXPECT_FALSE(frozen());
  EXPECT_TRUE(chase->enabled());
}

// The door a step beyond the walkable mesh's edge, as at a kerb: the
// passenger walks the last metre and a half instead of jumping there, and
// back onto the mesh when it gets out.
TEST_F(Boarding, ADoorJustOffTheMeshIsReachedOnFoot) {
  car->transform().setPosition({29.5f, 0.f, 0.f});  // the door 1.1 m past the ground's edge
  passenger->Walk();
  float longestStep = 0.f;
  Vec3 last = passenger->transform().position();
  // The limit ends one second before the boarding timeout, so arriving in time means the passenger
  // walked and was not moved on by the timeout.
  ASSERT_TRUE(runUntil(
      [&] {
        const Vec3 now = passenger->transform().position();
        longestStep = std::max(longestStep, engine::distance(now, last));
        last = now;
        return passenger->isSit;
      },
      passenger->BoardingTimeout - 1.0));
  // Allows 1.5 times the agent's 1.5 m/s over one frame, plus 1 mm. With frames of 0.02 s, for
  // instance, that is 0.046 m, so a jump over the last 1.1 m would stand out.
  EXPECT_LT(longestStep, 1.5f * 1.5f * static_cast<float>(runner.frameTime()) + 1e-3f);
  EXPECT_FALSE(log->contains("Passenger could not walk"));
  EXPECT_EQ(state(), 2);

  run(4.1);  // seated and the car released; at the drop-off it gets out the same way
  passenger->setEnabled(true);
  passenger->GetOff();
  longestStep = 0.f;
  // Taken after GetOff, so the move from the seat to the door does not count as a step.
  last = passenger->transform().position();
  EXPECT_LT(engine::distance(last, entry->transform().position()), 1e-3f) << "out through the door";
  // The predicate never holds, so all 20 s run and each frame is measured. From x 31.1 to x 10 is
  // 21.1 m, about 14 s at 1.5 m/s.
  runUntil(
      [&] {
        const Vec3 now = passenger->transform().position();
        longestStep = std::max(longestStep, engine::distance(now, last));
        last = now;
        return false;
      },
      20.0);
  EXPECT_LT(longestStep, 1.5f * 1.5f * static_cast<float>(runner.frameTime()) + 1e-3f);
  EXPECT_LT(engine::distance(passenger->transform().position(), Vec3(10.f, 0.f, 0.f)), 0.6f);
  EXPECT_FALSE(log->contains("not close enough to the navigation mesh"));
}

TEST_F(Boarding, AWalkThatNeverArrivesIsCutShortAtTheTimeout) {
  agent->setSpeed(0.01f);  // 8 m at 1 cm/s
  passenger->Walk();
  // The two waits end one second before the timeout and half a second after it, so the cut must
  // fall between them.
  run(passenger->BoardingTimeout - 1.0);
  EXPECT_FALSE(passenger->isSit);
  EXPECT_TRUE(frozen());
  run(1.5);
  EXPECT_TRUE(passenger->isSit);
  run(4.1);
  EXPECT_FALSE(frozen());
}

TEST_F(Boarding, AfterGetOffThePassengerWalksAwayAndDoesNotBoardAgain) {
  passenger->Walk();
  ASSERT_TRUE(runUntil([&] { return passenger->isSit; }, 10.0));
  run(4.1);
  passenger->setEnabled(true);
  passenger->GetOff();
  EXPECT_EQ(passenger->transform().parent(), nullptr);
  EXPECT_TRUE(agent->enabled());
  EXPECT_EQ(state(), 1);
  EXPECT_EQ(passenger->target->name(), "GetOff");
  // The 8.4 m from the door to GetOff take about 5.6 s. The remaining time would reveal a second
  // boarding.
  run(15.0);
  EXPECT_EQ(state(), 1);
  EXPECT_FALSE(frozen());
  EXPECT_LT(engine::distance(passenger->transform().position(), Vec3(10.f, 0.f, 0.f)), 0.6f);
  EXPECT_EQ(log->countText("UpdatePassenger"), 1u);  // sat down once, on the way in
}

TEST_F(Boarding, RunningThePassengerOverLosesTheLevelThreeSecondsLater) {
  GameObject* other = world.createObject("Cone");
  engine::Collision notTheCar;
  notTheCar.gameObject = other;
  // Contacts are handed to the callback directly, with just the other object filled in. The cone
  // lacks the Player tag that the car carries.
  death->onCollisionEnter(notTheCar);
  engine::Collision hit;
  hit.gameObject = car;
  death->onCollisionEnter(hit);
  EXPECT_FALSE(passenger->enabled());
  // Checks at 2.9 s and 3.1 s enclose the three seconds.
  run(2.9);
  EXPECT_TRUE(level->checks.empty());
  run(0.2);
  ASSERT_EQ(level->checks.size(), 1u);
  EXPECT_EQ(level->checks[0].reasonIndex, 0);
  EXPECT_EQ(GameManager::Instance().GameStatus, "Loose");
}

}  // namespace
