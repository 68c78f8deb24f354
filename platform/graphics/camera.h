#pragma once
// How the scene is looked at: a view (pose and lens) with its matrices, the
// ray through a screen point (picking) and the screen point of a world point
// (labels). Headless: tools and tests use it without a window.
#include <optional>

#include "platform/core/component.h"
#include "platform/math/math.h"

namespace engine {

struct ViewRay {
  Vec3 origin{0.f};
  Vec3 direction{0.f, 0.f, 1.f};  // unit length
  Vec3 at(float distance) const { return origin + direction * distance; }
};

struct CameraView {
  Vec3 position{0.f, 10.f, -10.f};
  Quat rotation = identityRotation();  // looks along its +Z
  float fieldOfView = 60.f;            // vertical, degrees
  float nearClip = 0.3f;               // metres
  float farClip = 2000.f;              // metres

  Vec3 forward() const { return rotation * kForward; }
  glm::mat4 viewMatrix() const;
  glm::mat4 projectionMatrix(float aspect) const;
  // Screen points in pixels with the origin at the top left, as windows report the mouse.
  ViewRay screenPointToRay(Vec2 pixel, Vec2 viewportSize) const;
  // Pixel of a world point; none when it is behind the camera.
  std::optional<Vec2> worldToScreenPoint(const Vec3& world, Vec2 viewportSize) const;
};

// A camera placed in a scene; its object's transform is the pose.
class Camera : public Component {
 public:
  float fieldOfView = 60.f;
  float nearClip = 0.3f;
  float farClip = 2000.f;
  CameraView view() const;
  // The first live camera on an object tagged "MainCamera", or none.
  static Camera* main(const World& world);
};

// The free camera of tools: orbits a target point, pans it and zooms.
struct OrbitCamera {
  Vec3 target{0.f};
  float distance = 120.f;  // metres from the target
  float yaw = 0.f;         // degrees about +Y; 0 looks along +Z
  float pitch = 45.f;      // degrees below the horizon
  float minDistance = 2.f;
  float maxDistance = 1500.f;

  void orbit(float yawDegrees, float pitchDegrees);
  // Moves the target in the ground plane, in metres along the view's right and forward.
  void pan(float right, float forward);
  // Positive steps zoom in; each step scales the distance by 10 %.
  void zoom(float steps);
  CameraView view(float fieldOfView = 60.f) const;
};

}  // namespace engine
