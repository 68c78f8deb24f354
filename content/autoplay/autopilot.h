#pragma once
// The self-driving player: drives a car through the city to a bay or a point
// and parks, pressing the same actions a keyboard would (Steer, Throttle,
// Brake, Handbrake through the autopilot's input source).
//
// A component: put it on any scene object, give it the car and the streets,
// then a target. Each physics step it reads the car's pose and writes the
// actions; the car reads them at its own physics-step call, so when the car
// was created first it answers one step (0.02 s) later. Everything it does
// follows from the car's state and the physics queries, so the same world
// gives the same drive.
//
// What it does, in order: turns round in the street when the route starts
// behind it (forward and reverse legs that keep the car's corners off the
// kerbs); follows the route in the right-hand lane, slowing before corners;
// for a nose-first bay drives into it and stops; for a tail-first bay passes
// it, stops, and reverses along an arc into it; then holds on the handbrake.
// On the way it stops for characters and other things in its path (sphere
// casts along the path ahead) and steers round a static item when the lane
// leaves room.
#include <optional>
#include <string>
#include <vector>

#include "content/autoplay/path_follower.h"
#include "content/autoplay/road_graph.h"
#include "content/levels/level_file.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/input/input_actions.h"
#include "platform/physics/physics.h"

namespace engine {
class CarController;
}

namespace content {

class Autopilot : public engine::Component {
 public:
  enum class State {
    Idle,          // no target: lets go of every action
    TurningRound,  // legs forwards and backwards until the car faces its route
    Driving,       // following the route forwards
    Entering,      // leaving the street along the arc into a nose-first bay beside it
    Reversing,     // backing along the arc into a tail-first bay
    Holding,       // at the target, on the handbrake
    Failed,        // no route to the target (see failure())
  };

  void setCar(engine::CarController* car) { car_ = car; }
  void setRoads(RoadGraph roads) { roads_ = std::move(roads); }
  const RoadGraph& roads() const { return roads_; }

  // Parks in the bay the way its entry asks. Replaces any earlier target.
  void parkIn(const BaySpec& bay);
  // Drives to the lane point nearest `point` (x, z) and stops there.
  void driveTo(engine::Vec2 point);
  // Stops where it is and holds.
  void hold();
  // Lets go of every action and forgets the target.
  void clear();

  State state() const { return state_; }
  bool holding() const { return state_ == State::Holding; }
  const std::string& failure() const { return failure_; }
  // Something in the path made it slow down or wait in the last step.
  bool yielding() const { return yielding_; }
  // The path being followed (lane route, the arc into a bay), for debugging and tests.
  const std::vector<engine::Vec2>& path() const { return follower_.path(); }

  float cruiseSpeed = 11.f;  // m/s on a straight street
  int source = engine::input_source::kAutopilot;

  void fixedUpdate() override;
  void onDisable() override;

 private:
  enum class Goal { None, Point, Bay };
  struct Pose {
    engine::Vec2 centre{0.f};  // ground point under the car's middle
    engine::Vec2 forward{0.f, 1.f};
    float speed = 0.f;  // m/s along forward
  };
  struct TurnRound {
    engine::Vec2 want{0.f, 1.f};  // heading to end with
    float turnSign = 1.f;         // +1 turns right (clockwise seen from above), -1 left
    bool forwards = true;         // the leg under way
    bool settling = false;        // stopping before the next leg
    float legStart = 0.f;         // along the car's heading, where this leg began
  };

  Pose readPose() const;
  engine::Vec2 streetDirection(const RoadGraph::RoadPoint& p) const;
  CarGeometry geometry(const Pose& pose) const;
  void plan(const Pose& pose);
  bool planRoute(const Pose& pose, engine::Vec2 to, std::optional<engine::Vec2> arrival,
                 std::vector<engine::Vec2>& lane);
  void beginTurnRound(const Pose& pose, engine::Vec2 want);
  DriveCommand stepTurnRound(const Pose& pose);
  static DriveCommand stopping(const Pose& pose);
  void beginReverseIntoBay(const Pose& pose);
  void pullOutOfBay(const Pose& pose);
  void planNoseIntoSideBay(const Pose& pose, const RoadGraph::RoadPoint& street, engine::Vec2 at);
  void finish();
  void fail(const std::string& why);
  // Metres from the car's leading end to the first thing in its path, ahead up to `reach`.
  float clearance(const Pose& pose, float reach, float offset, bool* character, engine::Vec2* at);
  bool sweepClear(engine::Vec2 from, engine::Vec2 to, float* hitDistance, bool* character);
  void avoidObstacles(const Pose& pose);
  // Solid ground just beyond the car's leading end.
  bool groundAhead(const Pose& pose) const;
  // The car's corners, lifted a little along its motion, all on the carriageway.
  bool cornersOnRoad(const Pose& pose, bool forwards, float ahead, float margin) const;
  void write(const DriveCommand& c);

  engine::Ref<engine::CarController> car_;
  RoadGraph roads_;
  PathFollower follower_;
  State state_ = State::Idle;
  Goal goal_ = Goal::None;
  engine::Vec2 point_{0.f};
  BaySpec bay_;
  bool replan_ = false;
  float enterFrom_ = -1.f;  // along the path, where it leaves the street for a bay beside it
  int turnRounds_ = 0;
  int turnLegs_ = 0;
  int reverseTries_ = 0;    // pull-outs of the bay being backed into
  float stalledFor_ = 0.f;  // s stood still backing into the bay for something in the way
  TurnRound turn_;
  std::string failure_;
  bool yielding_ = false;
  bool obstructed_ = false;  // waiting this step for something in the path, not at a drop
  // A static item being passed: the lateral offset and where along the path it ends.
  float detourOffset_ = 0.f;
  float detourUntil_ = -1.f;
  std::vector<engine::RaycastHit> hits_;
};

}  // namespace content
