#include "platform/nav/detail/steering.h"

#include <algorithm>
#include <cmath>

#include "platform/jobs/jobs.h"
#include "platform/nav/detail/corridor_corners.h"
#include "platform/nav/detail/corridor_move.h"
#include "platform/nav/detail/steering_sampler.h"

namespace engine::nav {
namespace {

constexpr int kGrain = 64;                 // agents per chunk of a pass
constexpr int kQueryNodes = 512;           // node pool of a worker's query: local searches only
constexpr int kCheckLookAhead = 10;        // corridor polygons checked for validity each frame
constexpr float kTargetReplanDelay = 1.f;  // s between re-plans of a corridor that ends short
constexpr float kTopologyOptTime = 0.5f;   // s between topology optimisations of one agent
constexpr int kCollisionIterations = 4;
constexpr float kCollisionResolveFactor = 0.7f;
constexpr int kMaxGridSide = 2048;  // cells along one side; a wider crowd gets larger cells
constexpr float kCellsPerRange = 0.25f;  // a grid cell's side, in query ranges
constexpr float kGridMargin = 1e-3f;     // m
// A neighbour threatens when its closest approach within the avoidance
// horizon comes nearer than the two radii plus this share of them.
constexpr float kThreatMargin = 0.5f;
// A threat this close in time is sampled at the agent's own quality; one
// further off at the lowest.
constexpr float kUrgentTime = 0.5f;  // s
// An agent whose velocity is this far from its desired one is not walking
// its own way: turned aside by its body (a side-step round something the
// crowd does not know, such as a car) or setting off. It samples too, at its
// own quality, so the sampler weighs where it is going now: with the desired
// velocity alone, people walked straight back into a car standing on a
// crossing and held it up (sampling only sideways strays, or at the lowest
// quality, held it up longer).
constexpr float kDeflected = 0.5f;  // m/s
// Corners are found every frame while the next one is this near, every
// third frame beyond: an agent passes no corner in between.
constexpr float kCornerReuseDistance = 1.f;  // m
constexpr int kCornerEvery = 3;
// The mesh changes only by a rebuild, which makes a new crowd: polygons are
// checked for validity on one frame in this many, in turn.
constexpr int kValidityEvery = 16;

bool walking(const dtCrowdAgent& ag) { return ag.active && ag.state == DT_CROWDAGENT_STATE_WALKING; }
bool following(const dtCrowdAgent& ag) {
  return ag.targetState != DT_CROWDAGENT_TARGET_NONE && ag.targetState != DT_CROWDAGENT_TARGET_VELOCITY;
}

// When a neighbour at relative position (px, pz) comes within `reach` of
// this agent moving at (vx, vz) relative to it, over [0, horizon]: the
// time of closest approach, or a negative value when it stays further.
float approach(float px, float pz, float vx, float vz, float horizon, float reach) {
  const float vv = vx * vx + vz * vz;
  float t = vv > 1e-8f ? (px * vx + pz * vz) / vv : 0.f;
  t = std::clamp(t, 0.f, horizon);
  const float dx = px - vx * t, dz = pz - vz * t;
  return dx * dx + dz * dz < reach * reach ? t : -1.f;
}

// Toward the next corner, turning early for the one after it.
void smoothSteerDirection(const dtCrowdAgent& ag, float* dir) {
  if (!ag.ncorners) {
    dtVset(dir, 0.f, 0.f, 0.f);
    return;
  }
  const float* p0 = &ag.cornerVerts[0];
  const float* p1 = &ag.cornerVerts[std::min(1, ag.ncorners - 1) * 3];
  float dir0[3], dir1[3];
  dtVsub(dir0, p0, ag.npos);
  dtVsub(dir1, p1, ag.npos);
  dir0[1] = dir1[1] = 0.f;
  const float len0 = dtVlen(dir0), len1 = dtVlen(dir1);
  if (len1 > 0.001f) dtVscale(dir1, dir1, 1.f / len1);
  dir[0] = dir0[0] - dir1[0] * len0 * 0.5f;
  dir[1] = 0.f;
  dir[2] = dir0[2] - dir1[2] * len0 * 0.5f;
  dtVnormalize(dir);
}

void straightSteerDirection(const dtCrowdAgent& ag, float* dir) {
  if (!ag.ncorners) {
    dtVset(dir, 0.f, 0.f, 0.f);
    return;
  }
  dtVsub(dir, &ag.cornerVerts[0], ag.npos);
  dir[1] = 0.f;
  dtVnormalize(dir);
}

float distanceToGoal(const dtCrowdAgent& ag, float range) {
  if (!ag.ncorners) return range;
  if (!(ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END)) return range;
  return std::min(dtVdist2D(ag.npos, &ag.cornerVerts[(ag.ncorners - 1) * 3]), range);
}

}  // namespace

struct Steering::Worker {
  dtNavMeshQuery* query = nullptr;
  SteeringSampler avoidance;
  ~Worker() { dtFreeNavMeshQuery(query); }
};

Steering::Steering(const dtNavMesh& mesh) : mesh_(mesh) {}
Steering::~Steering() = default;

Steering::Worker& Steering::worker(int index) { return *workers_[static_cast<std::size_t>(index)]; }

void Steering::buildGrid(dtCrowd& crowd, int slots) {
  const auto n = static_cast<std::size_t>(slots);
  cellOf_.assign(n, -1);
  index_.resize(n);
  dispX_.assign(n, 0.f);
  dispZ_.assign(n, 0.f);
  sample_.assign(n, 0);
  float minX = 0.f, minZ = 0.f, maxX = 0.f, maxZ = 0.f, range = 0.f;
  bool any = false;
  for (int i = 0; i < slots; ++i) {
    const dtCrowdAgent& ag = *crowd.getEditableAgent(i);
    if (!ag.active || !std::isfinite(ag.npos[0]) || !std::isfinite(ag.npos[2])) continue;
    if (!any) {
      minX = maxX = ag.npos[0];
      minZ = maxZ = ag.npos[2];
      any = true;
    }
    minX = std::min(minX, ag.npos[0]);
    maxX = std::max(maxX, ag.npos[0]);
    minZ = std::min(minZ, ag.npos[2]);
    maxZ = std::max(maxZ, ag.npos[2]);
    range = std::max(range, ag.params.collisionQueryRange);
  }
  // A quarter of the query range per cell: a query widens ring by ring from
  // its own cell and stops once no further cell can hold a nearer agent.
  cell_ = std::max(0.1f, range * kCellsPerRange);
  cell_ = std::max({cell_, (maxX - minX) / (kMaxGridSide - 1), (maxZ - minZ) / (kMaxGridSide - 1)});
  minX_ = minX;
  minZ_ = minZ;
  gridW_ = any ? static_cast<int>((maxX - minX) / cell_) + 1 : 0;
  gridH_ = any ? static_cast<int>((maxZ - minZ) / cell_) + 1 : 0;
  cellStart_.assign(static_cast<std::size_t>(gridW_ * gridH_ + 1), 0);
  for (int i = 0; i < slots; ++i) {
    const dtCrowdAgent& ag = *crowd.getEditableAgent(i);
    if (!ag.active || !std::isfinite(ag.npos[0]) || !std::isfinite(ag.npos[2])) continue;
    const int cx = std::min(gridW_ - 1, static_cast<int>((ag.npos[0] - minX_) / cell_));
    const int cz = std::min(gridH_ - 1, static_cast<int>((ag.npos[2] - minZ_) / cell_));
    const int c = cz * gridW_ + cx;
    cellOf_[static_cast<std::size_t>(i)] = c;
    ++cellStart_[static_cast<std::size_t>(c) + 1];
  }
  for (std::size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
  sorted_.resize(static_cast<std::size_t>(cellStart_.back()));
  entries_.resize(sorted_.size());
  std::vector<int>& fill = replans_;  // reused as the cells' fill counters
  fill.assign(cellStart_.begin(), cellStart_.end() - 1);
  for (int i = 0; i < slots; ++i) {
    const int c = cellOf_[static_cast<std::size_t>(i)];
    if (c < 0) continue;
    const auto at = static_cast<std::size_t>(fill[static_cast<std::size_t>(c)]++);
    const dtCrowdAgent& ag = *crowd.getEditableAgent(i);
    sorted_[at] = i;
    index_[static_cast<std::size_t>(i)] = static_cast<int>(at);
    entries_[at] = {ag.npos[0], ag.npos[1], ag.npos[2], ag.params.height};
  }
  fill.clear();
}

// The nearest agents in range and within half the two heights vertically,
// nearest first (ties by slot).
void Steering::findNeighbours(dtCrowdAgent& ag, int slot) const {
  const int previous = ag.nneis;
  ag.nneis = 0;
  if (gridW_ == 0 || cellOf_[static_cast<std::size_t>(slot)] < 0) return;
  const float range = ag.params.collisionQueryRange;
  const float px = ag.npos[0], py = ag.npos[1], pz = ag.npos[2];
  const float range2 = range * range;
  const auto counts = [&](const Entry& e) { return std::abs(py - e.y) < (ag.params.height + e.h) * 0.5f; };
  // Last frame's six, where they stand now, bound the sixth nearest: only
  // the cells within that distance need looking at.
  float bound2 = -1.f;
  if (previous == DT_CROWDAGENT_MAX_NEIGHBOURS) {
    for (int j = 0; j < previous; ++j) {
      const int other = ag.neis[j].idx;
      if (other == slot || other < 0 || other >= static_cast<int>(index_.size()) ||
          cellOf_[static_cast<std::size_t>(other)] < 0) {
        bound2 = -1.f;
        break;
      }
      const Entry& e = entries_[static_cast<std::size_t>(index_[static_cast<std::size_t>(other)])];
      const float dx = px - e.x, dz = pz - e.z;
      const float d2 = dx * dx + dz * dz;
      if (d2 > range2 || !counts(e)) {
        bound2 = -1.f;
        break;
      }
      bound2 = std::max(bound2, d2);
    }
  }
  const int cx = std::clamp(static_cast<int>(std::floor((px - minX_) / cell_)), 0, gridW_ - 1);
  const int cz = std::clamp(static_cast<int>(std::floor((pz - minZ_) / cell_)), 0, gridH_ - 1);
  // How far the agent stands inside its own cell: cells r rings out are at
  // least (r - 1) cells and this much away.
  const float fx = px - (minX_ + static_cast<float>(cx) * cell_);
  const float fz = pz - (minZ_ + static_cast<float>(cz) * cell_);
  const float inside = std::max(0.f, std::min({fx, cell_ - fx, fz, cell_ - fz}));
  auto scan = [&](int row, int x0, int x1) {
    const int begin = cellStart_[static_cast<std::size_t>(row * gridW_ + x0)];
    const int end = cellStart_[static_cast<std::size_t>(row * gridW_ + x1 + 1)];
    for (int s = begin; s < end; ++s) {
      const Entry& e = entries_[static_cast<std::size_t>(s)];
      const float dx = px - e.x, dz = pz - e.z;
      const float d2 = dx * dx + dz * dz;
      if (d2 > range2) continue;
      // A full list takes no one further than its last.
      if (ag.nneis == DT_CROWDAGENT_MAX_NEIGHBOURS && d2 > ag.neis[DT_CROWDAGENT_MAX_NEIGHBOURS - 1].dist) continue;
      if (!counts(e)) continue;
      const int j = sorted_[static_cast<std::size_t>(s)];
      if (j == slot) continue;
      // Insert in order; the farthest falls off a full list.
      int at = ag.nneis;
      while (at > 0 && (ag.neis[at - 1].dist > d2 || (ag.neis[at - 1].dist == d2 && ag.neis[at - 1].idx > j)))
        --at;
      if (at >= DT_CROWDAGENT_MAX_NEIGHBOURS) continue;
      const int last = std::min(ag.nneis, DT_CROWDAGENT_MAX_NEIGHBOURS - 1);
      for (int m = last; m > at; --m) ag.neis[m] = ag.neis[m - 1];
      ag.neis[at].idx = j;
      ag.neis[at].dist = d2;
      ag.nneis = std::min(ag.nneis + 1, DT_CROWDAGENT_MAX_NEIGHBOURS);
    }
  };
  if (bound2 >= 0.f) {
    // A small margin: an agent on a cell's edge may have been filed in its neighbour.
    const float reach = std::sqrt(bound2) + kGridMargin;
    const auto cellX = [&](float v) {
      return std::clamp(static_cast<int>(std::floor((v - minX_) / cell_)), 0, gridW_ - 1);
    };
    const auto cellZ = [&](float v) {
      return std::clamp(static_cast<int>(std::floor((v - minZ_) / cell_)), 0, gridH_ - 1);
    };
    const int x0 = cellX(px - reach), x1 = cellX(px + reach);
    for (int row = cellZ(pz - reach); row <= cellZ(pz + reach); ++row) scan(row, x0, x1);
    return;
  }
  for (int r = 0;; ++r) {
    if (r > 0) {
      // A small margin: an agent on a cell's edge may have been filed in its neighbour.
      const float nearest = static_cast<float>(r - 1) * cell_ + inside - kGridMargin;
      if (nearest > range) break;
      if (ag.nneis == DT_CROWDAGENT_MAX_NEIGHBOURS && nearest > 0.f &&
          ag.neis[DT_CROWDAGENT_MAX_NEIGHBOURS - 1].dist < nearest * nearest)
        break;
    }
    const int x0 = cx - r, x1 = cx + r, z0 = cz - r, z1 = cz + r;
    if (x0 < 0 && z0 < 0 && x1 >= gridW_ && z1 >= gridH_) break;  // the whole grid is done
    const int lo = std::max(x0, 0), hi = std::min(x1, gridW_ - 1);
    for (int row = std::max(z0, 0); row <= std::min(z1, gridH_ - 1); ++row) {
      if (row == z0 || row == z1) {
        scan(row, lo, hi);
      } else {
        if (x0 >= 0) scan(row, x0, x0);
        if (x1 < gridW_) scan(row, x1, x1);
      }
    }
  }
}

void Steering::update(dtCrowd& crowd, int slots, float dt) {
  const int threads = Jobs::threads();
  while (static_cast<int>(workers_.size()) < threads) {
    auto w = std::make_unique<Worker>();
    w->query = dtAllocNavMeshQuery();
    if (!w->query || dtStatusFailed(w->query->init(&mesh_, kQueryNodes)))
      return;  // out of memory: the crowd stands still this frame
    workers_.push_back(std::move(w));
  }
  auto agent = [&crowd](int i) -> dtCrowdAgent& { return *crowd.getEditableAgent(i); };
  auto filter = [&crowd](const dtCrowdAgent& ag) { return crowd.getFilter(ag.params.queryFilterType); };
  auto pass = [slots](const std::function<void(int, int)>& body) {
    Jobs::parallelForWorker(slots, kGrain, [&](int begin, int end, int w) {
      for (int i = begin; i < end; ++i) body(i, w);
    });
  };

  // Topology: the agent waiting longest (the later of equals), one per frame.
  {
    dtCrowdAgent* longest = nullptr;
    for (int i = 0; i < slots; ++i) {
      dtCrowdAgent& ag = agent(i);
      if (!walking(ag) || !following(ag) || !(ag.params.updateFlags & DT_CROWD_OPTIMIZE_TOPO)) continue;
      ag.topologyOptTime += dt;
      if (ag.topologyOptTime >= kTopologyOptTime &&
          (!longest || ag.topologyOptTime >= longest->topologyOptTime))
        longest = &ag;
    }
    if (longest) {
      longest->corridor.optimizePathTopology(worker(0).query, filter(*longest));
      longest->topologyOptTime = 0.f;
    }
  }

  buildGrid(crowd, slots);
  corners_.resize(static_cast<std::size_t>(slots));
  ++frame_;
  std::vector<std::uint8_t>& replan = sample_;  // reused: set here, collected below, cleared for sampling

  // Validity, the local boundary, neighbours, corners and the desired velocity.
  pass([&](int i, int w) {
    dtCrowdAgent& ag = agent(i);
    if (!walking(ag)) return;
    dtNavMeshQuery* q = worker(w).query;
    const dtQueryFilter* f = filter(ag);
    ag.targetReplanTime += dt;
    bool again = false;
    const bool check = (frame_ + static_cast<std::uint64_t>(i)) % kValidityEvery == 0;
    if (check && !q->isValidPolyRef(ag.corridor.getFirstPoly(), f)) {
      float nearest[3];
      dtVcopy(nearest, ag.npos);
      dtPolyRef ref = 0;
      q->findNearestPoly(ag.npos, crowd.getQueryHalfExtents(), f, &ref, nearest);
      if (!ref) {
        ag.corridor.reset(0, ag.npos);
        ag.partial = false;
        ag.boundary.reset();
        ag.state = DT_CROWDAGENT_STATE_INVALID;
        ag.nneis = 0;
        dtVset(ag.dvel, 0.f, 0.f, 0.f);
        return;
      }
      ag.corridor.fixPathStart(ref, nearest);
      ag.boundary.reset();
      dtVcopy(ag.npos, nearest);
      again = true;
    }
    if (following(ag)) {
      if (check && !ag.corridor.isValid(kCheckLookAhead, q, f)) again = true;
      if (ag.targetState == DT_CROWDAGENT_TARGET_VALID && ag.targetReplanTime > kTargetReplanDelay &&
          ag.corridor.getPathCount() < kCheckLookAhead && ag.corridor.getLastPoly() != ag.targetRef)
        again = true;
      if (again) ag.targetReplanTime = 0.f;
      replan[static_cast<std::size_t>(i)] = again;
    }

    const float updateThr = ag.params.collisionQueryRange * 0.25f;
    if (dtVdist2DSqr(ag.npos, ag.boundary.getCenter()) > updateThr * updateThr ||
        (check && !ag.boundary.isValid(q, f)))
      ag.boundary.update(ag.corridor.getFirstPoly(), ag.npos, ag.params.collisionQueryRange, q, f);
    findNeighbours(ag, i);

    if (!following(ag)) {
      // No path: the agent stands (a velocity left from an old path would carry it on).
      ag.ncorners = 0;
      ag.desiredSpeed = 0.f;
      dtVset(ag.dvel, 0.f, 0.f, 0.f);
      return;
    }
    Corners& known = corners_[static_cast<std::size_t>(i)];
    const bool reuse = (frame_ + static_cast<std::uint64_t>(i)) % kCornerEvery != 0 && ag.ncorners > 0 &&
                       known.first == ag.corridor.getFirstPoly() &&
                       known.count == ag.corridor.getPathCount() &&
                       dtVequal(known.target, ag.corridor.getTarget()) &&
                       dtVdist2DSqr(ag.npos, ag.cornerVerts) > kCornerReuseDistance * kCornerReuseDistance;
    if (!reuse) {
      ag.ncorners =
          findCorridorCorners(ag.corridor, ag.cornerVerts, ag.cornerFlags, ag.cornerPolys, DT_CROWDAGENT_MAX_CORNERS, q);
      if ((ag.params.updateFlags & DT_CROWD_OPTIMIZE_VIS) && ag.ncorners > 0) {
        const float* target = &ag.cornerVerts[std::min(1, ag.ncorners - 1) * 3];
        ag.corridor.optimizePathVisibility(target, ag.params.pathOptimizationRange, q, f);
      }
      known.first = ag.corridor.getFirstPoly();
      known.count = ag.corridor.getPathCount();
      dtVcopy(known.target, ag.corridor.getTarget());
    }
    float dvel[3];
    if (ag.params.updateFlags & DT_CROWD_ANTICIPATE_TURNS)
      smoothSteerDirection(ag, dvel);
    else
      straightSteerDirection(ag, dvel);
    const float slowDownRadius = ag.params.radius * 2.f;
    const float speedScale = distanceToGoal(ag, slowDownRadius) / slowDownRadius;
    ag.desiredSpeed = ag.params.maxSpeed;
    dtVscale(ag.dvel, dvel, ag.desiredSpeed * speedScale);
  });
  replans_.clear();
  for (int i = 0; i < slots; ++i)
    if (replan[static_cast<std::size_t>(i)]) replans_.push_back(i);
  std::fill(sample_.begin(), sample_.end(), std::uint8_t{0});

  // What the avoidance reads of the neighbours, in one run of memory: an
  // agent's neighbours are scattered over the crowd's large agent records.
  movers_.resize(static_cast<std::size_t>(slots));
  pass([&](int i, int) {
    const dtCrowdAgent& ag = agent(i);
    if (!ag.active) return;
    Mover& m = movers_[static_cast<std::size_t>(i)];
    dtVcopy(m.pos, ag.npos);
    dtVcopy(m.vel, ag.vel);
    dtVcopy(m.dvel, ag.dvel);
    m.radius = ag.params.radius;
  });

  // Avoidance: velocities sampled against neighbours and walls only when a
  // neighbour's closest approach within the horizon would come too near;
  // otherwise the desired velocity stands.
  pass([&](int i, int w) {
    dtCrowdAgent& ag = agent(i);
    if (!walking(ag)) return;
    if (!(ag.params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE)) {
      dtVcopy(ag.nvel, ag.dvel);
      return;
    }
    const dtObstacleAvoidanceParams* params =
        crowd.getObstacleAvoidanceParams(ag.params.obstacleAvoidanceType);
    const float horizon = params ? params->horizTime : 0.f;
    // The neighbours that threaten, or stand within twice the two radii:
    // the sampler weighs only these.
    float soonest = -1.f;  // time of the nearest threat
    int relevant[DT_CROWDAGENT_MAX_NEIGHBOURS];
    int nrelevant = 0;
    for (int j = 0; j < ag.nneis; ++j) {
      const Mover& nei = movers_[static_cast<std::size_t>(ag.neis[j].idx)];
      const float px = nei.pos[0] - ag.npos[0], pz = nei.pos[2] - ag.npos[2];
      const float rs = ag.params.radius + nei.radius;
      const float reach = rs * (1.f + kThreatMargin);
      bool near = px * px + pz * pz < 4.f * rs * rs;
      for (const float t :
           {approach(px, pz, ag.dvel[0] - nei.vel[0], ag.dvel[2] - nei.vel[2], horizon, reach),
            approach(px, pz, ag.vel[0] - nei.vel[0], ag.vel[2] - nei.vel[2], horizon, reach)}) {
        if (t < 0.f) continue;
        near = true;
        if (soonest < 0.f || t < soonest) soonest = t;
      }
      if (near) relevant[nrelevant++] = ag.neis[j].idx;
    }
    if (soonest < 0.f && dtVdist2DSqr(ag.vel, ag.dvel) > kDeflected * kDeflected) soonest = 0.f;
    if (soonest < 0.f || !params) {
      dtVcopy(ag.nvel, ag.dvel);
      return;
    }
    SteeringSampler& oa = worker(w).avoidance;
    oa.reset();
    for (int j = 0; j < nrelevant; ++j) {
      const Mover& nei = movers_[static_cast<std::size_t>(relevant[j])];
      oa.addCircle(nei.pos, nei.radius, nei.vel, nei.dvel);
    }
    // Walls facing the agent and near enough for a sampled velocity to reach
    // within a second (the sampler tests no further).
    const float reach = ag.desiredSpeed + 0.01f;
    for (int j = 0; j < ag.boundary.getSegmentCount(); ++j) {
      const float* s = ag.boundary.getSegment(j);
      if (dtTriArea2D(ag.npos, s, s + 3) < 0.f) continue;
      float t = 0.f;
      if (dtDistancePtSegSqr2D(ag.npos, s, s + 3, t) > reach * reach) continue;
      oa.addSegment(s, s + 3);
    }
    if (soonest >= kUrgentTime) params = crowd.getObstacleAvoidanceParams(0);
    oa.sampleAdaptive(ag.npos, ag.params.radius, ag.desiredSpeed, ag.vel, ag.dvel, ag.nvel, *params);
    sample_[static_cast<std::size_t>(i)] = 1;
  });
  sampled_ = static_cast<int>(std::count(sample_.begin(), sample_.end(), std::uint8_t{1}));

  // Velocity towards the chosen one, within the acceleration, and the step.
  pass([&](int i, int) {
    dtCrowdAgent& ag = agent(i);
    if (!walking(ag)) return;
    const float maxDelta = ag.params.maxAcceleration * dt;
    float dv[3];
    dtVsub(dv, ag.nvel, ag.vel);
    const float ds = dtVlen(dv);
    if (ds > maxDelta) dtVscale(dv, dv, maxDelta / ds);
    dtVadd(ag.vel, ag.vel, dv);
    if (dtVlen(ag.vel) > 0.0001f)
      dtVmad(ag.npos, ag.npos, ag.vel, dt);
    else
      dtVset(ag.vel, 0.f, 0.f, 0.f);
  });

  // Overlapping neighbours push each other apart, over a few iterations.
  // The iterations read and write only a compact copy of each agent
  // (position, radius, neighbours), written back to the agent after them.
  bodies_.resize(static_cast<std::size_t>(slots));
  pass([&](int i, int) {
    const dtCrowdAgent& ag = agent(i);
    Body& b = bodies_[static_cast<std::size_t>(i)];
    b.walking = walking(ag);
    b.nneis = b.walking ? ag.nneis : 0;
    if (!ag.active) return;
    b.x = ag.npos[0];
    b.z = ag.npos[2];
    b.radius = ag.params.radius;
    for (int j = 0; j < b.nneis; ++j) b.neis[j] = ag.neis[j].idx;
  });
  for (int iter = 0; iter < kCollisionIterations; ++iter) {
    pass([&](int i, int) {
      const auto k = static_cast<std::size_t>(i);
      dispX_[k] = dispZ_[k] = 0.f;
      const Body& self = bodies_[k];
      if (!self.walking) return;
      float dispX = 0.f, dispZ = 0.f;
      float w = 0.f;
      for (int j = 0; j < self.nneis; ++j) {
        const int other = self.neis[j];
        const Body& nei = bodies_[static_cast<std::size_t>(other)];
        float diffX = self.x - nei.x, diffZ = self.z - nei.z;
        float dist = diffX * diffX + diffZ * diffZ;
        const float rs = self.radius + nei.radius;
        if (dist > rs * rs) continue;
        dist = std::sqrt(dist);
        float pen = rs - dist;
        if (dist < 0.0001f) {
          // On top of each other: diverging directions, by slot.
          const dtCrowdAgent& ag = agent(i);
          diffX = i > other ? -ag.dvel[2] : ag.dvel[2];
          diffZ = i > other ? ag.dvel[0] : -ag.dvel[0];
          pen = 0.01f;
        } else {
          pen = (1.f / dist) * (pen * 0.5f) * kCollisionResolveFactor;
        }
        dispX += diffX * pen;
        dispZ += diffZ * pen;
        w += 1.f;
      }
      if (w > 0.0001f) {
        dispX *= 1.f / w;
        dispZ *= 1.f / w;
      }
      dispX_[k] = dispX;
      dispZ_[k] = dispZ;
    });
    pass([&](int i, int) {
      const auto k = static_cast<std::size_t>(i);
      Body& b = bodies_[k];
      if (!b.walking) return;
      b.x += dispX_[k];
      b.z += dispZ_[k];
    });
  }

  // Along the mesh surface: the corridor keeps the agent on it.
  pass([&](int i, int w) {
    dtCrowdAgent& ag = agent(i);
    if (!walking(ag)) return;
    ag.npos[0] = bodies_[static_cast<std::size_t>(i)].x;
    ag.npos[2] = bodies_[static_cast<std::size_t>(i)].z;
    moveCorridorPosition(ag.corridor, kCrowdCorridorSize, ag.npos, worker(w).query, filter(ag));
    dtVcopy(ag.npos, ag.corridor.getPos());
    if (!following(ag)) {
      ag.corridor.reset(ag.corridor.getFirstPoly(), ag.npos);
      ag.partial = false;
    }
  });
}

}  // namespace engine::nav
