// The follower on a kinematic car model: corners taken in lane, stops on the
// point, and backs up a straight line into a bay.
#include "content/autoplay/path_follower.h"

#include <gtest/gtest.h>

#include <cmath>

#include "content/autoplay/road_graph.h"

using content::CarGeometry;
using content::CarPose;
using content::PathFollower;
using engine::Vec2;

namespace {

// A bicycle model with a steering rate limit and a brake that reverses at a stand.
struct ModelCar {
  Vec2 position{0.f};
  float yaw = 0.f;  // radians; 0 faces +z
  float speed = 0.f;
  float wheel = 0.f;
  CarGeometry geo;

  CarPose pose() const { return {position, forward(), speed}; }
  Vec2 forward() const { return {std::sin(yaw), std::cos(yaw)}; }
  void step(const content::DriveCommand& c, float dt) {
    const float maxWheel = glm::radians(geo.maxSteerDeg);
    const float want = c.steer * maxWheel;
    wheel += std::clamp(want - wheel, -2.f * dt, 2.f * dt);
    float a = c.accel * geo.maxAccel;
    if (c.handbrake) a = -speed * 6.f;
    speed += a * dt;
    speed *= (1.f - 0.02f * dt);
    // Positive wheel angle steers right: yaw towards +x from +z.
    yaw += speed / geo.wheelbase * std::tan(wheel) * dt;
    position += forward() * speed * dt;
  }
};

struct Drive {
  float maxOffTrack = 0.f;
  float seconds = 0.f;
  bool arrived = false;
};

Drive run(ModelCar& car, PathFollower& f, float limitSeconds) {
  Drive d;
  const float dt = 1.f / 60.f;
  for (int i = 0; i < static_cast<int>(limitSeconds / dt) && !f.arrived(); ++i) {
    car.step(f.update(car.pose(), car.geo), dt);
    if (d.seconds > 2.f) d.maxOffTrack = std::max(d.maxOffTrack, std::abs(f.crossTrack()));
    d.seconds += dt;
  }
  d.arrived = f.arrived();
  return d;
}

}  // namespace

TEST(PathFollowerTest, TakesARightAngleInLaneAndStopsOnTheEnd) {
  const auto g = content::RoadGraph::fromStreets({{{0, -100}, {0, 100}}, {{-100, 60}, {100, 60}}}, 8.f);
  const auto lane = g.toLane(g.route({0, 0}, {0, 1}, {40, 60}));
  ModelCar car;
  car.position = {2.f, 0.f};
  PathFollower f;
  f.setPath(lane, false, 11.f);
  const Drive d = run(car, f, 60.f);
  ASSERT_TRUE(d.arrived);
  EXPECT_LT(glm::length(car.position - lane.back()), 0.8f);
  EXPECT_LT(d.maxOffTrack, 2.f);      // never out of its 4 m lane
  EXPECT_GT(car.forward().x, 0.97f);  // lined up with the street
  EXPECT_LT(d.seconds, 20.f);
}

TEST(PathFollowerTest, BacksAlongALineIntoABay) {
  ModelCar car;
  car.position = {0.5f, 0.f};  // a little off the line, nose north
  PathFollower f;
  f.setPath({{0.f, 0.f}, {0.f, -8.f}}, true, 2.f);
  const Drive d = run(car, f, 30.f);
  ASSERT_TRUE(d.arrived);
  EXPECT_LT(glm::length(car.position - Vec2{0.f, -8.f}), 0.5f);
  EXPECT_GT(car.forward().y, 0.98f);  // still nose north: it backed in
  EXPECT_LT(car.speed, 0.3f);
}

TEST(PathFollowerTest, APathThatBendsBackIsDrivenNotFinishedAtOnce) {
  // Up, across and back down: the end lies level with the start, behind the car's end line.
  ModelCar car;
  PathFollower f;
  f.setPath({{0, 0}, {0, 40}, {12, 40}, {12, 0}}, false, 8.f);
  const Drive d = run(car, f, 60.f);
  ASSERT_TRUE(d.arrived);
  EXPECT_GT(d.seconds, 10.f);
  EXPECT_LT(glm::length(car.position - Vec2{12.f, 0.f}), 0.8f);
  EXPECT_LT(car.forward().y, -0.95f);  // heading back south
}

TEST(PathFollowerTest, ProfileBrakesBeforeCornersAndTheEnd) {
  PathFollower f;
  CarGeometry geo;
  f.setPath({{0, 0}, {0, 100}, {100, 100}}, false, 12.f);
  EXPECT_NEAR(f.allowedSpeed(0.f, geo), 12.f, 1e-3f);  // far from the corner: cruise
  EXPECT_LT(f.allowedSpeed(99.f, geo), 5.f);           // at the corner: slow
  EXPECT_LT(f.allowedSpeed(199.5f, geo), 2.f);         // at the end: nearly stopped
}

// An automatic selects reverse when the brake is held at a stand (and drive on the
// throttle), so the pedals must never push against the path near a stand.
TEST(PathFollowerTest, NearAStandNoPedalWorksAgainstThePath) {
  struct Case {
    const char* what;
    bool reverse;
    float speed;  // m/s along the car's nose
    bool pushAlongPath;
  };
  for (const Case c : {Case{"rolling back on a forward path", false, -0.5f, true},
                       Case{"rolling forward on a reverse path", true, 0.5f, true},
                       Case{"stopping for something ahead, forwards", false, 0.4f, false},
                       Case{"stopping for something behind, backwards", true, -0.4f, false}}) {
    SCOPED_TRACE(c.what);
    PathFollower f;
    // Forwards the car faces +z and drives on; backwards it faces +z and backs towards -z.
    f.setPath({{0.f, 0.f}, {0.f, c.reverse ? -30.f : 30.f}}, c.reverse, 5.f);
    if (!c.pushAlongPath) f.limitSpeed(0.f);
    const auto cmd = f.update(CarPose{{0.f, 0.f}, {0.f, 1.f}, c.speed}, CarGeometry{});
    const float along = c.reverse ? -cmd.accel : cmd.accel;  // push in the path's direction
    if (c.pushAlongPath) {
      EXPECT_GT(along, 0.f);
    } else {
      EXPECT_GE(along, 0.f);  // never the pedal against the path
      EXPECT_TRUE(cmd.handbrake);
    }
  }
}
