#include "platform/nav/navigation_system.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/log/log.h"
#include "platform/nav/detail/build_geometry.h"
#include "platform/nav/detail/corridor_move.h"
#include "platform/nav/detail/crowd.h"
#include "platform/nav/detail/detour.h"
#include "platform/nav/detail/mesh_builder.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/nav/nav_mesh_geometry.h"

namespace engine {

static_assert(sizeof(dtPolyRef) == sizeof(std::uint32_t), "agents keep polygon ids as 32-bit values");

namespace nav {
namespace {

constexpr int kMaxPathPolys = 4096;  // longest path planned, in polygons
constexpr int kQueryNodes = 16384;   // A* node pool; a path across a large city fits
constexpr int kRefillBelow = 64;     // polygons left in a corridor before more of the path is handed over
constexpr float kPointExtents[3] = {2.f, 4.f, 2.f};   // m; how far a query point is mapped onto the mesh
constexpr float kMaxSearch = 1e4f;                    // m; caps search boxes so tile ranges stay finite
constexpr float kEdgeSearch[3] = {8.f, 64.f, 512.f};  // m; wider and wider searches for the closest edge

struct QueryDeleter {
  void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};

const float* f3(const Vec3& v) { return &v.x; }

dtQueryFilter filterFor(int areaMask) {
  dtQueryFilter f;
  f.setIncludeFlags(static_cast<unsigned short>(areaMask & 0xffff));
  f.setExcludeFlags(0);
  return f;
}

}  // namespace

// The header passes polygon ids as 32 bits, so Detour's types stay private.
static_assert(sizeof(dtPolyRef) == sizeof(std::uint32_t), "polygon ids are 32-bit in this Detour build");

// An agent's last samplePosition. Most questions repeat the agent's last one
// (a body standing, or held at an edge), and the answer depends only on the
// question, the agent's polygon and the mesh.
struct SampleMemo {
  dtPolyRef first = 0;  // the agent's polygon when asked; 0 keeps nothing
  Vec3 source{0.f};
  float maxDistance = 0.f;
  int areaMask = 0;
  bool found = false;
  dtPolyRef answeredBy = 0;  // the polygon under the source, 0 for the mesh search
  NavMeshHit hit;
};

// Recent answers of the mesh search, per thread. A body that stands still
// asks the same question every frame, and the answer depends only on the
// question and the mesh.
struct SearchCache {
  struct Entry {
    std::uint64_t mesh = 0;  // the mesh's serial; 0 is an empty entry
    Vec3 source{0.f};
    float maxDistance = 0.f;
    int areaMask = 0;
    bool found = false;
    NavMeshHit hit;
  };
  static constexpr std::size_t kSize = 512;
  std::array<Entry, kSize> entries{};

  static std::size_t slot(const Vec3& source, float maxDistance) {
    std::uint32_t b[4];
    std::memcpy(b, &source, sizeof(Vec3));
    std::memcpy(b + 3, &maxDistance, sizeof(float));
    std::uint32_t h = b[0] * 0x9E3779B1u ^ b[1] * 0x85EBCA77u ^ b[2] * 0xC2B2AE3Du ^ b[3];
    h ^= h >> 15;
    return h & (kSize - 1);
  }
};

// Each mesh a system takes gets a serial no other mesh had.
std::atomic<std::uint64_t> gMeshSerial{0};

struct Runtime {
  NavMeshBuildSettings settings;
  NavMeshBuildReport report;
  NavMeshPtr mesh;
  std::uint64_t meshSerial = 0;
  std::unique_ptr<dtNavMeshQuery, QueryDeleter> query;  // queries and path planning
  std::unique_ptr<Crowd> crowd;
  std::vector<NavMeshAgent*> agents;  // enabled agents, on a mesh or not
  bool referenceSteering = true;
  // Scratch sized once, so planning and the per-frame pass do not allocate.
  std::vector<dtPolyRef> path = std::vector<dtPolyRef>(kMaxPathPolys);
  std::vector<float> corners = std::vector<float>((kMaxPathPolys + 2) * 3);
  std::vector<unsigned char> cornerFlags = std::vector<unsigned char>(kMaxPathPolys + 2);
  std::vector<dtPolyRef> cornerRefs = std::vector<dtPolyRef>(kMaxPathPolys + 2);

  // By crowd slot: an agent writes only its own; slots are added as agents are placed.
  std::vector<SampleMemo> sampleMemo;

  // Detour's nearest polygon is the nearest of those whose bounds touch the
  // box, and its nearest point can lie far outside the box; such a result is
  // no result.
  dtPolyRef nearestPoly(const float* center, const float* ext, const dtQueryFilter& filter, float* nearest,
                        bool* over = nullptr) const {
    dtPolyRef ref = 0;
    bool isOver = false;
    query->findNearestPoly(center, ext, &filter, &ref, nearest, &isOver);
    if (over) *over = isOver;
    if (!ref) return 0;
    for (int i = 0; i < 3; ++i)
      if (std::abs(nearest[i] - center[i]) > ext[i] * 1.0001f + 1e-4f) return 0;
    return ref;
  }

