#include "content/autoplay/autopilot.h"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.h"
#include "platform/core/layers.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/loop/time.h"
#include "platform/physics/rigidbody.h"
#include "platform/vehicle/car_controller.h"

namespace content {

using engine::Action;
using engine::Vec2;
using engine::Vec3;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTurnSpeed = 1.3f;      // m/s on each leg of a turn-round
constexpr float kKerbMargin = 0.3f;     // metres the car's corners keep from a kerb when turning
constexpr float kReverseSpeed = 1.8f;   // m/s backing into a bay
constexpr float kEnterSpeed = 2.f;      // m/s turning off the street into a bay beside it
constexpr float kEnterLookAhead = 3.f;  // metres: a short aim holds the tight arc and settles on the line
constexpr float kApproach = 8.f;        // metres of straight run into a nose-first bay
constexpr float kMinStraight = 3.5f;    // metres of straight run at the end of the arc into a bay
constexpr float kNoseStraight = 5.f;    // the same nose first, where the rear axle steers late
constexpr float kSweepHeight = 0.85f;   // sphere centres above the road: clears kerbs, meets cones
constexpr float kSweepRadius = 0.45f;
constexpr float kSweepSide = 0.5f;  // three spheres side by side cover the car's width
constexpr float kStopGap = 2.f;     // metres left between the car and what it waits for
constexpr float kPlanDecel = 2.f;   // m/s² it plans to slow down with for something ahead
constexpr float kMaxDetour = 1.f;   // metres sideways a static item may be passed by, in lane
constexpr int kMaxLegs = 12;
// Backing into a bay: stood still this long for something in the way, or this
// far off the arc, it pulls forward out of the bay and backs in again, as a
// driver would let a pedestrian by or straighten up.
constexpr float kStallTime = 4.f;     // s
constexpr float kMaxOffArc = 0.9f;    // metres
constexpr float kPullOutBeyond = 3.f; // metres along the street past where the arc began
constexpr int kMaxReverseTries = 6;

Vec2 flat(const Vec3& v) { return {v.x, v.z}; }
float cross2(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

// The crowd's layer is named when the crowd starts, so it is looked up each time.
bool isCharacterLayer(int layer) {
  const int gajos = engine::Layers::nameToLayer("Gajos");
  return gajos >= 0 && layer == gajos;
}

bool partOf(const engine::GameObject* g, const engine::GameObject& root) {
  for (const engine::Transform* t = g ? &g->transform() : nullptr; t; t = t->parent())
    if (&t->gameObject() == &root) return true;
  return false;
}

// Left turns cross the other lane on a wide arc; a sharp corner there would send the car out
// past its new lane. Right turns stay sharp: the kerb is close on the inside.
std::vector<Vec2> roundLeftTurns(const std::vector<Vec2>& path, float radius) {
  if (path.size() < 3) return path;
  std::vector<Vec2> out{path.front()};
  for (std::size_t i = 1; i + 1 < path.size(); ++i) {
    const Vec2 a = path[i - 1], p = path[i], b = path[i + 1];
    const Vec2 din = glm::normalize(p - a), dout = glm::normalize(b - p);
    const float turn = std::acos(std::clamp(glm::dot(din, dout), -1.f, 1.f));
    if (cross2(din, dout) <= 0.f || turn < 0.3f || turn > 2.5f) {
      out.push_back(p);
      continue;
    }
    const float room = 0.5f * std::min(glm::length(p - a), glm::length(b - p));
    const float tangent = std::min(radius * std::tan(turn * 0.5f), room);
    const float r = tangent / std::tan(turn * 0.5f);
    const Vec2 start = p - din * tangent;
    const Vec2 centre = start + Vec2{-din.y, din.x} * r;  // to the left of the way in
    constexpr int kSteps = 8;
    for (int k = 0; k <= kSteps; ++k) {
      const float t = turn * static_cast<float>(k) / kSteps;
      const Vec2 fromCentre = start - centre;
      const float c = std::cos(t), s = std::sin(t);
      out.push_back(centre + Vec2{fromCentre.x * c - fromCentre.y * s, fromCentre.x * s + fromCentre.y * c});
    }
  }
  out.push_back(path.back());
  return out;
}

}  // namespace

void Autopilot::parkIn(const BaySpec& bay) {
  const Vec3& p = bay.pose.position;
  if (!std::isfinite(p.x) || !std::isfinite(p.z) || !std::isfinite(bay.pose.heading) ||
      !std::isfinite(bay.length) || bay.length <= 0.f) {
    fail("the bay (line " + std::to_string(bay.line) + ") has no usable position, heading or length");
    return;
  }
  bay_ = bay;
  goal_ = Goal::Bay;
  replan_ = true;
  turnRounds_ = 0;
  reverseTries_ = 0;
  failure_.clear();
}

void Autopilot::driveTo(Vec2 point) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
    fail("the target point is not a number");
    return;
  }
  point_ = point;
  goal_ = Goal::Point;
  replan_ = true;
  turnRounds_ = 0;
  failure_.clear();
}

