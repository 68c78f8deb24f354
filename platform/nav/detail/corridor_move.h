#pragma once
// The corridor's move along the mesh surface, with the same result as
// dtPathCorridor::movePosition but without its rescan of the whole corridor
// against every visited polygon each frame.
#include "platform/nav/detail/detour.h"

namespace engine::nav {

// The size dtCrowd::init gives each agent's corridor.
inline constexpr int kCrowdCorridorSize = 256;

// Moves the corridor's position towards npos on the mesh and merges the
// polygons passed into the start of its path. maxPath is the size the
// corridor was initialised with. Returns false (and leaves the corridor as it
// was) where the move fails.
// The index of the last of path's npath polygons equal to one of the
// visited ones, or -1; wide picks the AVX2 scan (corridorScanWideAvailable),
// otherwise SSE2. Both give the same index.
int lastCorridorMatch(const dtPolyRef* path, int npath, const dtPolyRef* visited, int nvisited, bool wide);
bool corridorScanWideAvailable();

bool moveCorridorPosition(dtPathCorridor& corridor, int maxPath, const float* npos,
                          dtNavMeshQuery* query, const dtQueryFilter* filter);

}  // namespace engine::nav