  // Length of the straight path from `from` to `to` through `polys`.
  float straightLength(const float* from, const float* to, const dtPolyRef* polys, int count) {
    int n = 0;
    const int cap = static_cast<int>(cornerFlags.size());
    query->findStraightPath(from, to, polys, count, corners.data(), cornerFlags.data(), cornerRefs.data(), &n,
                            cap);
    float len = 0.f;
    const float* prev = from;
    for (int i = 0; i < n; ++i) {
      len += dtVdist(prev, &corners[3 * i]);
      prev = &corners[3 * i];
    }
    if (n == cap) len += dtVdist(prev, to);
    return len;
  }

  Vec3 polyNormal(dtPolyRef ref) const {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(mesh->getTileAndPolyByRef(ref, &tile, &poly))) return kUp;
    Vec3 n(0.f);
    for (int i = 0; i < poly->vertCount; ++i) {  // Newell's method
      const Vec3 a = toVec3(&tile->verts[poly->verts[i] * 3]);
      const Vec3 b = toVec3(&tile->verts[poly->verts[(i + 1) % poly->vertCount] * 3]);
      n += Vec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    }
    n = normalizedOrZero(n);
    if (n.y < 0.f) n = -n;
    return glm::length2(n) > 0.f ? n : kUp;
  }

  int areaMaskOf(dtPolyRef ref) const {
    unsigned char area = 0;
    if (dtStatusFailed(mesh->getPolyArea(ref, &area))) return 0;
    return 1 << area;
  }

  bool closestEdge(dtPolyRef start, const float* pos, const dtQueryFilter& filter, NavMeshHit& hit) const {
    for (float radius : kEdgeSearch) {
      float dist = radius, at[3], normal[3] = {0.f, 0.f, 0.f};
      dtVcopy(at, pos);
      if (dtStatusFailed(query->findDistanceToWall(start, pos, radius, &filter, &dist, at, normal)))
        return false;
      if (dist < radius) {  // Detour reports the search radius itself when no wall lies inside it
        hit.position = toVec3(at);
        hit.normal = toVec3(normal);
        hit.distance = dist;
        hit.mask = areaMaskOf(start);
        hit.hit = true;
        return true;
      }
    }
    return false;
  }
};

}  // namespace nav

namespace {

Vec3 upOffset(const NavMeshAgent& a) { return kUp * a.baseOffset(); }
bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

NavigationSystem::NavigationSystem(World& world) : world_(world), rt_(std::make_unique<nav::Runtime>()) {}

NavigationSystem::~NavigationSystem() {
  // Agents still enabled (a world torn down) forget this system.
  for (NavMeshAgent* a : rt_->agents) {
    a->system_ = nullptr;
    a->listIndex_ = -1;
    a->crowdIndex_ = -1;
  }
}

bool NavigationSystem::hasMesh() const { return rt_->mesh != nullptr; }
NavMeshBuildSettings& NavigationSystem::buildSettings() { return rt_->settings; }
const NavMeshBuildReport& NavigationSystem::lastBuild() const { return rt_->report; }
int NavigationSystem::agentCount() const { return rt_->crowd ? rt_->crowd->count() : 0; }
int NavigationSystem::crowdCapacity() const { return rt_->crowd ? rt_->crowd->capacity() : 0; }
void NavigationSystem::setReferenceSteering(bool on) { rt_->referenceSteering = on; }
bool NavigationSystem::referenceSteering() const { return rt_->referenceSteering; }
int NavigationSystem::avoidanceSampled() const {
  return rt_->crowd && !rt_->referenceSteering ? rt_->crowd->sampledLastUpdate() : 0;
}

void NavigationSystem::sceneLoaded() { build(); }

// ---- building ----

bool NavigationSystem::build() {
  nav::BuildGeometry geometry;
  for (NavMeshGeometry* g : world_.findObjectsOfType<NavMeshGeometry>())
    if (g->enabled()) g->collect(geometry);
  nav::NavMeshPtr mesh = nav::buildNavMesh(geometry, rt_->settings, rt_->report);
  if (!mesh && geometry.triangleCount() > 0)
    Debug::warning("NavMesh: nothing in the scene is walkable; there is no navigation mesh");

  // Agents keep their place and, with autoRepath, their destination across a rebuild.
  struct Kept {
    NavMeshAgent* agent;
    Vec3 meshPoint;
    bool replan;
  };
  std::vector<Kept> kept;
  kept.reserve(rt_->agents.size());
  for (NavMeshAgent* a : rt_->agents) {
    const bool placed = a->crowdIndex_ >= 0;
    const Vec3 p = placed ? nextPosition(*a) - upOffset(*a) : a->transform().position() - upOffset(*a);
    kept.push_back({a, p, placed && hasPath(*a) && a->autoRepath()});
    unplace(*a);
  }
  rt_->crowd.reset();
  rt_->query.reset();
  rt_->sampleMemo.clear();  // a new mesh may reuse the old one's polygon ids
  rt_->mesh = std::move(mesh);
  rt_->meshSerial = ++nav::gMeshSerial;
  if (rt_->mesh) {
    rt_->query.reset(dtAllocNavMeshQuery());
    if (!rt_->query || dtStatusFailed(rt_->query->init(rt_->mesh.get(), nav::kQueryNodes))) {
      Debug::error("NavMesh: could not create the mesh query");
      rt_->query.reset();
      rt_->mesh.reset();
    } else {
      rt_->crowd = std::make_unique<nav::Crowd>(*rt_->mesh);
    }
  }
  for (const Kept& k : kept) {
    if (place(*k.agent, k.meshPoint) && k.replan) plan(*k.agent, k.agent->destination_);
  }
  return hasMesh();
}

// ---- mesh queries ----

namespace {
bool sameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }
}  // namespace