void Autopilot::hold() {
  goal_ = Goal::None;
  replan_ = false;
  state_ = State::Holding;
}

void Autopilot::clear() {
  goal_ = Goal::None;
  replan_ = false;
  state_ = State::Idle;
  if (isActiveAndEnabled()) world().system<engine::InputActions>().releaseSource(source);
}

void Autopilot::onDisable() { world().system<engine::InputActions>().releaseSource(source); }

Vec2 Autopilot::streetDirection(const RoadGraph::RoadPoint& p) const {
  const Vec2 d = roads_.nodes()[p.b].p - roads_.nodes()[p.a].p;
  return glm::length(d) > 1e-6f ? glm::normalize(d) : Vec2{0.f, 1.f};
}

Autopilot::Pose Autopilot::readPose() const {
  Pose p;
  const engine::CarController& car = *car_;
  const engine::Transform& t = car.transform();
  const Vec3 ground = t.position() - t.rotation() * car.definition().centreOfMass;
  p.centre = flat(ground);
  Vec2 f = flat(t.forward());
  p.forward = glm::length(f) > 1e-4f ? glm::normalize(f) : Vec2{0.f, 1.f};
  p.speed = car.speedKmh() / 3.6f;
  return p;
}

CarGeometry Autopilot::geometry(const Pose& pose) const {
  const engine::CarDefinition& d = car_->definition();
  CarGeometry g;
  float front = -1e9f, rear = 1e9f;
  for (const engine::WheelDefinition& w : d.wheels) {
    front = std::max(front, w.position.z);
    rear = std::min(rear, w.position.z);
  }
  if (front > rear) g.wheelbase = front - rear;
  // The lock narrows with speed; pure pursuit needs the angle a full turn gives now.
  g.maxSteerDeg = engine::lerp(d.steerLock, d.steerLockAtSpeed,
                               engine::clamp01(std::abs(pose.speed) * 3.6f / d.steerSpeedKmh));
  return g;
}

void Autopilot::fail(const std::string& why) {
  failure_ = why;
  state_ = State::Failed;
  goal_ = Goal::None;
  engine::Debug::warning("Autopilot: " + why);
}

void Autopilot::finish() {
  state_ = State::Holding;
  goal_ = Goal::None;
}

bool Autopilot::planRoute(const Pose& pose, Vec2 to, std::optional<Vec2> arrival, std::vector<Vec2>& lane) {
  // Parked off the street facing it (a bay on the quay): straight out onto the
  // near lane, then the route from there; turning round on the quay is no option.
  if (const auto street = roads_.nearest(pose.centre);
      street && !roads_.onRoad(pose.centre) && street->distance < 20.f &&
      glm::dot(glm::normalize(street->p - pose.centre), pose.forward) > 0.9f) {
    const float toLane = glm::dot(street->p - pose.centre, pose.forward) - roads_.laneOffset();
    const Vec2 out = pose.centre + pose.forward * std::max(0.f, toLane);
    const std::vector<Vec2> centre = roads_.route(out, pose.forward, to, arrival);
    if (centre.size() < 2) {
      fail("no route to " + std::to_string(to.x) + ", " + std::to_string(to.y));
      return false;
    }
    lane = roundLeftTurns(roads_.toLane(centre), 7.f);
    lane.front() = out;
    lane.insert(lane.begin(), pose.centre);
    return true;
  }
  const std::vector<Vec2> centre = roads_.route(pose.centre, pose.forward, to, arrival);
  if (centre.size() < 2) {
    fail("no route to " + std::to_string(to.x) + ", " + std::to_string(to.y));
    return false;
  }
  const Vec2 first = glm::normalize(centre[1] - centre[0]);
  // The route starts behind the car (or across it), or driving off would take a corner over
  // the kerb: turn round (or straighten up) in the street first.
  const bool behind = glm::dot(first, pose.forward) < 0.5f && glm::length(centre[1] - centre[0]) > 3.f;
  const bool kerbAhead = glm::dot(first, pose.forward) < 0.97f && !cornersOnRoad(pose, true, 1.5f, 0.1f);
  if ((behind || kerbAhead) && turnRounds_ < 3) {
    beginTurnRound(pose, first);
    return false;
  }
  lane = roundLeftTurns(roads_.toLane(centre), 7.f);
  return true;
}

