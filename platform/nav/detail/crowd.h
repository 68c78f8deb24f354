#pragma once
// A DetourCrowd whose capacity grows as agents are added. Growing rebuilds
// the crowd with every agent in the same slot, so slot indices stay valid.
#include <vector>

#include "platform/nav/detail/detour.h"
#include "platform/nav/detail/steering.h"

namespace engine::nav {

class Crowd {
 public:
  static constexpr int kMaxAgents = 16383;    // proximity grid: 4 entries per agent, 16-bit ids
  static constexpr int kCorridorPolys = 255;  // corridors hold 256 polygons and assert below that
  static constexpr int kMaxFilters = DT_CROWD_MAX_QUERY_FILTER_TYPE;

  explicit Crowd(dtNavMesh& mesh);
  ~Crowd();
  Crowd(const Crowd&) = delete;
  Crowd& operator=(const Crowd&) = delete;

  // The slot of the new agent, or -1 when the crowd is at kMaxAgents (or out of memory).
  int add(const float* pos, const dtCrowdAgentParams& params);
  void remove(int slot);
  // Grows the crowd first when the radius exceeds what its grid was sized for.
  void setParams(int slot, const dtCrowdAgentParams& params);
  dtCrowdAgent& agent(int slot) { return *crowd_->getEditableAgent(slot); }
  const dtCrowdAgent& agent(int slot) const { return *crowd_->getEditableAgent(slot); }
  // One frame: our own steering (avoidance sampled only where a neighbour
  // threatens, on the job pool), or DetourCrowd's own update, the reference
  // it is measured against.
  void update(float dt, bool reference) {
    if (reference)
      crowd_->update(dt, nullptr);
    else
      steering_.update(*crowd_, capacity_, dt);
  }
  // Slots whose corridor the last update found invalid: their path is to be planned anew.
  const std::vector<int>& replans() const { return steering_.replans(); }
  int sampledLastUpdate() const { return steering_.sampled(); }

  // The crowd filter passing exactly this area mask; kMaxFilters different
  // masks at most, after which the all-areas filter is returned with false.
  bool filterFor(int areaMask, unsigned char& index);
  const dtQueryFilter& filter(int index) const { return *crowd_->getFilter(index); }

  int capacity() const { return capacity_; }
  int count() const { return count_; }

 private:
  bool rebuild(int capacity, float maxRadius);

  dtNavMesh& mesh_;
  dtCrowd* crowd_ = nullptr;
  Steering steering_;
  int capacity_ = 0;
  int count_ = 0;
  float maxRadius_ = 0.f;  // m; the grid's cell is three of these
  unsigned short masks_[kMaxFilters] = {};
  int maskCount_ = 0;
};

}  // namespace engine::nav