bool NavigationSystem::samplePosition(const Vec3& source, NavMeshHit& hit, float maxDistance,
                                      int areaMask) const {
  hit = NavMeshHit{};
  if (!rt_->query || !isFinite(source) || !(maxDistance >= 0.f)) return false;
  thread_local nav::SearchCache cache;
  nav::SearchCache::Entry& e = cache.entries[nav::SearchCache::slot(source, maxDistance)];
  if (e.mesh == rt_->meshSerial && sameBits(e.source, source) && sameBits(e.maxDistance, maxDistance) &&
      e.areaMask == areaMask) {
    hit = e.hit;
    return e.found;
  }
  e.found = searchMesh(source, hit, maxDistance, areaMask);
  e.mesh = rt_->meshSerial;
  e.source = source;
  e.maxDistance = maxDistance;
  e.areaMask = areaMask;
  e.hit = hit;
  return e.found;
}

bool NavigationSystem::searchMesh(const Vec3& source, NavMeshHit& hit, float maxDistance, int areaMask) const {
  const float r = std::min(maxDistance, nav::kMaxSearch);
  const float ext[3] = {r, r, r};
  const dtQueryFilter filter = nav::filterFor(areaMask);
  float nearest[3];
  const dtPolyRef ref = rt_->nearestPoly(nav::f3(source), ext, filter, nearest);
  if (!ref) return false;
  const float d = distance(source, nav::toVec3(nearest));
  if (d > maxDistance) return false;  // the search box reaches further than the sphere
  hit.position = nav::toVec3(nearest);
  hit.normal = rt_->polyNormal(ref);
  hit.distance = d;
  hit.mask = rt_->areaMaskOf(ref);
  hit.hit = true;
  return true;
}

bool NavigationSystem::findClosestEdge(const Vec3& source, NavMeshHit& hit, int areaMask) const {
  hit = NavMeshHit{};
  if (!rt_->query || !isFinite(source)) return false;
  const dtQueryFilter filter = nav::filterFor(areaMask);
  float nearest[3];
  const dtPolyRef ref = rt_->nearestPoly(nav::f3(source), nav::kPointExtents, filter, nearest);
  return ref && rt_->closestEdge(ref, nearest, filter, hit);
}

bool NavigationSystem::raycast(const Vec3& source, const Vec3& target, NavMeshHit& hit, int areaMask) const {
  hit = NavMeshHit{};
  auto blockedAtStart = [&] {
    hit.position = source;
    hit.distance = 0.f;
    hit.hit = true;
    return true;
  };
  if (!rt_->query || !isFinite(source) || !isFinite(target)) return blockedAtStart();
  const dtQueryFilter filter = nav::filterFor(areaMask);
  float startPos[3];
  const dtPolyRef start = rt_->nearestPoly(nav::f3(source), nav::kPointExtents, filter, startPos);
  if (!start) return blockedAtStart();
  float t = 0.f, normal[3] = {0.f, 0.f, 0.f};
  int n = 0;
  if (dtStatusFailed(rt_->query->raycast(start, startPos, nav::f3(target), &filter, &t, normal,
                                         rt_->path.data(), &n, nav::kMaxPathPolys)) ||
      n == 0)
    return blockedAtStart();
  const bool blocked = t <= 1.f;  // Detour's t is FLT_MAX when nothing is hit
  const Vec3 from = nav::toVec3(startPos);
  Vec3 at = blocked ? from + (target - from) * t : target;
  float h = at.y;
  if (dtStatusSucceed(rt_->query->getPolyHeight(rt_->path[n - 1], nav::f3(at), &h))) at.y = h;
  hit.position = at;
  hit.normal = blocked ? nav::toVec3(normal) : Vec3(0.f);
  hit.distance = distance(from, at);
  hit.mask = rt_->areaMaskOf(rt_->path[n - 1]);
  hit.hit = blocked;
  return blocked;
}

bool NavigationSystem::calculatePath(const Vec3& source, const Vec3& target, int areaMask,
                                     NavMeshPath& path) const {
  path.clear();
  if (!rt_->query || !isFinite(source) || !isFinite(target)) return false;
  const dtQueryFilter filter = nav::filterFor(areaMask);
  float startPos[3], endPos[3];
  const dtPolyRef startRef = rt_->nearestPoly(nav::f3(source), nav::kPointExtents, filter, startPos);
  const dtPolyRef endRef = rt_->nearestPoly(nav::f3(target), nav::kPointExtents, filter, endPos);
  if (!startRef || !endRef) return false;
  int n = 0;
  const dtStatus s = rt_->query->findPath(startRef, endRef, startPos, endPos, &filter, rt_->path.data(), &n,
                                          nav::kMaxPathPolys);
  if (dtStatusFailed(s) || n == 0) return false;
  const bool partial = (s & DT_PARTIAL_RESULT) || rt_->path[n - 1] != endRef;
  if (rt_->path[n - 1] != endRef) rt_->query->closestPointOnPoly(rt_->path[n - 1], endPos, endPos, nullptr);
  int nc = 0;
  rt_->query->findStraightPath(startPos, endPos, rt_->path.data(), n, rt_->corners.data(),
                               rt_->cornerFlags.data(), rt_->cornerRefs.data(), &nc,
                               static_cast<int>(rt_->cornerFlags.size()));
  path.corners.reserve(static_cast<std::size_t>(nc));
  for (int i = 0; i < nc; ++i) path.corners.push_back(nav::toVec3(&rt_->corners[3 * i]));
  path.status = partial ? NavMeshPathStatus::Partial : NavMeshPathStatus::Complete;
  return true;
}