void Autopilot::plan(const Pose& pose) {
  enterFrom_ = -1.f;
  detourOffset_ = 0.f;
  detourUntil_ = -1.f;
  std::vector<Vec2> lane;
  if (goal_ == Goal::Point) {
    if (!planRoute(pose, point_, std::nullopt, lane)) return;
    follower_.setPath(lane, false, cruiseSpeed);
    state_ = State::Driving;
    return;
  }
  if (goal_ != Goal::Bay) return;
  const float rad = bay_.pose.heading * kPi / 180.f;
  const Vec2 heading{std::sin(rad), std::cos(rad)};
  const Vec2 at = flat(bay_.pose.position);
  if (bay_.entry == BayEntry::NoseFirst) {
    // Along the lane to the bay's street, then a straight run onto the bay's own line.
    const Vec2 mouth = at - heading * (bay_.length * 0.5f);
    if (const auto street = roads_.nearest(mouth);
        street && std::abs(glm::dot(streetDirection(*street), heading)) < 0.7f) {
      planNoseIntoSideBay(pose, *street, at);
      return;
    }
    if (!planRoute(pose, at, heading, lane)) return;
    lane.pop_back();
    if (glm::dot(at - kApproach * heading - lane.back(), heading) > 1.f)
      lane.push_back(at - kApproach * heading);
    lane.push_back(at);
    follower_.setPath(lane, false, cruiseSpeed);
    state_ = State::Driving;
    return;
  }
  // Tail first: pass the bay in the far lane, stop, and back round an arc into it.
  const Vec2 mouth = at + heading * (bay_.length * 0.5f);
  const auto street = roads_.nearest(mouth);
  if (!street) {
    fail("the bay is off the streets");
    return;
  }
  Vec2 along = streetDirection(*street);
  if (std::abs(glm::dot(along, heading)) > 0.5f) {
    fail("a tail-first bay must stand across its street");
    return;
  }
  if (glm::dot(at - street->p, rightOf(along)) > 0.f) along = -along;  // the bay on the left
  const CarGeometry g = geometry(Pose{});  // the lock it will back in with, at walking pace
  const float lane0 = roads_.laneOffset();
  const float depth = -glm::dot(at - street->p, rightOf(along));  // bay centre from the centre line
  const float minRadius = g.wheelbase / std::tan(glm::radians(g.maxSteerDeg)) * 1.35f;
  const float radius = std::clamp(depth + lane0 - kMinStraight, minRadius, 9.f);
  const float u = glm::dot(at - street->p, along);
  const Vec2 side = rightOf(along);
  const Vec2 rearStop = street->p + along * (u + radius) + side * lane0;
  const Vec2 stop = rearStop + along * (g.wheelbase * 0.5f);
  if (!planRoute(pose, stop, along, lane)) return;
  lane.back() = stop;
  follower_.setPath(lane, false, cruiseSpeed);
  state_ = State::Driving;
}

