#include "platform/vehicle/drivetrain.h"

#include <algorithm>
#include <cmath>

namespace engine::vehicle {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kRestKmh = 1.f;          // below this the car counts as standing still
constexpr float kShiftPause = 0.4f;      // s between automatic shifts
constexpr float kNeutralRevRate = 5000;  // rpm per second a free engine climbs or falls

float approach(float from, float to, float maxDelta) {
  if (from < to) return std::min(to, from + maxDelta);
  return std::max(to, from - maxDelta);
}

// A gentle foot shifts early and late, a heavy one at upshiftRpm and
// downshiftRpm (kick-down); off the throttle the box holds its gear, so the
// engine brakes. At every throttle an upshift leaves the engine above the
// downshift point, so the box never hunts.
float downshiftAt(const CarDefinition& d, float throttle) {
  return lerp(std::min(d.idleRpm * 1.3f, d.downshiftRpm), d.downshiftRpm, clamp01(throttle));
}

float upshiftAt(const CarDefinition& d, int gear, float throttle) {
  const float step =
      d.gearRatios[static_cast<std::size_t>(gear - 1)] / d.gearRatios[static_cast<std::size_t>(gear)];
  const float gentle = std::min(d.upshiftRpm, std::max(downshiftAt(d, 0.f) * step * 1.2f, d.idleRpm * 2.2f));
  return lerp(gentle, d.upshiftRpm, clamp01(throttle));
}

float ratioOf(const CarDefinition& d, int gear) {
  if (gear > 0) return d.gearRatios[static_cast<std::size_t>(gear - 1)];
  return gear < 0 ? d.reverseRatio : 0.f;
}

struct DrivenWheels {
  float radius = 0.f;  // m, mean of the driven wheels
  int count = 0;
};

DrivenWheels drivenWheels(const CarDefinition& d) {
  DrivenWheels w;
  for (const WheelDefinition& wheel : d.wheels) {
    if (!wheel.driven) continue;
    w.radius += wheel.radius;
    ++w.count;
  }
  w.radius = w.count > 0 ? w.radius / static_cast<float>(w.count) : 0.3f;
  w.count = std::max(w.count, 1);
  return w;
}

}  // namespace

DrivetrainOutput stepDrivetrain(const CarDefinition& d, DrivetrainState& s, const DrivetrainInput& in,
                                float dt) {
  const int top = static_cast<int>(d.gearRatios.size());
  const float absKmh = std::fabs(in.forwardSpeed) * 3.6f;
  const float throttle = clamp01(in.throttle), brake = clamp01(in.brake);

  // 1. Selector: manual steps through R, N, 1..top; automatic picks drive or
  //    reverse from the pedals once the car stands.
  if (in.manual) {
    if (in.shiftUp) s.gear = std::min(top, s.gear + 1);
    if (in.shiftDown) s.gear = std::max(-1, s.gear - 1);
  } else {
    if (s.gear == 0) s.gear = 1;
    if (s.gear > 0 && brake > 0.1f && throttle < 0.1f && absKmh < kRestKmh) s.gear = -1;
    if (s.gear < 0 && throttle > 0.1f && brake < 0.1f && absKmh < kRestKmh) s.gear = 1;
  }
  // In automatic reverse the brake pedal drives and the throttle brakes.
  float drive = throttle;
  DrivetrainOutput out;
  out.brake = brake;
  if (!in.manual && s.gear < 0) std::swap(drive, out.brake);
  const bool neutral = in.neutral || s.gear == 0;

  // 2. Revs: tied to the wheels in gear, free in neutral.
  const DrivenWheels wheels = drivenWheels(d);
  const float ratio = ratioOf(d, s.gear) * d.finalDrive;
  if (neutral) {
    s.rpm = approach(std::max(s.rpm, d.idleRpm), d.idleRpm + drive * (d.revLimit - d.idleRpm) * 0.9f,
                     kNeutralRevRate * dt);
  } else {
    s.rpm = std::max(d.idleRpm, std::fabs(in.forwardSpeed) / wheels.radius * ratio * 60.f / (2.f * kPi));
  }

  // 3. Automatic shifts, with a pause between them.
  if (!in.manual && !neutral && s.gear > 0) {
    s.shiftTimer = std::max(0.f, s.shiftTimer - dt);
    if (s.shiftTimer <= 0.f && s.gear < top && drive > 0.05f && s.rpm > upshiftAt(d, s.gear, drive)) {
      ++s.gear;
      s.shiftTimer = kShiftPause;
    } else if (s.shiftTimer <= 0.f && s.gear > 1 && s.rpm < downshiftAt(d, drive)) {
      --s.gear;
      s.shiftTimer = kShiftPause;
    }
  }

  // 4. Engine: torque through the box, cut at the rev limit and the governors.
  const float gearing = ratioOf(d, s.gear) * d.finalDrive;
  const bool governed =
      s.gear < 0 ? absKmh >= d.reverseTopSpeedKmh : (d.topSpeedKmh > 0.f && absKmh >= d.topSpeedKmh);
  if (!neutral && drive > 0.f && s.rpm < d.revLimit && !governed) {
    const float torque = engineTorqueAt(d, s.rpm) * drive * gearing * d.drivetrainEfficiency;
    out.wheelForce = torque / wheels.radius / static_cast<float>(wheels.count) * (s.gear < 0 ? -1.f : 1.f);
  }
  out.hold = drive <= 0.f && out.brake <= 0.f && absKmh < kRestKmh;
  // Off the throttle in gear the engine holds the car back, harder at high revs.
  if (!neutral && !out.hold && drive <= 0.f && d.engineBraking > 0.f) {
    float peak = 0.f;
    for (const TorquePoint& p : d.torqueCurve) peak = std::max(peak, p.torque);
    const float revs = clamp01((s.rpm - d.idleRpm) / (d.revLimit - d.idleRpm));
    out.engineBrake =
        d.engineBraking * peak * gearing * revs / wheels.radius / static_cast<float>(wheels.count);
  }
  return out;
}

}  // namespace engine::vehicle
