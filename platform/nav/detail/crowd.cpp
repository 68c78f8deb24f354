/*
 * Grows a Detour crowd, whose size is fixed at init, by building a larger one and moving the
 * agents across slot by slot. add and setParams call for a rebuild when the count or a radius
 * outgrows the present crowd, and crowd_ is swapped only once the copy is complete, so a failed
 * growth leaves the old one in use. The old crowd is then freed: slot numbers hold, but a
 * dtCrowdAgent reference taken earlier dangles.
 */
#include "platform/nav/detail/crowd.h"

#include <algorithm>

namespace engine::nav {
namespace {

constexpr int kInitialCapacity = 64;
constexpr float kInitialMaxRadius = 0.6f;  // m

// The four avoidance qualities, as in Detour's own demo.
void configureAvoidance(dtCrowd& c) {
  const unsigned char divs[4] = {5, 5, 7, 7}, rings[4] = {2, 2, 2, 3}, depth[4] = {1, 2, 3, 3};
  dtObstacleAvoidanceParams p = *c.getObstacleAvoidanceParams(0);
  for (int i = 0; i < 4; ++i) {
    p.velBias = 0.5f;
    p.adaptiveDivs = divs[i];
    p.adaptiveRings = rings[i];
    p.adaptiveDepth = depth[i];
    c.setObstacleAvoidanceParams(i, &p);
  }
}

// Puts path, motion and target back on an agent just added to the new crowd. reset comes first
// because it clears the path while setting the position; setCorridor then fills in path and
// target.
void copyState(const dtCrowdAgent& from, dtCrowdAgent& to, const dtNavMeshQuery& q) {
  to.corridor.reset(from.corridor.getFirstPoly(), from.npos);
  int n = from.corridor.getPathCount();
  const float* target = from.corridor.getTarget();
  float clipped[3];
  dtPolyRef targetRef = from.targetRef;
  // A full path of 256 polygons is cut to its first 255, and the target moves to the nearest point
  // on the last one kept, so path end and target still agree.
  if (n > Crowd::kCorridorPolys) {
    n = Crowd::kCorridorPolys;
    targetRef = from.corridor.getPath()[n - 1];
    q.closestPointOnPoly(targetRef, target, clipped, nullptr);
    target = clipped;
  }
  if (n > 0) to.corridor.setCorridor(target, from.corridor.getPath(), n);
  to.state = from.state;
  to.partial = from.partial;
  to.topologyOptTime = from.topologyOptTime;
  to.desiredSpeed = from.desiredSpeed;
  dtVcopy(to.npos, from.npos);
  dtVcopy(to.vel, from.vel);
  dtVcopy(to.dvel, from.dvel);
  dtVcopy(to.nvel, from.nvel);
  to.ncorners = 0;
  to.targetState = from.targetState;
  to.targetRef = targetRef;
  dtVcopy(to.targetPos, from.targetState == DT_CROWDAGENT_TARGET_VALID ? target : from.targetPos);
  to.targetReplan = from.targetReplan;
  to.targetReplanTime = from.targetReplanTime;
  // A request waiting in the old crowd's path queue is asked again of the new one.
  if (from.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
      from.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH)
    to.targetState = DT_CROWDAGENT_TARGET_REQUESTING;
  to.targetPathqRef = DT_PATHQ_INVALID;
}

}  // namespace

Crowd::Crowd(dtNavMesh& mesh) : mesh_(mesh), steering_(mesh) {
  // The mask must be in place before rebuild, which copies the first maskCount_ masks into the new
  // crowd's filters.
  masks_[0] = 0xffff;
  maskCount_ = 1;
  rebuild(kInitialCapacity, kInitialMaxRadius);
}

Crowd::~Crowd() { dtFreeCrowd(crowd_); }

bool Crowd::rebuild(int capacity, float maxRadius) {
  dtCrowd* fresh = dtAllocCrowd();
  if (!fresh || !fresh->init(capacity, maxRadius, &mesh_)) {
    dtFreeCrowd(fresh);
    return false;
  }
  configureAvoidance(*fresh);
  for (int i = 0; i < maskCount_; ++i) fresh->getEditableFilter(i)->setIncludeFlags(masks_[i]);
  if (crowd_) {
    // Slots are filled first-free, so adding every old slot in order keeps the
    // indices; the empty ones are removed again afterwards.
    dtCrowdAgentParams idle{};
    idle.radius = 0.1f;
    idle.height = 0.1f;
    const float origin[3] = {0.f, 0.f, 0.f};
    for (int i = 0; i < capacity_; ++i) {
      const dtCrowdAgent& old = *crowd_->getEditableAgent(i);
      const int slot = old.active ? fresh->addAgent(old.npos, &old.params) : fresh->addAgent(origin, &idle);
      if (slot != i) {  // cannot happen with a larger fresh crowd; keep the old one intact
        dtFreeCrowd(fresh);
        return false;
      }
      if (old.active) copyState(old, *fresh->getEditableAgent(i), *fresh->getNavMeshQuery());
    }
    // Removal waits until every slot is filled: with slot 1 of 3 empty, removing its filler at
    // once would let the next addAgent take 1 again instead of 2.
    for (int i = 0; i < capacity_; ++i)
      if (!crowd_->getEditableAgent(i)->active) fresh->removeAgent(i);
    dtFreeCrowd(crowd_);
  }
  crowd_ = fresh;
  capacity_ = capacity;
  maxRadius_ = maxRadius;
  return true;
}

int Crowd::add(const float* pos, const dtCrowdAgentParams& params) {
  if (count_ >= kMaxAgents) return -1;
  if (count_ >= capacity_ || params.radius > maxRadius_) {
    // Doubling runs from 64 up to 8192 and then stops at 16383; a rebuild for the radius alone
    // keeps the capacity.
    const int cap = count_ >= capacity_ ? std::min(capacity_ * 2, kMaxAgents) : capacity_;
    if (!rebuild(cap, std::max(maxRadius_, params.radius))) return -1;
  }
  const int slot = crowd_->addAgent(pos, &params);
  if (slot >= 0) ++count_;
  return slot;
}

void Crowd::remove(int slot) {
  if (slot < 0 || slot >= capacity_ || !crowd_->getEditableAgent(slot)->active) return;
  crowd_->removeAgent(slot);
  --count_;
}

void Crowd::setParams(int slot, const dtCrowdAgentParams& params) {
  if (params.radius > maxRadius_) rebuild(capacity_, params.radius);
  crowd_->updateAgentParameters(slot, &params);
}

bool Crowd::filterFor(int areaMask, unsigned char& index) {
  const auto flags = static_cast<unsigned short>(areaMask & 0xffff);
  for (int i = 0; i < maskCount_; ++i) {
    if (masks_[i] == flags) {
      index = static_cast<unsigned char>(i);
      return true;
    }
  }
  // Index 0 has held the 0xffff mask since the constructor, so it is the fallback once the table
  // is full. Masks are not dropped again, so an index handed out keeps its meaning.
  index = 0;
  if (maskCount_ >= kMaxFilters) return false;
  masks_[maskCount_] = flags;
  crowd_->getEditableFilter(maskCount_)->setIncludeFlags(flags);
  index = static_cast<unsigned char>(maskCount_++);
  return true;
}

}  // namespace engine::nav
