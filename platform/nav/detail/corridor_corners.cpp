#include "platform/nav/detail/corridor_corners.h"

#include <cstring>

namespace engine::nav {
namespace {

constexpr float kMinTargetDistance = 0.01f;  // m: dtPathCorridor's, for corners already reached
constexpr int kMaxPortals = kCorridorPortals;

// The point of the polygon nearest to pos: pos itself when inside, else on its nearest edge.
bool closestOnBoundary(const dtMeshTile* tile, const dtPoly* poly, const float* pos, float* closest) {
  if (!dtVisfinite(pos)) return false;
  float verts[DT_VERTS_PER_POLYGON * 3];
  float edged[DT_VERTS_PER_POLYGON], edget[DT_VERTS_PER_POLYGON];
  const int nv = poly->vertCount;
  for (int i = 0; i < nv; ++i) dtVcopy(&verts[i * 3], &tile->verts[poly->verts[i] * 3]);
  if (dtDistancePtPolyEdgesSqr(pos, verts, nv, edged, edget)) {
    dtVcopy(closest, pos);
    return true;
  }
  float dmin = edged[0];
  int imin = 0;
  for (int i = 1; i < nv; ++i)
    if (edged[i] < dmin) {
      dmin = edged[i];
      imin = i;
    }
  dtVlerp(closest, &verts[imin * 3], &verts[((imin + 1) % nv) * 3], edget[imin]);
  return true;
}

// The shared edge from one ground polygon into the next, clamped to the
// link's share of it at a tile border. False where they are not linked.
bool portal(const dtMeshTile* fromTile, const dtPoly* fromPoly, dtPolyRef to, float* left, float* right) {
  const dtLink* link = nullptr;
  for (unsigned int i = fromPoly->firstLink; i != DT_NULL_LINK; i = fromTile->links[i].next)
    if (fromTile->links[i].ref == to) {
      link = &fromTile->links[i];
      break;
    }
  if (!link) return false;
  const float* v0 = &fromTile->verts[fromPoly->verts[link->edge] * 3];
  const float* v1 = &fromTile->verts[fromPoly->verts[(link->edge + 1) % static_cast<int>(fromPoly->vertCount)] * 3];
  dtVcopy(left, v0);
  dtVcopy(right, v1);
  if (link->side != 0xff && (link->bmin != 0 || link->bmax != 255)) {
    const float s = 1.f / 255.f;
    dtVlerp(left, v0, v1, link->bmin * s);
    dtVlerp(right, v0, v1, link->bmax * s);
  }
  return true;
}

// dtNavMesh::getTileAndPolyByRef, without the call where the polygon is
// in the tile of the last one looked up (as along most of a corridor):
// the same tests on the same tile.
struct Lookup {
  const dtNavMesh& mesh;
  unsigned int tileIndex = ~0u;
  const dtMeshTile* tile = nullptr;

