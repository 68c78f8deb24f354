/*
 * Builds rotations, takes them apart, and measures or limits steps between directions, points and
 * rotations. Angles are degrees at the interface and radians inside. eulerDegrees and
 * toEulerDegrees form a pair: the matrix entries read by the second hold only for the product
 * order of the first.
 */
#include "platform/math/math.h"

#include <algorithm>
#include <cmath>

namespace engine {

Quat eulerDegrees(float x, float y, float z) {
  const Quat qx = glm::angleAxis(glm::radians(x), kRight);
  const Quat qy = glm::angleAxis(glm::radians(y), kUp);
  const Quat qz = glm::angleAxis(glm::radians(z), kForward);
  return qy * qx * qz;
}

Vec3 toEulerDegrees(const Quat& q) {
  // Inverse of eulerDegrees (Y * X * Z order).
  const glm::mat3 m = glm::mat3_cast(q);
  // Column 2 is the rotated forward axis, whose y is -sin(x). Rounding can push it past 1, where
  // asin gives NaN.
  const float sx = std::clamp(-m[2][1], -1.f, 1.f);
  float x = std::asin(sx);
  float y, z;
  if (std::abs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Near x = 90 or -90 degrees, y and z turn about the same axis, so the whole turn goes to y.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.f;
  }
  auto wrap = [](float deg) { return deg < 0.f ? deg + 360.f : deg; };
  return {wrap(glm::degrees(x)), wrap(glm::degrees(y)), wrap(glm::degrees(z))};
}

Quat lookRotation(const Vec3& forward, const Vec3& up) {
  const float len = glm::length(forward);
  if (len < 1e-6f) return identityRotation();
  const Vec3 f = forward / len;
  Vec3 r = glm::cross(up, f);
  // up is parallel to forward or zero here, so another axis not parallel to f is needed.
  if (glm::length2(r) < 1e-10f) r = glm::cross(std::abs(f.y) < 0.99f ? kUp : kForward, f);
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);
  return glm::normalize(glm::quat_cast(m));
}

Quat angleAxisDegrees(float degrees, const Vec3& axis) {
  return glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
}

float angleDegrees(const Vec3& a, const Vec3& b) {
  const float d = std::sqrt(glm::length2(a) * glm::length2(b));
  if (d < 1e-15f) return 0.f;
  return glm::degrees(std::acos(std::clamp(glm::dot(a, b) / d, -1.f, 1.f)));
}

float signedAngleDegrees(const Vec3& from, const Vec3& to, const Vec3& axis) {
  const float a = angleDegrees(from, to);
  // From +Z to +X about +Y gives +90; the reverse gives -90.
  return glm::dot(axis, glm::cross(from, to)) < 0.f ? -a : a;
}

Vec3 normalizedOrZero(const Vec3& v) {
  const float l = glm::length(v);
  return l > 1e-5f ? v / l : Vec3(0.f);
}

Vec3 moveTowards(const Vec3& current, const Vec3& target, float maxDelta) {
  const Vec3 d = target - current;
  const float l = glm::length(d);
  if (l <= maxDelta || l == 0.f) return target;
  return current + d / l * maxDelta;
}

Quat rotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
  // q and -q are the same rotation, so the absolute value yields the shorter angle.
  const float dot = std::clamp(std::abs(glm::dot(from, to)), 0.f, 1.f);
  const float angle = glm::degrees(2.f * std::acos(dot));
  if (angle <= maxDegrees || angle < 1e-4f) return to;
  return glm::slerp(from, to, maxDegrees / angle);
}

}  // namespace engine
