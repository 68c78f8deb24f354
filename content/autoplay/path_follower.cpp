#include "content/autoplay/path_follower.h"

#include <algorithm>
#include <cmath>

#include "content/autoplay/road_graph.h"

namespace content {

using engine::Vec2;

namespace {
constexpr float kCornerRadius = 6.f;  // metres: a right-angle turn from lane to lane
constexpr float kArriveDistance = 0.1f;
constexpr float kCrawl = 0.9f;  // m/s kept until the last metre so the car never stalls short
}  // namespace

void PathFollower::setPath(std::vector<Vec2> path, bool reverse, float cruiseSpeed) {
  path.erase(std::unique(path.begin(), path.end(), [](Vec2 a, Vec2 b) { return glm::length(a - b) < 1e-3f; }),
             path.end());
  path_ = std::move(path);
  reverse_ = reverse;
  cruise_ = cruiseSpeed;
  segment_ = 0;
  along_ = 0.f;
  offset_ = 0.f;
  fixedLookAhead_ = 0.f;
  arrived_ = false;
  cumulative_.assign(path_.size(), 0.f);
  cornerSpeed_.assign(path_.size(), cruise_);
  for (std::size_t i = 1; i < path_.size(); ++i)
    cumulative_[i] = cumulative_[i - 1] + glm::length(path_[i] - path_[i - 1]);
  for (std::size_t i = 1; i + 1 < path_.size(); ++i) {
    const Vec2 a = glm::normalize(path_[i] - path_[i - 1]), b = glm::normalize(path_[i + 1] - path_[i]);
    const float angle = std::acos(std::clamp(glm::dot(a, b), -1.f, 1.f));
    if (angle < 0.05f) continue;
    // Sharper turns need a tighter arc, so a lower speed: v² = a·r, r growing as the angle shrinks.
    // A curve drawn as many short stretches is as tight as its stretches bend.
    const float bend = 0.5f * (cumulative_[i + 1] - cumulative_[i - 1]) / angle;
    const float radius = std::min(bend, kCornerRadius * std::min(4.f, 1.5708f / angle));
    cornerSpeed_[i] = std::clamp(std::sqrt(2.5f * radius), 2.f, cruise_);
  }
  remaining_ = path_.empty() ? 0.f : cumulative_.back();
}

Vec2 PathFollower::pointAt(float along) const {
  if (along <= 0.f) return path_.front();
  for (std::size_t i = 1; i < path_.size(); ++i)
    if (along <= cumulative_[i]) {
      const float t = (along - cumulative_[i - 1]) / std::max(1e-6f, cumulative_[i] - cumulative_[i - 1]);
      return path_[i - 1] + (path_[i] - path_[i - 1]) * t;
    }
  // Past the end: carry on along the last stretch, so the car lines up with it.
  const Vec2 d = glm::normalize(path_.back() - path_[path_.size() - 2]);
  return path_.back() + d * (along - cumulative_.back());
}

Vec2 PathFollower::directionAt(float along) const {
  if (path_.size() < 2) return {0.f, 1.f};
  std::size_t i = 1;
  while (i + 1 < path_.size() && along > cumulative_[i]) ++i;
  return glm::normalize(path_[i] - path_[i - 1]);
}

// Finds the nearest point of the path, searching from the current stretch onwards
// so a path that passes near itself never makes the car jump ahead or back.
void PathFollower::locate(Vec2 p) {
  float best = 1e30f;
  std::size_t bestSeg = segment_;
  float bestAlong = along_;
  const std::size_t last = std::min(path_.size() - 1, segment_ + 4);
  for (std::size_t i = segment_; i < last; ++i) {
    const Vec2 a = path_[i], b = path_[i + 1];
    const Vec2 ab = b - a;
    const float len2 = std::max(1e-6f, glm::dot(ab, ab));
    const bool lastStretch = i + 2 == path_.size();
    float t = glm::dot(p - a, ab) / len2;
    t = lastStretch ? std::max(t, 0.f) : std::clamp(t, 0.f, 1.f);
    const float d = glm::length(p - (a + ab * t));
    if (d < best - 1e-4f) {
      best = d;
      bestSeg = i;
      bestAlong = cumulative_[i] + t * std::sqrt(len2);
    }
  }
  segment_ = bestSeg;
  along_ = std::max(along_, bestAlong);
  const Vec2 a = path_[segment_], b = path_[segment_ + 1];
  crossTrack_ = glm::dot(p - a, rightOf(glm::normalize(b - a)));
  remaining_ = cumulative_.back() - along_;
}

float PathFollower::allowedSpeed(float along, const CarGeometry& car) const {
  float v = cruise_;
  for (std::size_t i = 1; i < path_.size(); ++i) {
    const float ahead = cumulative_[i] - along;
    // A corner's speed holds until the car is through its arc.
    if (ahead < -kCornerRadius) continue;
    const float corner = i + 1 < path_.size() ? cornerSpeed_[i] : 0.f;
    v = std::min(v, std::sqrt(corner * corner + 2.f * car.brakeDecel * std::max(0.f, ahead)));
  }
  return v;
}

DriveCommand PathFollower::update(const CarPose& pose, const CarGeometry& car) {
  DriveCommand cmd;
  const float limit = externalLimit_;
  externalLimit_ = 1e9f;
  if (!hasPath()) {
    cmd.handbrake = true;
    return cmd;
  }
  const Vec2 fwd = glm::normalize(pose.forward);
  const Vec2 motion = reverse_ ? -fwd : fwd;
  const float travelSpeed = reverse_ ? -pose.speed : pose.speed;
  // Steer the rear axle along the path; stop the centre on its end.
  const Vec2 rear = pose.position - fwd * (car.wheelbase * 0.5f);
  locate(rear);
  const Vec2 last = glm::normalize(path_.back() - path_[path_.size() - 2]);
  // Only on the last stretch does the end's line count: a path that bends back
  // (a loop round a block) has its end behind a car that has only just set off.
  const bool lastStretch = segment_ + 2 == path_.size();
  const float centreLeft = lastStretch ? glm::dot(path_.back() - pose.position, last) : remaining_;
  if (lastStretch) remaining_ = std::max(0.f, centreLeft);

  if (arrived_ || (centreLeft < kArriveDistance && std::abs(pose.speed) < 0.3f)) {
    arrived_ = true;
    cmd.handbrake = true;
    return cmd;
  }

  // Pure pursuit: the arc through the look-ahead point.
  float lookAhead = reverse_ ? 3.f : std::clamp(3.f + 0.8f * std::abs(pose.speed), 3.f, 12.f);
  if (fixedLookAhead_ > 0.f) lookAhead = fixedLookAhead_;
  const float aim = along_ + lookAhead;
  const Vec2 target = pointAt(aim) + rightOf(directionAt(aim)) * offset_;
  const Vec2 toTarget = target - rear;
  const float dist2 = std::max(1.f, glm::dot(toTarget, toTarget));
  const float lateral = glm::dot(toTarget, rightOf(motion));
  const float curvature = 2.f * lateral / dist2;
  const float wheelAngle = std::atan(car.wheelbase * curvature);
  const float steer = std::clamp(wheelAngle / glm::radians(car.maxSteerDeg), -1.f, 1.f);
  // Backing up, turning the wheels right swings the tail the other way.
  cmd.steer = reverse_ ? -steer : steer;

  // Read the profile a little ahead: the brakes and the engine answer late.
  const float anticipation = 0.8f * std::abs(pose.speed);
  float wanted = std::min({allowedSpeed(along_ + anticipation, car), limit, reverse_ ? 2.5f : cruise_});
  if (centreLeft > kArriveDistance)
    wanted = std::max(wanted, std::min(kCrawl * std::clamp(centreLeft, 0.35f, 1.f), limit));
  if (centreLeft <= kArriveDistance) wanted = 0.f;
  const float error = wanted - travelSpeed;
  float push = 0.f;
  if (travelSpeed < -0.2f) {
    // Rolling the wrong way: push along the path. With an automatic that is the throttle of the
    // right gear or the brake of the wrong one; the pedal against the path would, near a stand,
    // select the wrong gear and drive the car further the wrong way.
    push = 1.f;
  } else if (error >= 0.f) {
    push = std::clamp(0.25f + error / std::max(0.5f, car.maxAccel), 0.f, 1.f);
    if (wanted < 0.05f) push = 0.f;
  } else {
    // Full brake from 1.5 m/s too fast; coasting is enough for a small excess.
    // Near a stand the pedal would select the other gear (the car answers a
    // step later), so the handbrake finishes the stop.
    push = -std::clamp(-error / 1.5f, 0.f, 1.f);
    if (error > -0.3f) push = 0.f;
    if (travelSpeed < 0.5f && push < 0.f) {
      push = 0.f;
      cmd.handbrake = true;
    }
  }
  cmd.accel = reverse_ ? -push : push;
  if (wanted == 0.f && std::abs(pose.speed) < 0.5f) cmd.handbrake = true;
  return cmd;
}

}  // namespace content
