#include "platform/nav/detail/corridor_move.h"

#include <cstdint>
#include <cstring>

namespace engine::nav {

namespace {

// As many polygons as dtPathCorridor::movePosition lets the move visit.
constexpr int kMaxVisited = 16;

}  // namespace

bool moveCorridorPosition(dtPathCorridor& corridor, int maxPath, const float* npos,
                          dtNavMeshQuery* query, const dtQueryFilter* filter) {
  const int npath = corridor.getPathCount();
  // A merge that could fill the corridor truncates it: Detour's own handles that.
  if (npath <= 0 || npath + kMaxVisited >= maxPath || maxPath > kCrowdCorridorSize)
    return corridor.movePosition(npos, query, filter);
  const dtPolyRef* path = corridor.getPath();
  float result[3];
  dtPolyRef visited[kMaxVisited];
  int nvisited = 0;
  if (!dtStatusSucceed(query->moveAlongSurface(path[0], corridor.getPos(), npos, filter, result,
                                               visited, &nvisited, kMaxVisited)))
    return false;

  // The furthest corridor polygon that any visited one matches, and the
  // first visited polygon matching it. A bit per visited polygon's low bits
  // lets the scan from the far end pass most polygons with one test.
  std::uint64_t mask = 0;
  for (int j = 0; j < nvisited; ++j) mask |= std::uint64_t{1} << (visited[j] & 63u);
  int furthestPath = -1, furthestVisited = -1;
  for (int i = npath - 1; i >= 0 && furthestPath < 0; --i) {
    if (!((mask >> (path[i] & 63u)) & 1u)) continue;
    for (int j = 0; j < nvisited; ++j)
      if (path[i] == visited[j]) {
        furthestPath = i;
        furthestVisited = j;
        break;
      }
  }

  // The visited polygons from the last back to the match, then the corridor
  // beyond it; the size cannot reach maxPath (checked above).
  thread_local dtPolyRef merged[kCrowdCorridorSize];
  int n = npath;
  const dtPolyRef* newPath = path;
  if (furthestPath >= 0) {
    const int req = nvisited - furthestVisited;
    const int orig = furthestPath + 1;
    bool same = req == orig;
    for (int k = 0; same && k < req; ++k) same = path[k] == visited[nvisited - 1 - k];
    if (!same) {
      for (int k = 0; k < req; ++k) merged[k] = visited[nvisited - 1 - k];
      std::memcpy(merged + req, path + orig, static_cast<std::size_t>(npath - orig) * sizeof(dtPolyRef));
      n = req + npath - orig;
      newPath = merged;
    }
  }

  float h = corridor.getPos()[1];
  query->getPolyHeight(newPath[0], result, &h);
  result[1] = h;
  if (newPath != path) corridor.setCorridor(corridor.getTarget(), newPath, n);
  // No call sets the position alone (reset clears the path): it is written
  // in place, so the common move within the corridor's polygons copies nothing.
  dtVcopy(const_cast<float*>(corridor.getPos()), result);
  return true;
}

}  // namespace engine::nav
