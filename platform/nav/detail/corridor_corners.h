#pragma once
// The corridor's next corners, with the same result as
// dtPathCorridor::findCorners (its straight path, pruned) but with each
// portal looked up once per call, where Detour's funnel looks a portal up
// again after every corner it finds and decodes both polygons of each.
#include "platform/nav/detail/detour.h"

namespace engine::nav {

// A corridor of more polygons than this plus one goes to Detour's funnel.
inline constexpr int kCorridorPortals = 256;

// Writes up to maxCorners corners of the corridor into the arrays and
// returns their count, as corridor.findCorners does.
int findCorridorCorners(dtPathCorridor& corridor, float* cornerVerts, unsigned char* cornerFlags,
                        dtPolyRef* cornerPolys, int maxCorners, dtNavMeshQuery* query);

}  // namespace engine::nav