// A bay off the street with its mouth to it (on the quay): along the far lane,
// then a left arc across the street and straight in.
void Autopilot::planNoseIntoSideBay(const Pose& pose, const RoadGraph::RoadPoint& street, Vec2 at) {
  Vec2 along = streetDirection(street);
  if (glm::dot(at - street.p, rightOf(along)) > 0.f) along = -along;  // the bay on the left
  const Vec2 side = rightOf(along);
  const CarGeometry g = geometry(Pose{});
  const float lane0 = roads_.laneOffset();
  const float depth = -glm::dot(at - street.p, side);
  const float minRadius = g.wheelbase / std::tan(glm::radians(g.maxSteerDeg)) *
                          1.15f;  // forwards at walking pace the full lock holds
  // The rear axle, which the follower keeps on the path, stops half a wheelbase short of the centre.
  const float radius = std::clamp(depth + lane0 - kNoseStraight - g.wheelbase * 0.5f, minRadius, 9.f);
  const float u = glm::dot(at - street.p, along);
  const Vec2 arcStart = street.p + along * (u - radius) + side * lane0;
  std::vector<Vec2> lane;
  if (!planRoute(pose, arcStart, along, lane)) return;
  lane.back() = arcStart;
  const Vec2 centre = arcStart - side * radius;
  constexpr int kSteps = 12;
  for (int i = 1; i <= kSteps; ++i) {
    const float a = (kPi * 0.5f) * static_cast<float>(i) / kSteps;
    lane.push_back(centre + side * (radius * std::cos(a)) + along * (radius * std::sin(a)));
  }
  lane.push_back(at);
  // Off the street from where the arc begins.
  float length = 0.f;
  for (std::size_t i = 1; i < lane.size() - kSteps - 1; ++i) length += glm::length(lane[i] - lane[i - 1]);
  enterFrom_ = length;
  follower_.setPath(lane, false, cruiseSpeed);
  state_ = State::Driving;
}

void Autopilot::beginReverseIntoBay(const Pose& pose) {
  const float rad = bay_.pose.heading * kPi / 180.f;
  const Vec2 heading{std::sin(rad), std::cos(rad)};
  const Vec2 at = flat(bay_.pose.position);
  const CarGeometry g = geometry(pose);
  const Vec2 along = pose.forward;  // the car stands in its lane, facing the way it passed the bay
  const Vec2 side = -heading;       // from the street into the bay
  // The rear axle's path: back along the lane, a quarter circle, then straight in.
  const Vec2 rear = pose.centre - along * (g.wheelbase * 0.5f);
  const float u = glm::dot(rear - at, along);  // how far past the bay the rear axle stands
  const float v = glm::dot(at - rear, side);   // how deep the bay lies from the lane
  const float radius = std::clamp(u, 3.f, std::max(3.f, v - 1.f));
  std::vector<Vec2> path{rear + along * 1.5f};
  const Vec2 arcStart = at + along * radius + side * (glm::dot(rear - at, side));
  path.push_back(arcStart);
  const Vec2 centre = arcStart + side * radius;
  for (int i = 1; i <= 12; ++i) {
    const float a = (kPi * 0.5f) * static_cast<float>(i) / 12.f;
    path.push_back(centre - side * (radius * std::cos(a)) - along * (radius * std::sin(a)));
  }
  path.push_back(at);
  follower_.setPath(path, true, kReverseSpeed);
  state_ = State::Reversing;
  stalledFor_ = 0.f;
}

// Forwards back along the part of the arc already backed down, and on along
// the street, where arriving starts the reverse again.
void Autopilot::pullOutOfBay(const Pose& pose) {
  if (++reverseTries_ > kMaxReverseTries) {
    fail("could not back into the bay");
    return;
  }
  const std::vector<Vec2> arc = follower_.path();
  const CarGeometry g = geometry(pose);
  std::vector<Vec2> out{pose.centre - pose.forward * (g.wheelbase * 0.5f)};
  float travelled = 0.f;
  std::size_t reached = 0;  // arc points already passed
  for (std::size_t i = 1; i < arc.size(); ++i) {
    travelled += glm::length(arc[i] - arc[i - 1]);
    if (travelled > follower_.along()) break;
    reached = i;
  }
  for (std::size_t i = reached; i > 0; --i) out.push_back(arc[i]);
  const Vec2 along = glm::normalize(arc[0] - arc[1]);
  out.push_back(arc[1] + along * kPullOutBeyond);
  follower_.setPath(out, false, kReverseSpeed);
  state_ = State::Driving;
  stalledFor_ = 0.f;
}

