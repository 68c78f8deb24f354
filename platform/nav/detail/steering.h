#pragma once
// The crowd's own frame update over DetourCrowd's agents: the same corridor
// following, steering, velocity integration and collision resolution, with a
// spatial grid of our own for neighbours and avoidance sampling only for an
// agent that a neighbour threatens. Each pass runs on the job pool; an agent
// reads only what no one writes during that pass and writes only itself, so
// the result does not depend on the number of threads.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/nav/detail/detour.h"

namespace engine::nav {

class Steering {
 public:
  explicit Steering(const dtNavMesh& mesh);
  ~Steering();
  Steering(const Steering&) = delete;
  Steering& operator=(const Steering&) = delete;

  // One frame for the agents in slots [0, slots) of the crowd.
  void update(dtCrowd& crowd, int slots, float dt);

  // Slots whose corridor turned invalid in the last update and whose path
  // should be planned anew, in slot order.
  const std::vector<int>& replans() const { return replans_; }
  // Agents that sampled avoidance velocities in the last update.
  int sampled() const { return sampled_; }

 private:
  struct Worker;

  void buildGrid(dtCrowd& crowd, int slots);
  void findNeighbours(dtCrowdAgent& ag, int slot) const;
  Worker& worker(int index);

  const dtNavMesh& mesh_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<int> replans_;
  int sampled_ = 0;

  // The grid: agents sorted by cell, cells in rows of gridW_.
  float cell_ = 1.f, minX_ = 0.f, minZ_ = 0.f;
  int gridW_ = 0, gridH_ = 0;
  std::vector<int> cellStart_;        // gridW_ * gridH_ + 1 offsets into sorted_
  std::vector<int> sorted_;           // slots, by cell, in slot order within a cell
  std::vector<int> cellOf_;           // per slot; -1 when not in the grid
  std::vector<int> index_;            // per slot in the grid: its place in sorted_
  // Per entry of sorted_: position and height, read by neighbour queries in
  // cell order, so a row of cells is one run of memory.
  struct Entry {
    float x, y, z, h;
  };
  std::vector<Entry> entries_;
  std::vector<float> dispX_, dispZ_;  // per slot: collision displacement of one iteration
  // Per slot: what the collision iterations read and move.
  struct Body {
    float x = 0.f, z = 0.f, radius = 0.f;
    bool walking = false;
    int nneis = 0;
    int neis[DT_CROWDAGENT_MAX_NEIGHBOURS];
  };
  std::vector<Body> bodies_;
  // Per slot: what the avoidance reads of an agent as a neighbour, after
  // the desired velocities are set.
  struct Mover {
    float pos[3], vel[3], dvel[3], radius;
  };
  std::vector<Mover> movers_;
  std::vector<std::uint8_t> sample_;  // per slot: avoidance sampled this frame
  // Per slot: the corridor the agent's corners were found on, reused on
  // every other frame while the next corner is still far.
  struct Corners {
    std::uint32_t first = 0;
    int count = 0;
    float target[3] = {0.f, 0.f, 0.f};
  };
  std::vector<Corners> corners_;
  std::uint64_t frame_ = 0;
};

}  // namespace engine::nav