  bool operator()(dtPolyRef ref, const dtMeshTile** outTile, const dtPoly** outPoly) {
    unsigned int salt = 0, it = 0, ip = 0;
    mesh.decodePolyId(ref, salt, it, ip);
    if (ref && it == tileIndex) {
      if (tile->salt != salt || !tile->header || ip >= static_cast<unsigned int>(tile->header->polyCount))
        return false;
      *outTile = tile;
      *outPoly = &tile->polys[ip];
      return true;
    }
    if (dtStatusFailed(mesh.getTileAndPolyByRef(ref, outTile, outPoly))) return false;
    tileIndex = it;
    tile = *outTile;
    return true;
  }
};

struct Out {
  float* verts;
  unsigned char* flags;
  dtPolyRef* refs;
  int count, max;
};

// Appends a vertex, or updates the last one when it is the same point.
// False once no further vertex is wanted: the output is full or has ended.
bool append(Out& out, const float* pos, unsigned char flags, dtPolyRef ref) {
  if (out.count > 0 && dtVequal(&out.verts[(out.count - 1) * 3], pos)) {
    out.flags[out.count - 1] = flags;
    out.refs[out.count - 1] = ref;
    return true;
  }
  dtVcopy(&out.verts[out.count * 3], pos);
  out.flags[out.count] = flags;
  out.refs[out.count] = ref;
  ++out.count;
  return out.count < out.max && flags != DT_STRAIGHTPATH_END;
}

enum class Straight { Done, Failed, OffMesh };

// dtNavMeshQuery::findStraightPath without crossings. OffMesh: the path
// takes an off-mesh connection, which this does not follow.
Straight straightPath(const dtNavMesh& mesh, const float* startPos, const float* endPos, const dtPolyRef* path,
                      int pathSize, Out& out) {
  out.count = 0;
  if (!dtVisfinite(startPos) || !dtVisfinite(endPos) || pathSize <= 0 || !path[0] || out.max <= 0)
    return Straight::Failed;
  Lookup lookup{mesh};
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  float closestStart[3], closestEnd[3];
  if (!lookup(path[0], &tile, &poly) ||
      !closestOnBoundary(tile, poly, startPos, closestStart))
    return Straight::Failed;
  const dtMeshTile* endTile = nullptr;
  const dtPoly* endPoly = nullptr;
  if (!lookup(path[pathSize - 1], &endTile, &endPoly) ||
      !closestOnBoundary(endTile, endPoly, endPos, closestEnd))
    return Straight::Failed;
  if (!append(out, closestStart, DT_STRAIGHTPATH_START, path[0])) return Straight::Done;

  if (pathSize > 1) {
    // Portals found so far: the funnel restarts from its apex after each
    // corner and walks them again.
    struct Portal {
      float left[3], right[3];
    };
    Portal portals[kMaxPortals];
    int known = 0;  // portals [0, known) are in portals[]
    // The polygon the next unknown portal leaves from.
    const dtMeshTile* fromTile = tile;
    const dtPoly* fromPoly = poly;
    if (fromPoly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION) return Straight::OffMesh;

    float apex[3], portalLeft[3], portalRight[3];
    dtVcopy(apex, closestStart);
    dtVcopy(portalLeft, apex);
    dtVcopy(portalRight, apex);
    int apexIndex = 0, leftIndex = 0, rightIndex = 0;
    dtPolyRef leftRef = path[0], rightRef = path[0];

    for (int i = 0; i < pathSize; ++i) {
      float left[3], right[3];
      if (i + 1 < pathSize) {
        if (i < known) {
          dtVcopy(left, portals[i].left);
          dtVcopy(right, portals[i].right);
        } else {
          // Portals are found in order: i == known here.
          const dtMeshTile* toTile = nullptr;
          const dtPoly* toPoly = nullptr;
          bool ok = lookup(path[i + 1], &toTile, &toPoly);
          if (ok && toPoly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION) return Straight::OffMesh;
          ok = ok && portal(fromTile, fromPoly, path[i + 1], left, right);
          if (!ok) {
            // Not linked, or no longer a polygon: the path so far, ending
            // as near the goal as path[i] comes.
            if (!lookup(path[i], &tile, &poly) ||
                !closestOnBoundary(tile, poly, endPos, closestEnd))
              return Straight::Failed;
            append(out, closestEnd, 0, path[i]);
            return Straight::Done;
          }
          dtVcopy(portals[known].left, left);
          dtVcopy(portals[known].right, right);
          ++known;
          fromTile = toTile;
          fromPoly = toPoly;
        }
        // Starting really close to the first portal: go on to the next.
        if (i == 0) {
          float t;
          if (dtDistancePtSegSqr2D(apex, left, right, t) < dtSqr(0.001f)) continue;
        }
      } else {
        dtVcopy(left, closestEnd);
        dtVcopy(right, closestEnd);
      }

      if (dtTriArea2D(apex, portalRight, right) <= 0.f) {
        if (dtVequal(apex, portalRight) || dtTriArea2D(apex, portalLeft, right) > 0.f) {
          dtVcopy(portalRight, right);
          rightRef = i + 1 < pathSize ? path[i + 1] : 0;
          rightIndex = i;
        } else {
          dtVcopy(apex, portalLeft);
          apexIndex = leftIndex;
          if (!append(out, apex, leftRef ? 0 : DT_STRAIGHTPATH_END, leftRef)) return Straight::Done;
          dtVcopy(portalLeft, apex);
          dtVcopy(portalRight, apex);
          leftIndex = rightIndex = apexIndex;
          i = apexIndex;
          continue;
        }
      }
      if (dtTriArea2D(apex, portalLeft, left) >= 0.f) {
        if (dtVequal(apex, portalLeft) || dtTriArea2D(apex, portalRight, left) < 0.f) {
          dtVcopy(portalLeft, left);
          leftRef = i + 1 < pathSize ? path[i + 1] : 0;
          leftIndex = i;
        } else {
          dtVcopy(apex, portalRight);
          apexIndex = rightIndex;
          if (!append(out, apex, rightRef ? 0 : DT_STRAIGHTPATH_END, rightRef)) return Straight::Done;
          dtVcopy(portalLeft, apex);
          dtVcopy(portalRight, apex);
          leftIndex = rightIndex = apexIndex;
          i = apexIndex;
          continue;
        }
      }
    }
  }
  append(out, closestEnd, DT_STRAIGHTPATH_END, 0);
  return Straight::Done;
}

}  // namespace

int findCorridorCorners(dtPathCorridor& corridor, float* cornerVerts, unsigned char* cornerFlags,
                        dtPolyRef* cornerPolys, int maxCorners, dtNavMeshQuery* query) {
  Out out{cornerVerts, cornerFlags, cornerPolys, 0, maxCorners};
  if (corridor.getPathCount() > kMaxPortals + 1 ||
      straightPath(*query->getAttachedNavMesh(), corridor.getPos(), corridor.getTarget(), corridor.getPath(),
                   corridor.getPathCount(), out) == Straight::OffMesh) {
    // Detour's own funnel, which knows the connections; it writes over
    // the same entries this one had reached.
    return corridor.findCorners(cornerVerts, cornerFlags, cornerPolys, maxCorners, query, nullptr);
  }
  int n = out.count;
  const float* pos = corridor.getPos();
  // Corners already reached are dropped.
  while (n) {
    if ((cornerFlags[0] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) ||
        dtVdist2DSqr(&cornerVerts[0], pos) > dtSqr(kMinTargetDistance))
      break;
    --n;
    if (n) {
      std::memmove(cornerFlags, cornerFlags + 1, sizeof(unsigned char) * static_cast<std::size_t>(n));
      std::memmove(cornerPolys, cornerPolys + 1, sizeof(dtPolyRef) * static_cast<std::size_t>(n));
      std::memmove(cornerVerts, cornerVerts + 3, sizeof(float) * 3 * static_cast<std::size_t>(n));
    }
  }
  return n;
}

}  // namespace engine::nav
