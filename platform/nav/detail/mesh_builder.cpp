/*
 * Turns triangles into a tiled Detour mesh by running Recast's steps on each tile and adding the
 * results to one dtNavMesh. buildNavMesh converts the settings to cells, picks a tile size whose
 * ids fit a polygon reference, and sorts the triangles into one bucket per tile. Worker threads
 * then take buckets by number and run buildTile, each writing only its own TileOutput. After the
 * join the calling thread alone logs errors and hands the tile data to the mesh. A tile that fails
 * is counted and left out, and the others still make up the mesh.
 */
#include "platform/nav/detail/mesh_builder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#include <Recast.h>
#pragma GCC diagnostic pop

#include "platform/log/log.h"

namespace engine::nav {
namespace {

// Keeps Recast's error lines; a worker thread hands them to the main thread.
class BuildContext : public rcContext {
 public:
  BuildContext() : rcContext(true) { enableTimer(false); }
  // One tile's errors, since the worker clears them before each build; each worker has its own
  // context, so no lock is needed.
  std::string errors;

 protected:
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    if (category != RC_LOG_ERROR) return;
    if (!errors.empty()) errors += "; ";
    errors.append(msg, static_cast<std::size_t>(len));
  }
};

struct TileOutput {
  unsigned char* data = nullptr;  // Detour tile data, owned until added to the mesh
  int size = 0;
  int polygons = 0;
  std::string error;
};

// Recast's scratch objects for one tile, freed together.
struct TileScratch {
  // Holds every triangle of the tile, those of closed shapes included; the walkable floor is
  // derived from this one, and the two below only mark parts of it unwalkable.
  rcHeightfield* solid = nullptr;
  rcHeightfield* obstacles = nullptr;  // closed obstacle shapes
  rcHeightfield* solids = nullptr;     // closed walkable shapes
  rcCompactHeightfield* chf = nullptr;
  rcContourSet* contours = nullptr;
  rcPolyMesh* pmesh = nullptr;
  rcPolyMeshDetail* dmesh = nullptr;
  // Runs on every return of buildTile, early ones too, where the later pointers are still null;
  // Recast's free functions accept that.
  ~TileScratch() {
    rcFreeHeightField(solid);
    rcFreeHeightField(obstacles);
    rcFreeHeightField(solids);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(contours);
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
  }
};

// Gives a triangle's Recast area from its surface id and slope. The normal is left unnormalised
// and minUp scaled by its length instead, so no division is needed and a triangle without area is
// rejected by the zero length. With a 45 degree limit minUp is about 0.707, and a triangle facing
// down, with negative n[1], fails too.
std::uint8_t recastArea(const float* v, std::uint8_t surface, float minUp) {
  if (surface == kBlockingSurface) return RC_NULL_AREA;
  float e0[3], e1[3], n[3];
  rcVsub(e0, v + 3, v);
  rcVsub(e1, v + 6, v);
  rcVcross(n, e0, e1);
  const float len = rcSqrt(rcVdot(n, n));
  if (len <= 0.f || n[1] < minUp * len) return RC_NULL_AREA;
  return static_cast<std::uint8_t>(surface + 1);  // 0 is Recast's "not walkable"
}

// A closed shape's triangles mark every column they touch; spans whose floor
// lies within the shape's height range (widened by a step) become
// unwalkable. Walkable solids keep their own top.
void markVolumes(const rcHeightfield& shapes, rcCompactHeightfield& chf, int climb, bool keepTop) {
  for (int z = 0; z < chf.height; ++z) {
    for (int x = 0; x < chf.width; ++x) {
      // Both fields come from the same cfg, so one x and z name the same column in each. Spans are
      // sorted upwards, so the first gives the lowest point; gaps between a shape's spans count as
      // filled, which makes its inside unwalkable as well.
      const rcSpan* s = shapes.spans[x + z * shapes.width];
      if (!s) continue;
      const int lo = static_cast<int>(s->smin);
      int hi = static_cast<int>(s->smax);
      for (; s; s = s->next) hi = std::max(hi, static_cast<int>(s->smax));
      // With lo 10, hi 20 and climb 2, an obstacle clears floors from 8 to 22. A solid clears 8 to
      // 17, so its own top at 20 stays walkable.
      const int top = keepTop ? hi - climb - 1 : hi + climb;
      const rcCompactCell& c = chf.cells[x + z * chf.width];
      for (unsigned i = c.index, end = c.index + c.count; i < end; ++i) {
        const int y = chf.spans[i].y;
        if (y + climb >= lo && y <= top) chf.areas[i] = RC_NULL_AREA;
      }
    }
  }
}

// Always returns false, so a step can record its name with Recast's messages and leave buildTile
// in one statement.
bool fail(TileOutput& out, BuildContext& ctx, const char* step) {
  out.error = std::string(step) + (ctx.errors.empty() ? "" : ": " + ctx.errors);
  return false;
}

// Builds one tile into out. True with out.data still null means the tile has nothing to walk on,
// which is no error; false comes with out.error set.
bool buildTile(const BuildGeometry& g, const std::vector<int>& tris, const rcConfig& base,
               const NavMeshBuildSettings& s, int tx, int tz, BuildContext& ctx, TileOutput& out) {
  rcConfig cfg = base;
  const float tileWidth = static_cast<float>(cfg.tileSize) * cfg.cs;
  const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
  // The bounds reach one border past the tile on each side, matching cfg.width, which already
  // includes both borders. The height range stays that of the whole input.
  cfg.bmin[0] = base.bmin[0] + static_cast<float>(tx) * tileWidth - border;
  cfg.bmin[2] = base.bmin[2] + static_cast<float>(tz) * tileWidth - border;
  cfg.bmax[0] = base.bmin[0] + static_cast<float>(tx + 1) * tileWidth + border;
  cfg.bmax[2] = base.bmin[2] + static_cast<float>(tz + 1) * tileWidth + border;

  TileScratch t;
  auto field = [&](rcHeightfield*& hf) {
    hf = rcAllocHeightfield();
    return hf && rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
  };
  if (!field(t.solid)) return fail(out, ctx, "heightfield");

  const float minUp = std::cos(cfg.walkableSlopeAngle / 180.f * RC_PI);
  bool anyObstacle = false, anySolid = false;
  for (int i : tris) {
    const float* v = g.triangle(i);
    if (!rcRasterizeTriangle(&ctx, v, v + 3, v + 6, recastArea(v, g.surface[i], minUp), *t.solid,
                             cfg.walkableClimb))
      return fail(out, ctx, "rasterise");
    anyObstacle |= g.volume[i] == Volume::Obstacle;
    anySolid |= g.volume[i] == Volume::Solid;
  }
  auto rasteriseVolume = [&](rcHeightfield*& hf, Volume kind) {
    if (!field(hf)) return false;
    for (int i : tris) {
      if (g.volume[i] != kind) continue;
      const float* v = g.triangle(i);
      // Only the height extent of these spans is read later, so any non-null area would do and the
      // merge threshold can be 0.
      if (!rcRasterizeTriangle(&ctx, v, v + 3, v + 6, RC_WALKABLE_AREA, *hf, 0)) return false;
    }
    return true;
  };
  if (anyObstacle && !rasteriseVolume(t.obstacles, Volume::Obstacle)) return fail(out, ctx, "obstacles");
  if (anySolid && !rasteriseVolume(t.solids, Volume::Solid)) return fail(out, ctx, "solids");

  // This filter can make spans walkable again, so it runs before the two that take walkability
  // away for ledges and low headroom.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *t.solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *t.solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *t.solid);

  t.chf = rcAllocCompactHeightfield();
  if (!t.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *t.solid, *t.chf))
    return fail(out, ctx, "compact heightfield");
  if (t.chf->spanCount == 0) return true;
  if (t.obstacles) markVolumes(*t.obstacles, *t.chf, cfg.walkableClimb, false);
  if (t.solids) markVolumes(*t.solids, *t.chf, cfg.walkableClimb, true);
  // Erosion runs after the obstacles are marked, so their holes widen by the radius too.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *t.chf)) return fail(out, ctx, "erode");
  if (!rcBuildDistanceField(&ctx, *t.chf)) return fail(out, ctx, "distance field");
  if (!rcBuildRegions(&ctx, *t.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
    return fail(out, ctx, "regions");

  t.contours = rcAllocContourSet();
  if (!t.contours || !rcBuildContours(&ctx, *t.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *t.contours))
    return fail(out, ctx, "contours");
  if (t.contours->nconts == 0) return true;
  t.pmesh = rcAllocPolyMesh();
  if (!t.pmesh || !rcBuildPolyMesh(&ctx, *t.contours, cfg.maxVertsPerPoly, *t.pmesh))
    return fail(out, ctx, "polygons");
  t.dmesh = rcAllocPolyMeshDetail();
  if (!t.dmesh || !rcBuildPolyMeshDetail(&ctx, *t.pmesh, *t.chf, cfg.detailSampleDist,
                                         cfg.detailSampleMaxError, *t.dmesh))
    return fail(out, ctx, "height detail");
  if (t.pmesh->npolys == 0) return true;
  // Polygons store 16-bit vertex indices, and 0xffff marks an unused corner.
  if (t.pmesh->nverts >= 0xffff) return fail(out, ctx, "too many vertices in one tile");

  // Undoes the shift made in recastArea and gives each area its own flag bit, which the query
  // filters' include masks test: surface 3 was stored as 4, becomes 3 again and gets flag 8. Flags
  // have 16 bits, so only ids 0 to 15 get one.
  for (int i = 0; i < t.pmesh->npolys; ++i) {
    const int area = t.pmesh->areas[i] - 1;  // back to our area id
    t.pmesh->areas[i] = static_cast<unsigned char>(area);
    t.pmesh->flags[i] = static_cast<unsigned short>(1u << area);
  }

  dtNavMeshCreateParams p{};
  p.verts = t.pmesh->verts;
  p.vertCount = t.pmesh->nverts;
  p.polys = t.pmesh->polys;
  p.polyAreas = t.pmesh->areas;
  p.polyFlags = t.pmesh->flags;
  p.polyCount = t.pmesh->npolys;
  p.nvp = t.pmesh->nvp;
  p.detailMeshes = t.dmesh->meshes;
  p.detailVerts = t.dmesh->verts;
  p.detailVertsCount = t.dmesh->nverts;
  p.detailTris = t.dmesh->tris;
  p.detailTriCount = t.dmesh->ntris;
  p.walkableHeight = s.agentHeight;
  p.walkableRadius = s.agentRadius;
  p.walkableClimb = s.agentClimb;
  p.tileX = tx;
  p.tileY = tz;
  // The mesh's own bounds are used, not cfg's: Recast has already taken the border off them, and
  // the vertices are relative to them.
  rcVcopy(p.bmin, t.pmesh->bmin);
  rcVcopy(p.bmax, t.pmesh->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  // This Detour's BV tree keeps a spare zeroed leaf that matches every query
  // touching the tile's corner; tiles hold few polygons, so a plain scan serves.
  p.buildBvTree = false;
  if (!dtCreateNavMeshData(&p, &out.data, &out.size)) return fail(out, ctx, "tile data");
  out.polygons = t.pmesh->npolys;
  return true;
}

// The smallest number of bits whose power of two is at least v: 1 gives 0, 5 gives 3 and 4096
// gives 12.
int ilog2Ceil(unsigned v) {
  int bits = 0;
  while ((1u << bits) < v) ++bits;
  return bits;
}

}  // namespace

NavMeshPtr buildNavMesh(const BuildGeometry& g, const NavMeshBuildSettings& s, NavMeshBuildReport& report) {
  report = {};
  report.inputTriangles = g.triangleCount();
  if (g.triangleCount() == 0) return nullptr;

  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.agentSlope;
  // Height and radius round up and climb rounds down, so the grid never grants an agent more room
  // or step than the settings do. A radius of 0.5 with 0.3 cells becomes 2 cells.
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(s.maxEdgeLength / cfg.cs);
  cfg.maxSimplificationError = s.maxEdgeError;
  // Settings give region sizes as areas, so they are divided by the area of a cell, not by its
  // side.
  cfg.minRegionArea = static_cast<int>(s.minRegionArea / (cfg.cs * cfg.cs));
  cfg.mergeRegionArea = static_cast<int>(s.mergeRegionArea / (cfg.cs * cfg.cs));
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.tileSize = std::max(16, s.tileSize);
  // The border must be wider than the erosion radius, so that erosion starting at the outer edge
  // of the grid does not reach the tile itself.
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = cfg.tileSize + 2 * cfg.borderSize;
  cfg.height = cfg.width;
  cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0.f : cfg.cs * s.detailSampleDistance;
  cfg.detailSampleMaxError = cfg.ch * s.detailMaxError;
  rcCalcBounds(g.verts.data(), static_cast<int>(g.verts.size() / 3), cfg.bmin, cfg.bmax);

  // Tile ids and polygon ids share 22 bits of a polygon reference.
  int gw = 0, gh = 0, tilesX = 0, tilesZ = 0;
  // Doubles the tile size until at most 4096 tiles remain: a grid of 100 by 100 tiles becomes 50
  // by 50. These 2500 tiles need 12 bits, which leaves 10 for polygons, or 1024 in each tile.
  // Detour wants the other 10 bits of its 32-bit reference for the salt.
  for (;;) {
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &gw, &gh);
    tilesX = (gw + cfg.tileSize - 1) / cfg.tileSize;
    tilesZ = (gh + cfg.tileSize - 1) / cfg.tileSize;
    if (tilesX * tilesZ <= 4096) break;
    cfg.tileSize *= 2;
    cfg.width = cfg.height = cfg.tileSize + 2 * cfg.borderSize;
  }
  const float tileWidth = static_cast<float>(cfg.tileSize) * cfg.cs;
  const int tileBits = std::max(1, ilog2Ceil(static_cast<unsigned>(tilesX * tilesZ)));
  const int polyBits = 22 - tileBits;

  // Each triangle goes to every tile its bounds (widened by the border) touch.
  std::vector<std::vector<int>> buckets(static_cast<std::size_t>(tilesX * tilesZ));
  // The same width as the border buildTile adds, so geometry just outside a tile is still seen
  // there and neighbouring tiles agree along their shared edge.
  const float pad = static_cast<float>(cfg.borderSize) * cfg.cs;
  for (int i = 0; i < g.triangleCount(); ++i) {
    const float* v = g.triangle(i);
    const float minX = std::min({v[0], v[3], v[6]}) - pad, maxX = std::max({v[0], v[3], v[6]}) + pad;
    const float minZ = std::min({v[2], v[5], v[8]}) - pad, maxZ = std::max({v[2], v[5], v[8]}) + pad;
    const int x0 = std::clamp(static_cast<int>(std::floor((minX - cfg.bmin[0]) / tileWidth)), 0, tilesX - 1);
    const int x1 = std::clamp(static_cast<int>(std::floor((maxX - cfg.bmin[0]) / tileWidth)), 0, tilesX - 1);
    const int z0 = std::clamp(static_cast<int>(std::floor((minZ - cfg.bmin[2]) / tileWidth)), 0, tilesZ - 1);
    const int z1 = std::clamp(static_cast<int>(std::floor((maxZ - cfg.bmin[2]) / tileWidth)), 0, tilesZ - 1);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) buckets[static_cast<std::size_t>(x + z * tilesX)].push_back(i);
  }

