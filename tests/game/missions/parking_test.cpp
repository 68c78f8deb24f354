/*
 * Checks how long and which way round a car must stand in a bay before the bay reports an
 * objective as done. The car is a set of tagged marker colliders that the tests place by hand, and
 * the bay and its two halves are triggers that respond to them as time runs. Progress is read from
 * the bay's image, text and timer, completion from the reports the level controller records.
 * Further tests cover leaving, pausing and the passenger.
 */
#include <gtest/gtest.h>

#include "game/missions/front_back_parking_check.h"
#include "game/missions/parking_controller.h"
#include "game/missions/passenger_controller.h"
#include "mission_scene.h"
#include "platform/engine.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/ui/graphic.h"

namespace {

using engine::GameObject;
using engine::Vec3;

// A bay 3 m wide and 6 m long at the origin, its front half towards +z, and
// a 4.4 m car with its six markers that the test moves by hand.
class Parking : public MissionScene {
 protected:
  void SetUp() override {
    // Must come before the base SetUp, which copies it into GameManager. With 2, one completed bay
    // leaves 1.
    objectives = 2;
    MissionScene::SetUp();

    GameObject* bayObject = trigger("Bay", nullptr, {0.f, 1.f, 0.f}, {3.f, 2.f, 6.f});
    bay = bayObject->addComponent<ParkingController>();
    GameObject* progress = world.createObject("Progress");
    image = progress->addComponent<engine::ui::Image>();
    bay->ProgressImage = progress;
    bay->Progresstext = world.createObject("ProgressText")->addComponent<engine::ui::Text>();
    hint = world.createObject("WrongWay");
    hint->setActive(false);
    // The halves are 3 m long and centred 1.5 m either side of the middle, so together they cover
    // the bay from -3 to 3 without overlapping. Both switch the same hint.
    for (const auto& [name, z] : {std::pair{"Front_Parking", 1.5f}, std::pair{"Back_Parking", -1.5f}}) {
      GameObject* half = trigger(name, bayObject, {0.f, 0.f, z}, {3.f, 2.f, 3.f});
      half->addComponent<FrontBackParkingCheck>()->Text = hint;
    }

    car = world.createObject("Car");
    car->setTag("Player");
    auto* body = car->addComponent<engine::Rigidbody>();
    // Neither gravity nor collisions may move the car; it stays exactly where a test puts it.
    body->isKinematic = true;
    body->useGravity = false;
    // FrontCheck and BackCheck sit 1.6 m from the centre, each well inside one half. Turning the
    // car by 180 degrees swaps them, which is how the wrong way round is recognised. The outer
    // markers reach 2.2 m lengthwise and 1 m sideways, so a centred car fits the bay in both
    // directions.
    for (const auto& [tag, at] :
         {std::pair{"RightCollider", Vec3(0.9f, 0.f, 0.f)}, std::pair{"LeftCollider", Vec3(-0.9f, 0.f, 0.f)},
          std::pair{"Front Collider", Vec3(0.f, 0.f, 2.1f)}, std::pair{"BackCollider", Vec3(0.f, 0.f, -2.1f)},
          std::pair{"FrontCheck", Vec3(0.f, 0.f, 1.6f)}, std::pair{"BackCheck", Vec3(0.f, 0.f, -1.6f)}}) {
      GameObject* marker = world.createObject(tag);
      marker->setTag(tag);
      marker->transform().setParent(&car->transform(), false);
      marker->transform().setLocalPosition(at);
      marker->addComponent<engine::BoxCollider>()->size = Vec3(0.2f);
    }
    // Starts 30 m to the side, so no marker touches the bay until a test parks the car.
    away();
  }

  GameObject* trigger(const std::string& name, GameObject* parent, const Vec3& at, const Vec3& size) {
    GameObject* g = world.createObject(name);
    if (parent) g->transform().setParent(&parent->transform(), false);
    g->transform().setLocalPosition(at);
    auto* box = g->addComponent<engine::BoxCollider>();
    box->isTrigger = true;
    box->size = size;
    return g;
  }

