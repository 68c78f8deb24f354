#pragma once
// The Detour headers, quiet under our warning flags. Only platform/nav
// includes this: nothing outside it sees Detour types.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#pragma GCC diagnostic pop

#include "platform/math/math.h"

namespace engine::nav {

inline Vec3 toVec3(const float* p) { return {p[0], p[1], p[2]}; }

}  // namespace engine::nav