void Autopilot::beginTurnRound(const Pose& pose, Vec2 want) {
  ++turnRounds_;
  turn_ = TurnRound{};
  turn_.want = want;
  const float c = cross2(pose.forward, want);
  if (glm::dot(pose.forward, want) < -0.85f) {
    // About to face the other way: swing across towards the lane it will drive in.
    const auto p = roads_.nearest(pose.centre);
    const float o = p ? glm::dot(pose.centre - p->p, rightOf(want)) : 0.f;
    turn_.turnSign = o <= 0.f ? -1.f : 1.f;
  } else {
    turn_.turnSign = c > 0.f ? -1.f : 1.f;  // the shorter way
  }
  const bool frontRoom = cornersOnRoad(pose, true, 1.f, kKerbMargin);
  // Settle first, then flip into the first leg.
  turn_.forwards = !frontRoom;
  turn_.settling = true;
  turnLegs_ = 0;
  state_ = State::TurningRound;
}

bool Autopilot::cornersOnRoad(const Pose& pose, bool forwards, float ahead, float margin) const {
  const engine::CarDefinition& d = car_->definition();
  const Vec2 f = pose.forward, r = rightOf(f);
  const float end =
      forwards ? d.bodyCenter.z + d.bodySize.z * 0.5f + ahead : d.bodyCenter.z - d.bodySize.z * 0.5f - ahead;
  const float half = d.bodySize.x * 0.5f;
  for (float s : {-1.f, 1.f}) {
    const Vec2 corner = pose.centre + f * end + r * (s * half);
    if (!roads_.onRoad(corner, margin)) return false;
  }
  return true;
}

// The pedal against the motion while it is quick, then the handbrake: the
// brake pedal at a stand would select reverse (and the throttle drive).
DriveCommand Autopilot::stopping(const Pose& pose) {
  DriveCommand cmd;
  if (std::abs(pose.speed) > 0.6f)
    cmd.accel = pose.speed > 0.f ? -1.f : 1.f;
  else
    cmd.handbrake = true;
  return cmd;
}

DriveCommand Autopilot::stepTurnRound(const Pose& pose) {
  DriveCommand cmd;
  if (glm::dot(pose.forward, turn_.want) > std::cos(glm::radians(14.f))) {
    replan_ = true;  // facing the route: follow it from here
    return stopping(pose);
  }
  const float steer = turn_.forwards ? turn_.turnSign : -turn_.turnSign;
  if (turn_.settling) {
    // Stop, and turn the wheels for the next leg while standing.
    cmd.steer = turn_.forwards ? -turn_.turnSign : turn_.turnSign;
    if (std::abs(pose.speed) < 0.15f) {
      turn_.settling = false;
      turn_.forwards = !turn_.forwards;
      if (++turnLegs_ > kMaxLegs) fail("could not turn round in the street");
      return cmd;
    }
    const DriveCommand stop = stopping(pose);
    cmd.accel = stop.accel;
    cmd.handbrake = stop.handbrake;
    return cmd;
  }
  cmd.steer = steer;
  const float ahead = 0.25f + std::abs(pose.speed) * 0.5f;
  if (!cornersOnRoad(pose, turn_.forwards, ahead, kKerbMargin)) {
    turn_.settling = true;
    return stopping(pose);
  }
  // Something where this leg goes: a character is waited for; an item ends the leg like a kerb.
  const engine::CarDefinition& d = car_->definition();
  const float end =
      turn_.forwards ? d.bodyCenter.z + d.bodySize.z * 0.5f : d.bodySize.z * 0.5f - d.bodyCenter.z;
  const Vec2 dir = turn_.forwards ? pose.forward : -pose.forward;
  const Vec2 lead = pose.centre + dir * end;
  float hit = 1e9f;
  bool character = false;
  if (!sweepClear(lead, lead + dir * (1.2f + std::abs(pose.speed)), &hit, &character)) {
    yielding_ = true;
    if (!character) turn_.settling = true;
    DriveCommand stop = stopping(pose);
    stop.steer = steer;
    return stop;
  }
  // Move only once the wheels are round, so no room is wasted driving straight.
  if (std::abs(car_->steering() - steer) > 0.25f) return cmd;
  const float travel = turn_.forwards ? pose.speed : -pose.speed;
  float push = 0.f;
  if (travel < kTurnSpeed) push = std::clamp(0.35f + (kTurnSpeed - travel) * 0.3f, 0.f, 0.7f);
  if (travel > kTurnSpeed + 0.6f) push = -0.5f;
  cmd.accel = turn_.forwards ? push : -push;
  return cmd;
}

