#pragma once
// The lean steering's avoidance sampler: DetourCrowd's adaptive pattern and
// scoring (desired-velocity, current-velocity, side and time-to-impact
// penalties), with what does not depend on the candidate velocity worked out
// once per agent and four candidates scored at a time. It chooses the same
// velocity as dtObstacleAvoidanceQuery::sampleVelocityAdaptive, bit for bit:
// the same operations in the same order per candidate, and Detour's early
// outs (which only ever keep the best so far) applied after the scoring.
#include "platform/nav/detail/detour.h"

namespace engine::nav {
namespace sampler {

// Per obstacle, the terms that do not depend on the candidate (x and z only).
struct Circle {
  float vx, vz;    // its velocity
  float sx, sz;    // from the agent to it
  float c;         // |s|^2 - (r0 + r1)^2
  float dpx, dpz;  // direction to it
  float npx, npz;  // the side to pass it on
};
struct Segment {
  bool touch;    // the agent is within 0.01 m of it
  float nx, nz;  // its normal, when touching
  float vx, vz;  // q - p
  float wx, wz;  // agent - p
  float perpVW;  // perp(v, w)
};

}  // namespace sampler

class SteeringSampler {
 public:
  static constexpr int kMaxCircles = DT_CROWDAGENT_MAX_NEIGHBOURS;
  static constexpr int kMaxSegments = 8;  // as many as a local boundary holds

  void reset() { ncircles_ = nsegments_ = 0; }
  // A neighbour at `pos` moving at `vel` (and wishing `dvel`); ignored beyond kMaxCircles.
  void addCircle(const float* pos, float rad, const float* vel, const float* dvel);
  // A wall from p to q; ignored beyond kMaxSegments.
  void addSegment(const float* p, const float* q);

  // Eight candidates at a time where the processor has AVX (the default), else four.
  static bool wideAvailable();
  void setWide(bool on) { wide_ = on && wideAvailable(); }

  // The velocity for an agent at `pos`, into nvel; returns the candidates scored.
  int sampleAdaptive(const float* pos, float rad, float vmax, const float* vel, const float* dvel, float* nvel,
                     const dtObstacleAvoidanceParams& params);

 private:
  struct Circle {
    float p[3], vel[3], dvel[3], rad;
  };
  struct Segment {
    float p[3], q[3];
  };
  void prepare(const float* pos, float rad, const float* dvel);
  // Scores candidates [0, n) of cx_/cz_ into vpen_, vcpen_, tmin_ and penalty_ (n padded to 8).
  void score(int n, const float* vel, const float* dvel);

  Circle circles_[kMaxCircles];
  Segment segments_[kMaxSegments];
  int ncircles_ = 0, nsegments_ = 0;
  bool wide_ = wideAvailable();
  sampler::Circle pc_[kMaxCircles];
  sampler::Segment ps_[kMaxSegments];
  dtObstacleAvoidanceParams params_{};
  float invHorizTime_ = 0.f, invVmax_ = 0.f;

  // One depth level's candidates and their scores.
  static constexpr int kMaxCandidates = (DT_MAX_PATTERN_DIVS * DT_MAX_PATTERN_RINGS + 1 + 7) / 8 * 8;
  alignas(32) float cx_[kMaxCandidates], cz_[kMaxCandidates];
  alignas(32) float vpen_[kMaxCandidates], vcpen_[kMaxCandidates];
  alignas(32) float tmin_[kMaxCandidates], penalty_[kMaxCandidates];
};

}  // namespace engine::nav