  // Tiles are independent; Recast keeps no shared state, so they build in parallel.
  std::vector<TileOutput> outputs(buckets.size());
  std::atomic<int> next{0};
  auto worker = [&] {
    BuildContext ctx;
    // fetch_add hands each index to one worker only, and outputs has its full size before the
    // threads start, so the slots can be written without a lock.
    for (int i; (i = next.fetch_add(1)) < static_cast<int>(buckets.size());) {
      if (buckets[i].empty()) continue;
      ctx.errors.clear();
      TileOutput& out = outputs[i];
      if (!buildTile(g, buckets[i], cfg, s, i % tilesX, i / tilesX, ctx, out) && out.error.empty())
        out.error = "failed";
    }
  };
  const int hw = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int threads = std::clamp(s.buildThreads > 0 ? s.buildThreads : hw, 1, std::max(1, tilesX * tilesZ));
  std::vector<std::thread> pool;
  // Starts one thread fewer than asked for, because the calling thread runs the worker too. The
  // joins must finish before outputs is read.
  for (int i = 1; i < threads; ++i) pool.emplace_back(worker);
  worker();
  for (auto& t : pool) t.join();

  NavMeshPtr mesh(dtAllocNavMesh());
  dtNavMeshParams params{};
  rcVcopy(params.orig, cfg.bmin);
  params.tileWidth = tileWidth;
  params.tileHeight = tileWidth;
  params.maxTiles = 1 << tileBits;
  params.maxPolys = 1 << polyBits;
  if (!mesh || dtStatusFailed(mesh->init(&params))) {
    // No tile has been passed on yet, so all the data is still ours to free; for tiles without
    // data this frees null.
    for (auto& o : outputs) dtFree(o.data);
    Debug::error("NavMesh: could not create the navigation mesh");
    return nullptr;
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    TileOutput& o = outputs[i];
    if (!o.error.empty()) {
      ++report.errors;
      Debug::error("NavMesh: tile " + std::to_string(i % tilesX) + "," + std::to_string(i / tilesX) +
                   " failed to build (" + o.error + ")");
    }
    if (!o.data) continue;
    // A polygon index has to fit in polyBits or it would run into the tile bits of a reference.
    // With DT_TILE_FREE_DATA the mesh owns the data once addTile succeeds; when the count is too
    // high or addTile fails, it is still ours and is freed here.
    if (o.polygons > params.maxPolys ||
        dtStatusFailed(mesh->addTile(o.data, o.size, DT_TILE_FREE_DATA, 0, nullptr))) {
      dtFree(o.data);
      ++report.errors;
      Debug::error("NavMesh: tile " + std::to_string(i % tilesX) + "," + std::to_string(i / tilesX) +
                   " could not be added to the mesh");
      continue;
    }
    ++report.tiles;
    report.polygons += o.polygons;
  }
  // A mesh without polygons counts as no mesh, but the report keeps its error count, so the caller
  // can tell failed tiles from input with nothing walkable.
  if (report.polygons == 0) return nullptr;
  return mesh;
}

}  // namespace engine::nav