bool NavigationSystem::isOnNavMesh(const Vec3& point, float maxVerticalDistance, int areaMask) const {
  if (!rt_->query || !isFinite(point) || !(maxVerticalDistance >= 0.f)) return false;
  const float ext[3] = {0.05f, std::clamp(maxVerticalDistance, 0.01f, nav::kMaxSearch), 0.05f};
  const dtQueryFilter filter = nav::filterFor(areaMask);
  float nearest[3];
  bool over = false;
  const dtPolyRef ref = rt_->nearestPoly(nav::f3(point), ext, filter, nearest, &over);
  if (!ref) return false;
  // A point on a polygon's edge (where moves along the mesh stop) counts as on it.
  const float dx = nearest[0] - point.x, dz = nearest[2] - point.z;
  return (over || dx * dx + dz * dz <= 1e-4f) && std::abs(nearest[1] - point.y) <= maxVerticalDistance;
}

// ---- agents: joining and leaving the crowd ----

namespace {

dtCrowdAgentParams paramsOf(NavMeshAgent& a, unsigned char filter) {
  dtCrowdAgentParams p{};
  p.radius = a.radius();
  p.height = a.height();
  p.maxAcceleration = a.acceleration();
  p.maxSpeed = a.isStopped() ? 0.f : a.speed();
  p.collisionQueryRange = a.radius() * 12.f;
  p.pathOptimizationRange = a.radius() * 30.f;
  p.separationWeight = 0.f;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  if (a.obstacleAvoidanceType() != ObstacleAvoidanceType::None) {
    p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    p.obstacleAvoidanceType = static_cast<unsigned char>(static_cast<int>(a.obstacleAvoidanceType()) - 1);
  }
  p.queryFilterType = filter;
  p.userData = &a;
  return p;
}

// How far from the body an agent looks for the mesh when it is placed.
void placeExtents(const NavMeshAgent& a, float* ext) {
  ext[0] = ext[2] = std::max(1.f, 2.f * a.radius());
  ext[1] = std::max(2.f, a.height());
}

void clearTarget(dtCrowdAgent& ag) {
  ag.targetState = DT_CROWDAGENT_TARGET_NONE;
  ag.targetRef = 0;
  ag.targetPathqRef = DT_PATHQ_INVALID;
  ag.targetReplan = false;
  ag.partial = false;
  ag.ncorners = 0;
}

}  // namespace

void NavigationSystem::enable(NavMeshAgent& a) {
  if (a.listIndex_ >= 0) return;
  a.system_ = this;
  a.listIndex_ = static_cast<int>(rt_->agents.size());
  rt_->agents.push_back(&a);
  if (rt_->crowd) place(a, a.transform().position() - upOffset(a));
}

void NavigationSystem::disable(NavMeshAgent& a) {
  if (a.listIndex_ < 0) return;
  unplace(a);
  auto& list = rt_->agents;
  NavMeshAgent* last = list.back();
  list[static_cast<std::size_t>(a.listIndex_)] = last;
  last->listIndex_ = a.listIndex_;
  list.pop_back();
  a.listIndex_ = -1;
  a.system_ = nullptr;
}

bool NavigationSystem::place(NavMeshAgent& a, const Vec3& meshPoint) {
  if (!rt_->crowd || a.crowdIndex_ >= 0) return a.crowdIndex_ >= 0;
  if (a.agentTypeID() != 0) {
    Debug::warning("NavMeshAgent on \"" + a.name() + "\": there is no navigation mesh for agent type " +
                   std::to_string(a.agentTypeID()));
    return false;
  }
  float ext[3];
  placeExtents(a, ext);
  const dtQueryFilter filter = nav::filterFor(a.areaMask());
  float nearest[3];
  const dtPolyRef ref = isFinite(meshPoint) ? rt_->nearestPoly(nav::f3(meshPoint), ext, filter, nearest) : 0;
  if (!ref) {
    Debug::warning("NavMeshAgent on \"" + a.name() + "\" is not close enough to the navigation mesh");
    return false;
  }
  if (rt_->crowd->count() >= kMaxAgents) {
    Debug::error("NavMeshAgent on \"" + a.name() + "\": the crowd already holds " +
                 std::to_string(kMaxAgents) + " agents, its limit; this agent stays off the navigation mesh");
    return false;
  }
  unsigned char filterIndex = 0;
  if (!rt_->crowd->filterFor(a.areaMask(), filterIndex))
    Debug::error("NavMeshAgent on \"" + a.name() + "\": more than " +
                 std::to_string(nav::Crowd::kMaxFilters) +
                 " different area masks are in use; this agent walks every area");
  const int slot = rt_->crowd->add(nearest, paramsOf(a, filterIndex));
  if (slot < 0) {
    Debug::error("NavMeshAgent on \"" + a.name() + "\" could not be added to the crowd");
    return false;
  }
  a.crowdIndex_ = slot;
  a.route_ = {};
  a.lastWritten_ = a.transform().position();
  if (static_cast<std::size_t>(slot) >= rt_->sampleMemo.size())
    rt_->sampleMemo.resize(static_cast<std::size_t>(std::max(slot + 1, rt_->crowd->capacity())));
  return true;
}

