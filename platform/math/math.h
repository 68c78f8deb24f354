#pragma once
// Shared vector types for every layer: glm underneath, named like the engine
// vocabulary the game and crowd code speaks (3-vector, rotation).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/norm.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;

inline constexpr Vec3 kUp{0.f, 1.f, 0.f};
inline constexpr Vec3 kForward{0.f, 0.f, 1.f};
inline constexpr Vec3 kRight{1.f, 0.f, 0.f};

inline float distance(const Vec3& a, const Vec3& b) { return glm::length(a - b); }
inline float sqrDistance(const Vec3& a, const Vec3& b) { return glm::length2(a - b); }
inline Quat identityRotation() { return Quat(1.f, 0.f, 0.f, 0.f); }
// Rotation from Euler angles in degrees, applied Z, then X, then Y (yaw last).
Quat eulerDegrees(float x, float y, float z);
Vec3 toEulerDegrees(const Quat& q);
// Rotation whose forward (+Z) points along `forward`, keeping `up` as close as possible.
Quat lookRotation(const Vec3& forward, const Vec3& up = kUp);
Quat angleAxisDegrees(float degrees, const Vec3& axis);
// Unsigned angle between two directions in degrees.
float angleDegrees(const Vec3& a, const Vec3& b);
float signedAngleDegrees(const Vec3& from, const Vec3& to, const Vec3& axis);
Vec3 normalizedOrZero(const Vec3& v);
Vec3 moveTowards(const Vec3& current, const Vec3& target, float maxDelta);
Quat rotateTowards(const Quat& from, const Quat& to, float maxDegrees);
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }
inline float clamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }

}  // namespace engine
