#pragma once
// Follows a polyline on the ground with pure-pursuit steering and a speed
// profile that brakes before corners and stops on the last point, driving
// forwards or in reverse. Knows nothing of the car's physics: it reads the
// car's pose and speed and answers with steering and a push along the car.
#include <algorithm>
#include <vector>

#include "platform/math/math.h"

namespace content {

struct CarPose {
  engine::Vec2 position{0.f};      // x, z of the car's centre
  engine::Vec2 forward{0.f, 1.f};  // unit, where the nose points
  float speed = 0.f;               // m/s along forward, negative when rolling backwards
};

struct CarGeometry {
  float wheelbase = 2.6f;     // metres
  float maxSteerDeg = 35.f;   // front wheels' lock at low speed
  float brakeDecel = 2.f;     // m/s² the profile plans to brake with, well below what the brakes give
  float lateralAccel = 2.5f;  // m/s² allowed in corners
  float maxAccel = 3.f;       // m/s² full throttle gives, roughly
};

struct DriveCommand {
  float steer = 0.f;       // -1 full left .. 1 full right
  float accel = 0.f;       // -1 push backwards (brake, then reverse) .. 1 push forwards
  bool handbrake = false;  // holding still at the end
};

class PathFollower {
 public:
  // `reverse`: the car backs along the path, nose pointing away from it.
  void setPath(std::vector<engine::Vec2> path, bool reverse, float cruiseSpeed);
  // Lowers the speed the profile allows (an obstacle ahead); reset every update.
  void limitSpeed(float metresPerSecond) { externalLimit_ = std::min(externalLimit_, metresPerSecond); }
  // Steers this far right of the path (negative: left), to pass something on it; kept until changed.
  void setLateralOffset(float metres) { offset_ = metres; }
  float lateralOffset() const { return offset_; }
  // A fixed look-ahead (metres) for tight, slow manoeuvres; 0 goes back to one that grows with speed.
  void setLookAhead(float metres) { fixedLookAhead_ = metres; }
  DriveCommand update(const CarPose& pose, const CarGeometry& car);

  bool hasPath() const { return path_.size() >= 2; }
  bool arrived() const { return arrived_; }
  bool reversing() const { return reverse_; }
  float remaining() const { return remaining_; }    // metres along the path to its end
  float crossTrack() const { return crossTrack_; }  // metres from the path, right positive
  float along() const { return along_; }            // metres along the path of the rear axle
  // The path's point at a distance along it; past the end it carries on along the last stretch.
  engine::Vec2 pointAt(float along) const;
  // The path's direction at a distance along it.
  engine::Vec2 directionAt(float along) const;
  const std::vector<engine::Vec2>& path() const { return path_; }
  // The speed the profile allows at a distance along the path (tests, debugging).
  float allowedSpeed(float along, const CarGeometry& car) const;

 private:
  void locate(engine::Vec2 p);

  std::vector<engine::Vec2> path_;
  std::vector<float> cumulative_;   // arc length at each point
  std::vector<float> cornerSpeed_;  // m/s allowed through each point
  bool reverse_ = false;
  float cruise_ = 10.f;
  float externalLimit_ = 1e9f;
  float offset_ = 0.f;
  float fixedLookAhead_ = 0.f;
  std::size_t segment_ = 0;
  float along_ = 0.f;
  float remaining_ = 0.f;
  float crossTrack_ = 0.f;
  bool arrived_ = false;
};

}  // namespace content