void NavigationSystem::unplace(NavMeshAgent& a) {
  if (a.crowdIndex_ < 0) return;
  rt_->crowd->remove(a.crowdIndex_);
  a.crowdIndex_ = -1;
  a.route_ = {};
}

void NavigationSystem::updateParams(NavMeshAgent& a) {
  if (a.crowdIndex_ < 0) return;
  unsigned char filterIndex = 0;
  if (!rt_->crowd->filterFor(a.areaMask(), filterIndex))
    Debug::error("NavMeshAgent on \"" + a.name() + "\": more than " +
                 std::to_string(nav::Crowd::kMaxFilters) +
                 " different area masks are in use; this agent walks every area");
  rt_->crowd->setParams(a.crowdIndex_, paramsOf(a, filterIndex));
}

// ---- agents: paths ----

bool NavigationSystem::setDestination(NavMeshAgent& a, const Vec3& target) {
  if (!isOnNavMesh(a) || isOnOffMeshLink(a) || !isFinite(target)) return false;
  // The same destination again keeps a complete path that is still being
  // followed: callers repeat their goal every decision, and a path across
  // the city costs a long search. replan() plans it anew.
  if (target == a.destination_ && a.route_.active && !a.route_.partial &&
      rt_->crowd->agent(a.crowdIndex_).targetState == DT_CROWDAGENT_TARGET_VALID)
    return true;
  if (!plan(a, target)) return false;
  a.destination_ = target;
  return true;
}

// Plans the whole path with our own query (the crowd's queue runs a few A*
// steps per frame) and hands the crowd as much as its corridor holds.
bool NavigationSystem::plan(NavMeshAgent& a, const Vec3& target) {
  dtCrowdAgent& ag = rt_->crowd->agent(a.crowdIndex_);
  const dtQueryFilter& filter = rt_->crowd->filter(ag.params.queryFilterType);
  float end[3];
  const dtPolyRef endRef = rt_->nearestPoly(nav::f3(target), nav::kPointExtents, filter, end);
  const dtPolyRef startRef = ag.corridor.getFirstPoly();
  if (!endRef || !startRef) return false;
  int n = 0;
  dtPolyRef* path = rt_->path.data();
  const dtStatus s =
      rt_->query->findPath(startRef, endRef, ag.npos, end, &filter, path, &n, nav::kMaxPathPolys);
  if (dtStatusFailed(s) || n == 0) return false;
  const bool partial = (s & DT_PARTIAL_RESULT) || path[n - 1] != endRef;
  if (path[n - 1] != endRef) rt_->query->closestPointOnPoly(path[n - 1], end, end, nullptr);

  const int m = std::min(n, nav::Crowd::kCorridorPolys);
  float corridorEnd[3];
  dtVcopy(corridorEnd, end);
  if (m < n) rt_->query->closestPointOnPoly(path[m - 1], end, corridorEnd, nullptr);
  ag.corridor.setCorridor(corridorEnd, path, m);

  NavMeshAgent::Route& r = a.route_;
  r.rest.assign(path + m, path + n);
  r.restBegin = 0;
  r.restLength = m < n ? rt_->straightLength(corridorEnd, end, path + m - 1, n - m + 1) : 0.f;
  r.lastInstalled = path[m - 1];
  r.end = nav::toVec3(end);
  r.partial = partial;
  r.active = true;
  r.tailLength = -1.f;

  ag.targetState = DT_CROWDAGENT_TARGET_VALID;
  ag.targetRef = path[m - 1];
  dtVcopy(ag.targetPos, corridorEnd);
  ag.targetPathqRef = DT_PATHQ_INVALID;
  ag.targetReplan = false;
  ag.targetReplanTime = 0.f;
  ag.partial = partial;
  // Corners now, so steering target and remaining distance read the new path before the next frame.
  ag.ncorners = ag.corridor.findCorners(ag.cornerVerts, ag.cornerFlags, ag.cornerPolys,
                                        DT_CROWDAGENT_MAX_CORNERS, rt_->query.get(), &filter);
  return true;
}

void NavigationSystem::refillCorridor(NavMeshAgent& a) {
  NavMeshAgent::Route& r = a.route_;
  if (!r.active || r.restBegin >= r.rest.size()) return;
  dtCrowdAgent& ag = rt_->crowd->agent(a.crowdIndex_);
  if (ag.targetState != DT_CROWDAGENT_TARGET_VALID) return;
  const int n = ag.corridor.getPathCount();
  if (n >= nav::kRefillBelow) return;
  if (ag.corridor.getLastPoly() != r.lastInstalled) {  // the crowd re-planned on its own
    plan(a, r.end);
    return;
  }
  dtPolyRef* path = rt_->path.data();
  std::copy_n(ag.corridor.getPath(), n, path);
  const std::size_t left = r.rest.size() - r.restBegin;
  const int take = static_cast<int>(std::min<std::size_t>(left, nav::Crowd::kCorridorPolys - n));
  std::copy_n(r.rest.data() + r.restBegin, take, path + n);
  r.restBegin += static_cast<std::size_t>(take);
  const int m = n + take;
  float corridorEnd[3];
  dtVcopy(corridorEnd, nav::f3(r.end));
  const bool last = r.restBegin >= r.rest.size();
  if (!last) rt_->query->closestPointOnPoly(path[m - 1], nav::f3(r.end), corridorEnd, nullptr);
  ag.corridor.setCorridor(corridorEnd, path, m);
  r.lastInstalled = path[m - 1];
  ag.targetRef = path[m - 1];
  dtVcopy(ag.targetPos, corridorEnd);
  if (last) {
    r.rest.clear();
    r.restBegin = 0;
    r.restLength = 0.f;
  } else {
    const dtPolyRef* from = r.rest.data() + r.restBegin - 1;
    r.restLength = rt_->straightLength(corridorEnd, nav::f3(r.end), from,
                                       static_cast<int>(r.rest.size() - r.restBegin + 1));
  }
}

