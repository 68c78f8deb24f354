/*
 * Turns a camera's pose and lens settings into matrices, rays and screen points, and steers a view
 * that orbits a target. Camera::view and OrbitCamera::view both produce a CameraView, which does
 * the projection work. Screen positions are pixels with y growing downwards from the top-left
 * corner.
 */
#include "platform/graphics/camera.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/game_object.h"
#include "platform/core/world.h"

namespace engine {

glm::mat4 CameraView::viewMatrix() const {
  // The engine's axes are left-handed (+X right, +Y up, +Z forward) and GL's
  // eye space is right-handed looking down -Z: the view mirrors Z, which also
  // turns the winding of front faces to clockwise on screen.
  const Vec3 r = rotation * kRight;
  const Vec3 u = rotation * kUp;
  const Vec3 f = rotation * kForward;
  glm::mat4 m(1.f);
  // glm indexes column first, so each line here fills one row.
  m[0][0] = r.x, m[1][0] = r.y, m[2][0] = r.z;
  m[0][1] = u.x, m[1][1] = u.y, m[2][1] = u.z;
  m[0][2] = -f.x, m[1][2] = -f.y, m[2][2] = -f.z;
  m[3][0] = -glm::dot(r, position);
  m[3][1] = -glm::dot(u, position);
  // The sign is plus because this row holds -f. A camera at z = -10 looking along +Z puts the
  // origin at eye z = -10, in front of it.
  m[3][2] = glm::dot(f, position);
  return m;
}

glm::mat4 CameraView::projectionMatrix(float aspect) const {
  return glm::perspective(glm::radians(fieldOfView), aspect > 0.f ? aspect : 1.f, nearClip, farClip);
}

ViewRay CameraView::screenPointToRay(Vec2 pixel, Vec2 viewportSize) const {
  const float w = std::max(viewportSize.x, 1.f);
  const float h = std::max(viewportSize.y, 1.f);
  // In an 800 x 600 viewport pixel (400, 300) gives (0, 0), the view's centre, and (800, 0) gives
  // (1, 1), its top right.
  const float ndcX = 2.f * pixel.x / w - 1.f;
  const float ndcY = 1.f - 2.f * pixel.y / h;
  const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  const Vec3 f = rotation * kForward;
  const Vec3 u = rotation * kUp;
  const Vec3 r = rotation * kRight;
  // The field of view is vertical, so only the sideways part is scaled by the aspect.
  const Vec3 d = f + r * (ndcX * tanHalf * (w / h)) + u * (ndcY * tanHalf);
  return ViewRay{position, glm::normalize(d)};
}

std::optional<Vec2> CameraView::worldToScreenPoint(const Vec3& world, Vec2 viewportSize) const {
  const Vec4 clip =
      projectionMatrix(viewportSize.x / std::max(viewportSize.y, 1.f)) * viewMatrix() * Vec4(world, 1.f);
  // clip.w is the depth along the view direction; at or behind the camera the division would fail
  // or mirror the point. Points outside the viewport are still returned.
  if (clip.w <= 1e-6f) return std::nullopt;
  const Vec3 ndc = Vec3(clip) / clip.w;
  return Vec2((ndc.x + 1.f) * 0.5f * viewportSize.x, (1.f - ndc.y) * 0.5f * viewportSize.y);
}

CameraView Camera::view() const {
  CameraView v;
  v.position = transform().position();
  v.rotation = transform().rotation();
  v.fieldOfView = fieldOfView;
  v.nearClip = nearClip;
  v.farClip = farClip;
  return v;
}

Camera* Camera::main(const World& world) {
  for (GameObject* g : world.findGameObjectsWithTag("MainCamera"))
    if (Camera* c = g->getComponent<Camera>(); c && c->isActiveAndEnabled()) return c;
  return nullptr;
}

void OrbitCamera::orbit(float yawDegrees, float pitchDegrees) {
  // fmod keeps the sign, so yaw stays between -360 and 360: 350 + 20 becomes 10.
  yaw = std::fmod(yaw + yawDegrees, 360.f);
  // Short of straight down or level, so the view basis never degenerates.
  pitch = std::clamp(pitch + pitchDegrees, 2.f, 89.f);
}

void OrbitCamera::pan(float right, float forward) {
  const float y = glm::radians(yaw);
  const Vec3 f(std::sin(y), 0.f, std::cos(y));
  // Both directions are horizontal, so panning keeps the target's height whatever the pitch.
  const Vec3 r(f.z, 0.f, -f.x);
  target += r * right + f * forward;
}

void OrbitCamera::zoom(float steps) {
  // Steps multiply: from 10, two steps give 8.1, and negative steps move away.
  distance = std::clamp(distance * std::pow(0.9f, steps), minDistance, maxDistance);
}

CameraView OrbitCamera::view(float fieldOfView) const {
  CameraView v;
  v.rotation = eulerDegrees(pitch, yaw, 0.f);
  // Needs the rotation set above, since forward() depends on it.
  v.position = target - v.forward() * distance;
  v.fieldOfView = fieldOfView;
  v.nearClip = std::max(0.1f, distance * 0.01f);
  v.farClip = distance * 4.f + 2000.f;
  return v;
}

}  // namespace engine