  void parkNoseFirst() {
    car->transform().setPositionAndRotation({0.f, 1.f, 0.f}, engine::identityRotation());
  }
  void parkReversed() {
    car->transform().setPositionAndRotation({0.f, 1.f, 0.f}, engine::eulerDegrees(0.f, 180.f, 0.f));
  }
  void away() { car->transform().setPosition({30.f, 1.f, 0.f}); }
  ParkingController* bay = nullptr;
  engine::ui::Image* image = nullptr;
  GameObject* hint = nullptr;
  GameObject* car = nullptr;
};

TEST_F(Parking, FiveSecondsParkedNoseFirstCompleteTheObjectiveInStepsOfTen) {
  run(0.5);
  EXPECT_FALSE(image->gameObject().activeSelf());
  parkNoseFirst();
  // Five seconds in ten steps make half a second a step: 2.6 s shows 50 %, and 4.95 s in all still
  // shows 90 %.
  run(2.6);
  EXPECT_TRUE(image->gameObject().activeSelf());
  EXPECT_EQ(bay->Progresstext->text, "50 %");
  EXPECT_NEAR(image->fillAmount, 0.5f, 0.02f);
  EXPECT_EQ(reports(), 0);
  run(2.35);
  EXPECT_EQ(reports(), 0);
  EXPECT_EQ(bay->Progresstext->text, "90 %");
  // Advances one frame at a time and stops at the report, so the cleared values below are read
  // right at completion, with the car still in the bay.
  for (int frame = 0; frame < 10 && reports() == 0; ++frame) runner.runFrames(1);
  EXPECT_EQ(reports(), 1);
  EXPECT_EQ(GameManager::Instance().Objectives, 1);
  EXPECT_FALSE(image->gameObject().activeSelf());
  EXPECT_EQ(bay->myBlubb, 0);
  EXPECT_EQ(bay->timeRemaining, 0.f);
}

TEST_F(Parking, ParkedTheWrongWayRoundShowsTheHintAndMakesNoProgress) {
  run(0.1);
  parkReversed();
  // Longer than the five seconds a correctly parked car needs, so the missing report is due to the
  // direction.
  run(6.0);
  EXPECT_TRUE(hint->activeSelf());
  EXPECT_FALSE(image->gameObject().activeSelf());
  EXPECT_EQ(bay->timeRemaining, 0.f);
  EXPECT_EQ(reports(), 0);
  away();
  run(0.1);
  EXPECT_FALSE(hint->activeSelf());
}

TEST_F(Parking, LeavingAfterFourSecondsStartsAgainFromZero) {
  run(0.1);
  parkNoseFirst();
  run(4.0);
  // Slightly less than 4 s has been counted, because counting begins only once the car is noticed:
  // seven full steps, not eight.
  EXPECT_EQ(bay->Progresstext->text, "70 %");
  away();
  run(0.5);
  EXPECT_FALSE(image->gameObject().activeSelf());
  parkNoseFirst();
  run(0.3);
  EXPECT_EQ(bay->Progresstext->text, "0 %");
  // 4.9 s after returning there is still no report, and at 5.1 s there is one. Had the earlier
  // four seconds been kept, it would have come after about one.
  run(4.6);
  EXPECT_EQ(reports(), 0);
  run(0.2);
  EXPECT_EQ(reports(), 1);
}

TEST_F(Parking, NoProgressWhileTheGameIsPaused) {
  run(0.1);
  parkNoseFirst();
  run(1.0);
  const float before = bay->timeRemaining;
  engine::Time::setTimeScale(0.f);
  // Ten seconds of frames would complete the bay twice over if the timer ignored the time scale.
  run(10.0);
  EXPECT_EQ(bay->timeRemaining, before);
  EXPECT_EQ(reports(), 0);
  engine::Time::setTimeScale(1.f);
  // With the second before the pause this makes 5.1 s, so the progress made earlier was kept.
  run(4.1);
  EXPECT_EQ(reports(), 1);
}

TEST_F(Parking, APickUpBaySendsThePassengerFirst) {
  auto* passenger = world.createObject("Passenger")->addComponent<PassengerController>();
  bay->isPicking = true;
  run(1.1);  // the bay finds the passenger a second after its start
  EXPECT_EQ(bay->PCObj.get(), passenger);
  parkNoseFirst();
  run(5.1);
  EXPECT_TRUE(passenger->boarding());
  EXPECT_EQ(reports(), 1);
}

TEST_F(Parking, ADropOffBayReportsWithoutTouchingThePassenger) {
  // The passenger is present here as well, so only the isPicking flag, left unset, separates this
  // case from the one above.
  auto* passenger = world.createObject("Passenger")->addComponent<PassengerController>();
  run(1.1);
  parkNoseFirst();
  run(5.1);
  EXPECT_FALSE(passenger->boarding());
  EXPECT_EQ(reports(), 1);
}

}  // namespace