bool NavigationSystem::replan(NavMeshAgent& a) {
  if (!isOnNavMesh(a) || isOnOffMeshLink(a)) return false;
  return plan(a, a.destination_);
}

void NavigationSystem::resetPath(NavMeshAgent& a) {
  a.route_ = {};
  if (a.crowdIndex_ < 0) return;
  dtCrowdAgent& ag = rt_->crowd->agent(a.crowdIndex_);
  clearTarget(ag);
  ag.corridor.reset(ag.corridor.getFirstPoly(), ag.npos);
}

bool NavigationSystem::warp(NavMeshAgent& a, const Vec3& position) {
  if (!rt_->crowd || !isFinite(position)) return false;
  const Vec3 meshPoint = position - upOffset(a);
  if (a.crowdIndex_ < 0) {
    if (!place(a, meshPoint)) return false;
  } else {
    float ext[3];
    placeExtents(a, ext);
    dtCrowdAgent& ag = rt_->crowd->agent(a.crowdIndex_);
    float nearest[3];
    const dtPolyRef ref =
        rt_->nearestPoly(nav::f3(meshPoint), ext, rt_->crowd->filter(ag.params.queryFilterType), nearest);
    if (!ref) return false;
    ag.corridor.reset(ref, nearest);
    ag.boundary.reset();
    dtVcopy(ag.npos, nearest);
    dtVset(ag.vel, 0.f, 0.f, 0.f);
    dtVset(ag.dvel, 0.f, 0.f, 0.f);
    dtVset(ag.nvel, 0.f, 0.f, 0.f);
    ag.state = DT_CROWDAGENT_STATE_WALKING;
    clearTarget(ag);
    a.route_ = {};
  }
  if (a.updatePosition()) {
    a.transform().setPosition(nextPosition(a));
    a.lastWritten_ = a.transform().position();
  }
  return true;
}

// ---- agents: reading and steering ----

Vec3 NavigationSystem::nextPosition(const NavMeshAgent& a) const {
  if (a.crowdIndex_ < 0) return a.transform().position();
  return nav::toVec3(rt_->crowd->agent(a.crowdIndex_).npos) + upOffset(a);
}

void NavigationSystem::setNextPosition(NavMeshAgent& a, const Vec3& position) {
  if (a.crowdIndex_ < 0 || !isFinite(position)) return;
  dtCrowdAgent& ag = rt_->crowd->agent(a.crowdIndex_);
  if (ag.state != DT_CROWDAGENT_STATE_WALKING) return;
  const Vec3 target = position - upOffset(a);
  nav::moveCorridorPosition(ag.corridor, nav::kCrowdCorridorSize, nav::f3(target), rt_->query.get(),
                            &rt_->crowd->filter(ag.params.queryFilterType));
  dtVcopy(ag.npos, ag.corridor.getPos());
}

Vec3 NavigationSystem::velocity(const NavMeshAgent& a) const {
  return a.crowdIndex_ < 0 ? Vec3(0.f) : nav::toVec3(rt_->crowd->agent(a.crowdIndex_).vel);
}

void NavigationSystem::setVelocity(NavMeshAgent& a, const Vec3& v) {
  if (a.crowdIndex_ < 0 || !isFinite(v)) return;
  // Capped at the agent's speed, so a large override cannot fling it across the mesh.
  const float len = glm::length(v);
  const Vec3 capped = len > a.speed() && len > 0.f ? v * (a.speed() / len) : v;
  dtVcopy(rt_->crowd->agent(a.crowdIndex_).vel, nav::f3(capped));
}

Vec3 NavigationSystem::desiredVelocity(const NavMeshAgent& a) const {
  return a.crowdIndex_ < 0 ? Vec3(0.f) : nav::toVec3(rt_->crowd->agent(a.crowdIndex_).nvel);
}

Vec3 NavigationSystem::steeringTarget(const NavMeshAgent& a) const {
  if (a.crowdIndex_ < 0) return a.transform().position();
  const dtCrowdAgent& ag = rt_->crowd->agent(a.crowdIndex_);
  if (ag.ncorners > 0) return nav::toVec3(ag.cornerVerts);
  return hasPath(a) ? nav::toVec3(ag.corridor.getTarget()) : nav::toVec3(ag.npos);
}