bool Autopilot::sweepClear(Vec2 from, Vec2 to, float* hitDistance, bool* character) {
  const Vec2 d = to - from;
  const float len = glm::length(d);
  if (len < 1e-3f) return true;
  const Vec2 dir = d / len;
  const Vec2 side = rightOf(dir);
  const engine::CarController& car = *car_;
  const float y = car.transform().position().y - car.definition().centreOfMass.y + kSweepHeight;
  const engine::Rigidbody* own = car.body();
  bool clear = true;
  for (float k : {-1.f, 0.f, 1.f}) {
    const Vec2 o = from + side * (k * kSweepSide);
    const int n = engine::Physics::sphereCastAll(Vec3(o.x, y, o.y), kSweepRadius, Vec3(dir.x, 0.f, dir.y),
                                                 hits_, len, engine::Physics::kDefaultRaycastLayers,
                                                 engine::QueryTriggerInteraction::Ignore);
    for (int i = 0; i < n; ++i) {
      const engine::RaycastHit& h = hits_[static_cast<std::size_t>(i)];
      if (h.rigidbody && h.rigidbody == own) continue;
      if (partOf(h.gameObject, car.gameObject())) continue;
      if (h.distance < *hitDistance) {
        *hitDistance = h.distance;
        const bool otherCar = h.gameObject && h.gameObject->getComponentInParent<engine::CarController>();
        *character = (h.gameObject && isCharacterLayer(h.gameObject->layer())) || otherCar;
      }
      clear = false;
      break;  // nearest first
    }
  }
  return clear;
}

float Autopilot::clearance(const Pose& pose, float reach, float offset, bool* character, Vec2* at) {
  const engine::CarDefinition& d = car_->definition();
  const CarGeometry g = geometry(pose);
  const bool forwards = !follower_.reversing();
  // From the car's leading end, along the path (bent round its corners) up to `reach`.
  const float endOffset =
      forwards ? d.bodyCenter.z + d.bodySize.z * 0.5f : d.bodySize.z * 0.5f - d.bodyCenter.z;
  const float rearToEnd = forwards ? endOffset + g.wheelbase * 0.5f : endOffset - g.wheelbase * 0.5f;
  const Vec2 lead = pose.centre + pose.forward * (forwards ? endOffset : -endOffset);
  const float start = follower_.along() + rearToEnd;
  float travelled = 0.f;
  Vec2 from = lead;
  *character = false;
  constexpr float kStep = 2.5f;
  while (travelled < reach) {
    const float step = std::min(kStep, reach - travelled);
    const float s = start + travelled + step;
    const Vec2 to = follower_.pointAt(s) + rightOf(follower_.directionAt(s)) * offset;
    float hit = 1e9f;
    bool who = false;
    if (!sweepClear(from, to, &hit, &who)) {
      *character = who;
      if (at) *at = from + glm::normalize(to - from) * hit;
      return travelled + hit;
    }
    travelled += step;
    from = to;
  }
  return reach;
}

bool Autopilot::groundAhead(const Pose& pose) const {
  const engine::CarController& car = *car_;
  const engine::CarDefinition& d = car.definition();
  const bool forwards = !follower_.reversing();
  const float end = forwards ? d.bodyCenter.z + d.bodySize.z * 0.5f : d.bodySize.z * 0.5f - d.bodyCenter.z;
  const Vec2 dir = forwards ? pose.forward : -pose.forward;
  const Vec2 p = pose.centre + dir * (end + 0.6f + std::abs(pose.speed) * 0.5f);
  const float y = car.transform().position().y - d.centreOfMass.y;
  engine::RaycastHit hit;
  return engine::Physics::raycast(Vec3(p.x, y + 1.f, p.y), -engine::kUp, hit, 2.5f,
                                  engine::Physics::kDefaultRaycastLayers,
                                  engine::QueryTriggerInteraction::Ignore);
}

