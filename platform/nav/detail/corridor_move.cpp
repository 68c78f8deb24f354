#include "platform/nav/detail/corridor_move.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace engine::nav {

namespace {

// As many polygons as dtPathCorridor::movePosition lets the move visit.
constexpr int kMaxVisited = 16;

static_assert(sizeof(dtPolyRef) == 4, "the scans compare polygon ids as 32-bit lanes");

// The scans for the last corridor polygon equal to any visited one: from the
// far end, a block of lanes against every visited polygon at a time. The
// match is nearly always at the front, so the whole corridor is read.
int lastMatchSse(const dtPolyRef* path, int npath, const dtPolyRef* visited, int nvisited) {
  __m128i v[kMaxVisited];
  for (int j = 0; j < nvisited; ++j) v[j] = _mm_set1_epi32(static_cast<int>(visited[j]));
  int i = npath;
  for (; i >= 4; i -= 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(path + i - 4));
    __m128i hit = _mm_cmpeq_epi32(p, v[0]);
    for (int j = 1; j < nvisited; ++j) hit = _mm_or_si128(hit, _mm_cmpeq_epi32(p, v[j]));
    const int bits = _mm_movemask_ps(_mm_castsi128_ps(hit));
    if (bits) return i - 4 + 31 - __builtin_clz(static_cast<unsigned>(bits));
  }
  while (--i >= 0)
    for (int j = 0; j < nvisited; ++j)
      if (path[i] == visited[j]) return i;
  return -1;
}

__attribute__((target("avx2"))) int lastMatchAvx2(const dtPolyRef* path, int npath, const dtPolyRef* visited,
                                                  int nvisited) {
  __m256i v[kMaxVisited];
  for (int j = 0; j < nvisited; ++j) v[j] = _mm256_set1_epi32(static_cast<int>(visited[j]));
  int i = npath;
  for (; i >= 8; i -= 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(path + i - 8));
    __m256i hit = _mm256_cmpeq_epi32(p, v[0]);
    for (int j = 1; j < nvisited; ++j) hit = _mm256_or_si256(hit, _mm256_cmpeq_epi32(p, v[j]));
    const int bits = _mm256_movemask_ps(_mm256_castsi256_ps(hit));
    if (bits) return i - 8 + 31 - __builtin_clz(static_cast<unsigned>(bits));
  }
  // The front few one by one: the SSE scan here would run with AVX's upper
  // halves live, which GCC does not clear before a tail call.
  while (--i >= 0)
    for (int j = 0; j < nvisited; ++j)
      if (path[i] == visited[j]) return i;
  return -1;
}

}  // namespace

int lastCorridorMatch(const dtPolyRef* path, int npath, const dtPolyRef* visited, int nvisited, bool wide) {
  if (nvisited <= 0) return -1;
  return wide ? lastMatchAvx2(path, npath, visited, nvisited) : lastMatchSse(path, npath, visited, nvisited);
}

bool corridorScanWideAvailable() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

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
  // first visited polygon matching it.
  const int furthestPath = lastCorridorMatch(path, npath, visited, nvisited, corridorScanWideAvailable());
  int furthestVisited = -1;
  if (furthestPath >= 0)
    for (int j = 0; j < nvisited && furthestVisited < 0; ++j)
      if (visited[j] == path[furthestPath]) furthestVisited = j;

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