float NavigationSystem::remainingDistance(const NavMeshAgent& a) const {
  if (!hasPath(a)) return 0.f;
  const dtCrowdAgent& ag = rt_->crowd->agent(a.crowdIndex_);
  const NavMeshAgent::Route& r = a.route_;
  float d = 0.f;
  const float* prev = ag.npos;
  for (int i = 0; i < ag.ncorners; ++i) {
    d += dtVdist(prev, &ag.cornerVerts[3 * i]);
    prev = &ag.cornerVerts[3 * i];
  }
  if (ag.ncorners == 0) {
    d = dtVdist(ag.npos, ag.corridor.getTarget());
  } else if (!(ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END)) {
    // The crowd looks a few corners ahead; the rest of the corridor is
    // measured once per last corner and cached.
    const Vec3 from = nav::toVec3(prev);
    const dtPolyRef poly = ag.cornerPolys[ag.ncorners - 1];
    if (r.tailLength < 0.f || r.tailFrom != from || r.tailPoly != poly) {
      const dtPolyRef* path = ag.corridor.getPath();
      const int n = ag.corridor.getPathCount();
      const int k = static_cast<int>(std::find(path, path + n, poly) - path);
      r.tailLength = k < n ? rt_->straightLength(prev, ag.corridor.getTarget(), path + k, n - k)
                           : dtVdist(prev, ag.corridor.getTarget());
      r.tailFrom = from;
      r.tailPoly = poly;
    }
    d += r.tailLength;
  }
  if (r.restBegin < r.rest.size()) d += r.restLength;
  return d;
}

bool NavigationSystem::hasPath(const NavMeshAgent& a) const {
  if (a.crowdIndex_ < 0) return false;
  const dtCrowdAgent& ag = rt_->crowd->agent(a.crowdIndex_);
  return ag.targetState == DT_CROWDAGENT_TARGET_VALID || (pathPending(a) && ag.targetReplan);
}