void Autopilot::avoidObstacles(const Pose& pose) {
  const float v = std::abs(pose.speed);
  const float reach =
      std::min(6.f + v * 1.2f + v * v / (2.f * kPlanDecel), std::max(1.5f, follower_.remaining() + 1.f));
  if (detourUntil_ >= 0.f && follower_.along() > detourUntil_) {
    detourUntil_ = -1.f;
    detourOffset_ = 0.f;
    follower_.setLateralOffset(0.f);
  }
  if (!groundAhead(pose)) {
    // A drop (the harbour's edge, the end of the world): never roll over it.
    yielding_ = true;
    follower_.limitSpeed(0.f);
    return;
  }
  bool character = false;
  Vec2 at{0.f};
  const float d = clearance(pose, reach, detourOffset_, &character, &at);
  if (d >= reach) return;
  if (!character && !follower_.reversing() && detourUntil_ < 0.f) {
    // A static item: pass it in the lane when a shifted corridor is clear well beyond it.
    for (float o : {-0.5f, 0.5f, -kMaxDetour, kMaxDetour}) {
      bool who = false;
      const float beyond = d + 6.f;
      if (clearance(pose, beyond, o, &who, nullptr) < beyond) continue;
      const engine::CarDefinition& def = car_->definition();
      detourOffset_ = o;
      detourUntil_ = follower_.along() + d + def.bodySize.z + 3.f;
      follower_.setLateralOffset(o);
      return;
    }
  }
  yielding_ = true;
  obstructed_ = true;
  const float room = d - kStopGap;
  follower_.limitSpeed(room < 0.3f ? 0.f : std::sqrt(2.f * kPlanDecel * room));
}

void Autopilot::write(const DriveCommand& c) {
  engine::InputActions& in = world().system<engine::InputActions>();
  in.setAxis(Action::Steer, std::clamp(c.steer, -1.f, 1.f), source);
  in.setAxis(Action::Throttle, std::clamp(c.accel, 0.f, 1.f), source);
  in.setAxis(Action::Brake, std::clamp(-c.accel, 0.f, 1.f), source);
  if (c.handbrake)
    in.press(Action::Handbrake, source);
  else
    in.release(Action::Handbrake, source);
}

void Autopilot::fixedUpdate() {
  if (!car_ || !car_->isActiveAndEnabled()) {
    if (state_ != State::Idle) clear();
    return;
  }
  const Pose pose = readPose();
  yielding_ = false;
  obstructed_ = false;
  if (replan_) {
    replan_ = false;
    plan(pose);
  }
  DriveCommand cmd;
  switch (state_) {
    case State::Idle: break;
    case State::Holding:
    case State::Failed:
      cmd = stopping(pose);  // told to hold while moving: the pedal first, not a locked skid
      break;
    case State::TurningRound: cmd = stepTurnRound(pose); break;
    case State::Driving:
    case State::Entering:
    case State::Reversing: {
      if (state_ == State::Driving && enterFrom_ >= 0.f && follower_.along() >= enterFrom_) {
        state_ = State::Entering;
        follower_.setLookAhead(kEnterLookAhead);
      }
      // Into a bay beside the street at walking pace: the wheels need time to come round.
      if (enterFrom_ >= 0.f && follower_.along() >= enterFrom_ - 8.f) follower_.limitSpeed(kEnterSpeed);
      avoidObstacles(pose);
      cmd = follower_.update({pose.centre, pose.forward, pose.speed}, geometry(pose));
      if (state_ == State::Reversing && !follower_.arrived()) {
        const bool stalled = obstructed_ && std::abs(pose.speed) < 0.1f;  // not at a drop: nowhere to go
        stalledFor_ = stalled ? stalledFor_ + engine::Time::fixedDeltaTime() : 0.f;
        if (stalledFor_ > kStallTime || std::abs(follower_.crossTrack()) > kMaxOffArc) {
          pullOutOfBay(pose);
          write(stopping(pose));
          return;
        }
      }
      if (follower_.arrived()) {
        if (state_ == State::Driving && goal_ == Goal::Bay && bay_.entry == BayEntry::TailFirst)
          beginReverseIntoBay(pose);
        else
          finish();
        cmd = DriveCommand{};
        cmd.handbrake = true;
      }
      break;
    }
  }
  write(cmd);
}

}  // namespace content
