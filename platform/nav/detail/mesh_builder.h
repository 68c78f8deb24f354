#pragma once
// Recast build of a tiled Detour mesh from a triangle soup.
#include <memory>

#include "platform/nav/detail/build_geometry.h"
#include "platform/nav/detail/detour.h"
#include "platform/nav/nav_build_settings.h"

namespace engine::nav {

struct NavMeshDeleter {
  void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
};
using NavMeshPtr = std::unique_ptr<dtNavMesh, NavMeshDeleter>;

// None when nothing in the geometry is walkable. Tile failures are logged
// and counted in the report; the other tiles are kept.
NavMeshPtr buildNavMesh(const BuildGeometry& geometry, const NavMeshBuildSettings& settings,
                        NavMeshBuildReport& report);

}  // namespace engine::nav