bool NavigationSystem::pathPending(const NavMeshAgent& a) const {
  if (a.crowdIndex_ < 0) return false;
  const unsigned char s = rt_->crowd->agent(a.crowdIndex_).targetState;
  return s == DT_CROWDAGENT_TARGET_REQUESTING || s == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         s == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

Vec3 NavigationSystem::pathEndPosition(const NavMeshAgent& a) const {
  if (!hasPath(a)) return nextPosition(a) - upOffset(a);
  if (a.route_.restBegin < a.route_.rest.size()) return a.route_.end;
  return nav::toVec3(rt_->crowd->agent(a.crowdIndex_).corridor.getTarget());
}

bool NavigationSystem::isOnNavMesh(const NavMeshAgent& a) const {
  return a.crowdIndex_ >= 0 && rt_->crowd->agent(a.crowdIndex_).state != DT_CROWDAGENT_STATE_INVALID;
}

bool NavigationSystem::isOnOffMeshLink(const NavMeshAgent& a) const {
  return a.crowdIndex_ >= 0 && rt_->crowd->agent(a.crowdIndex_).state == DT_CROWDAGENT_STATE_OFFMESH;
}

bool NavigationSystem::findClosestEdge(const NavMeshAgent& a, NavMeshHit& hit) const {
  hit = NavMeshHit{};
  if (!isOnNavMesh(a)) return false;
  const dtCrowdAgent& ag = rt_->crowd->agent(a.crowdIndex_);
  return rt_->closestEdge(ag.corridor.getFirstPoly(), ag.npos, rt_->crowd->filter(ag.params.queryFilterType),
                          hit);
}

bool NavigationSystem::samplePosition(const NavMeshAgent& a, const Vec3& source, NavMeshHit& hit,
                                      float maxDistance, int areaMask) const {
  if (!isOnNavMesh(a) || !isFinite(source) || !(maxDistance >= 0.f))
    return samplePosition(source, hit, maxDistance, areaMask);
  const dtPolyRef first = rt_->crowd->agent(a.crowdIndex_).corridor.getFirstPoly();
  const auto slot = static_cast<std::size_t>(a.crowdIndex_);
  nav::SampleMemo* memo = first && slot < rt_->sampleMemo.size() ? &rt_->sampleMemo[slot] : nullptr;
  if (!memo) {
    nav::SampleMemo scratch;
    return samplePositionFrom(first, source, hit, maxDistance, areaMask, scratch);
  }
  if (memo->first == first && sameBits(memo->source, source) && sameBits(memo->maxDistance, maxDistance) &&
      memo->areaMask == areaMask) {
    hit = memo->hit;
    return memo->found;
  }
  return samplePositionFrom(first, source, hit, maxDistance, areaMask, *memo);
}

// Answers from the agent's polygon and its neighbours, else by the mesh
// search, and keeps the answer in `memo` (whose last polygon's normal and
// area are reused: a body stays over one polygon for many frames).
bool NavigationSystem::samplePositionFrom(std::uint32_t first, const Vec3& source, NavMeshHit& hit,
                                          float maxDistance, int areaMask, nav::SampleMemo& memo) const {
  const bool found = searchFrom(first, source, hit, maxDistance, areaMask, memo);
  memo.first = first;
  memo.source = source;
  memo.maxDistance = maxDistance;
  memo.areaMask = areaMask;
  memo.found = found;
  memo.hit = hit;
  return found;
}

bool NavigationSystem::searchFrom(std::uint32_t first, const Vec3& source, NavMeshHit& hit, float maxDistance,
                                  int areaMask, nav::SampleMemo& memo) const {
  // A point over the agent's polygon, or over one of that polygon's
  // neighbours (a body a step behind its agent), within the climb height
  // has that polygon's surface as its nearest mesh point: the search of the
  // mesh would pick the same one, as it takes the first polygon at distance 0.
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  if (first && dtStatusSucceed(rt_->mesh->getTileAndPolyByRef(first, &tile, &poly))) {
    const auto flags = static_cast<unsigned short>(areaMask & 0xffff);
    auto over = [&](dtPolyRef ref, const dtMeshTile* t, const dtPoly* p) {
      if (!(p->flags & flags) || p->getType() != DT_POLYTYPE_GROUND) return false;
      // The height over the polygon's detail surface, as Detour's own
      // closest point gives it for a point over the polygon (and the
      // polygon test is the one it makes first).
      float height = 0.f;
      if (dtStatusFailed(rt_->query->getPolyHeight(ref, nav::f3(source), &height)) ||
          std::abs(height - source.y) > t->header->walkableClimb)
        return false;
      const Vec3 nearest(source.x, height, source.z);
      const float d = distance(source, nearest);
      if (d > maxDistance) return false;
      const bool known = memo.answeredBy == ref;
      hit = NavMeshHit{};
      hit.position = nearest;
      hit.normal = known ? memo.hit.normal : rt_->polyNormal(ref);
      hit.distance = d;
      hit.mask = known ? memo.hit.mask : rt_->areaMaskOf(ref);
      hit.hit = true;
      memo.answeredBy = ref;
      return true;
    };
    if (over(first, tile, poly)) return true;
    for (unsigned int k = poly->firstLink; k != DT_NULL_LINK; k = tile->links[k].next) {
      const dtPolyRef ref = tile->links[k].ref;
      const dtMeshTile* nt = nullptr;
      const dtPoly* np = nullptr;
      if (ref && dtStatusSucceed(rt_->mesh->getTileAndPolyByRef(ref, &nt, &np)) && over(ref, nt, np))
        return true;
    }
  }
  memo.answeredBy = 0;
  return samplePosition(source, hit, maxDistance, areaMask);
}

// ---- the per-frame pass ----

void NavigationSystem::frameStep(float dt) {
  // A time scale of 0 holds every agent where it is.
  if (!rt_->crowd || rt_->crowd->count() == 0 || !(dt > 0.f)) return;
  prepareAgents();
  moveCrowd(dt);
  publishAgents(dt);
}

// A transform moved by someone else (position updates on) takes its agent along.
void NavigationSystem::followTransform(NavMeshAgent& a) {
  const Vec3 p = a.transform().position();
  if (p == a.lastWritten_) return;
  a.lastWritten_ = p;
  dtCrowdAgent& ag = rt_->crowd->agent(a.crowdIndex_);
  const Vec3 target = p - upOffset(a);
  if (distance(target, nav::toVec3(ag.npos)) <= 2.f * a.radius()) {
    setNextPosition(a, p);
    return;
  }
  // A jump: the agent is placed anew there and keeps its destination.
  const bool had = hasPath(a);
  float ext[3];
  placeExtents(a, ext);
  float nearest[3];
  const dtPolyRef ref =
      rt_->nearestPoly(nav::f3(target), ext, rt_->crowd->filter(ag.params.queryFilterType), nearest);
  if (!ref) return;
  ag.corridor.reset(ref, nearest);
  ag.boundary.reset();
  dtVcopy(ag.npos, nearest);
  dtVset(ag.vel, 0.f, 0.f, 0.f);
  clearTarget(ag);
  if (!had || !plan(a, a.route_.end)) a.route_ = {};
}

void NavigationSystem::prepareAgents() {
  for (NavMeshAgent* a : rt_->agents) {
    if (a->crowdIndex_ < 0) continue;
    if (a->updatePosition()) followTransform(*a);
    refillCorridor(*a);
    dtCrowdAgent& ag = rt_->crowd->agent(a->crowdIndex_);
    // Stopping distance: the crowd knows none, so its speed drops to 0 there.
    bool halt = a->isStopped();
    if (!halt && a->stoppingDistance() > 0.f && ag.targetState == DT_CROWDAGENT_TARGET_VALID &&
        a->route_.restBegin >= a->route_.rest.size() && ag.ncorners > 0 &&
        (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END))
      halt = remainingDistance(*a) <= a->stoppingDistance();
    ag.params.maxSpeed = halt ? 0.f : a->speed();
  }
}

void NavigationSystem::moveCrowd(float dt) {
  rt_->crowd->update(dt, rt_->referenceSteering);
  if (rt_->referenceSteering) return;
  // A corridor the steering found invalid is planned again to the path's end, in slot order.
  for (int slot : rt_->crowd->replans()) {
    auto* a = static_cast<NavMeshAgent*>(rt_->crowd->agent(slot).params.userData);
    if (!a || a->crowdIndex_ != slot) continue;
    if (!a->route_.active || !plan(*a, a->route_.end)) {
      clearTarget(rt_->crowd->agent(slot));
      a->route_ = {};
    }
  }
}

void NavigationSystem::publishAgents(float dt) {
  for (NavMeshAgent* a : rt_->agents) {
    if (a->crowdIndex_ < 0) continue;
    const dtCrowdAgent& ag = rt_->crowd->agent(a->crowdIndex_);
    Transform& t = a->transform();
    if (a->updatePosition()) {
      t.setPosition(nav::toVec3(ag.npos) + upOffset(*a));
      a->lastWritten_ = t.position();
    }
    if (a->updateRotation()) {
      const Vec3 v(ag.vel[0], 0.f, ag.vel[2]);
      if (glm::length2(v) > 1e-6f) {
        const Quat goal = lookRotation(v, a->updateUpAxis() ? kUp : t.up());
        t.setRotation(rotateTowards(t.rotation(), goal, a->angularSpeed() * dt));
      }
    }
  }
}

}  // namespace engine
