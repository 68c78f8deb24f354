#pragma once
// Queries on the current world's navigation mesh. Area masks have one bit
// per area id (0..15); kAllAreas passes every area.
#include <limits>
#include <span>
#include <vector>

#include "platform/math/math.h"
#include "platform/nav/nav_build_settings.h"
#include "platform/nav/nav_mesh_geometry.h"

namespace engine {

class GameObject;

inline constexpr int kAllAreas = -1;
inline constexpr int kMaxNavAreas = 16;

struct NavMeshHit {
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();
  Vec3 position{kInfinity};  // infinity in x, y and z when nothing was found
  Vec3 normal{0.f};
  float distance = kInfinity;
  int mask = 0;  // area mask of the polygon found (1 << area)
  bool hit = false;
};

enum class NavMeshPathStatus { Complete, Partial, Invalid };

struct NavMeshPath {
  std::vector<Vec3> corners;  // from the start to the end, on the mesh
  NavMeshPathStatus status = NavMeshPathStatus::Invalid;
  void clear() {
    corners.clear();
    status = NavMeshPathStatus::Invalid;
  }
};

class NavMesh {
 public:
  // The nearest mesh point within maxDistance of source.
  static bool samplePosition(const Vec3& source, NavMeshHit& hit, float maxDistance,
                             int areaMask = kAllAreas);
  // The nearest boundary edge of the mesh around source (mapped onto the
  // mesh first); the normal points away from the edge into the walkable side.
  static bool findClosestEdge(const Vec3& source, NavMeshHit& hit, int areaMask = kAllAreas);
  // Walks the straight line from source towards target along the mesh; true
  // when it is blocked (or source is not on the mesh), with the blocking point.
  static bool raycast(const Vec3& source, const Vec3& target, NavMeshHit& hit, int areaMask = kAllAreas);
  // True when a complete or partial path was found.
  static bool calculatePath(const Vec3& source, const Vec3& target, int areaMask, NavMeshPath& path);
  // Whether a polygon lies directly above or below point within maxVerticalDistance.
  static bool isOnNavMesh(const Vec3& point, float maxVerticalDistance = 0.5f, int areaMask = kAllAreas);

  // Navigation build settings in the scene: 1 while a mesh exists, else 0.
  static int getSettingsCount();
  // Rebuilds the mesh from every live geometry component; false when nothing is walkable.
  static bool build();
  static NavMeshBuildSettings& buildSettings();
  static const NavMeshBuildReport& lastBuild();
  // Adds triangles (world space, either winding) as a scene object of their
  // own, so they go with the scene; destroy the object to remove them. None
  // without a world.
  static GameObject* addTriangles(std::span<const Vec3> vertices, std::span<const int> indices,
                                  NavGeometryKind kind = NavGeometryKind::Walkable, int area = 0);
};

}  // namespace engine
