#include "platform/nav/detail/steering_sampler.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

namespace engine::nav {
namespace {

constexpr float kPi = 3.14159265f;  // Detour's, to the same float

// What the scoring reads.
struct ScoreInput {
  const sampler::Circle* circles;
  const sampler::Segment* segments;
  int ncircles, nsegments;
  const float *vel, *dvel;
  float invVmax, invHorizTime;
  const dtObstacleAvoidanceParams& params;
  const float *cx, *cz;
};

// The scoring on several candidates at a time. SSE's and AVX's arithmetic is
// the scalar code's, lane by lane (no fused multiply-adds), so each
// candidate's score is the one Detour computes.
namespace sse {
using V = __m128;
constexpr int kLanes = 4;
inline V set(float v) { return _mm_set1_ps(v); }
inline V load(const float* p) { return _mm_load_ps(p); }
inline void store(float* p, V v) { _mm_store_ps(p, v); }
inline V add(V a, V b) { return _mm_add_ps(a, b); }
inline V sub(V a, V b) { return _mm_sub_ps(a, b); }
inline V mul(V a, V b) { return _mm_mul_ps(a, b); }
inline V div(V a, V b) { return _mm_div_ps(a, b); }
inline V root(V a) { return _mm_sqrt_ps(a); }
inline V lt(V a, V b) { return _mm_cmplt_ps(a, b); }
inline V gt(V a, V b) { return _mm_cmpgt_ps(a, b); }
inline V ge(V a, V b) { return _mm_cmpge_ps(a, b); }
inline V nlt(V a, V b) { return _mm_cmpnlt_ps(a, b); }
inline V ngt(V a, V b) { return _mm_cmpngt_ps(a, b); }
inline V both(V a, V b) { return _mm_and_ps(a, b); }
inline V andNot(V a, V b) { return _mm_andnot_ps(a, b); }
inline int any(V a) { return _mm_movemask_ps(a); }
inline V select(V mask, V a, V b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
#include "platform/nav/detail/steering_sampler_lanes.inc"
}  // namespace sse

// Everything in this namespace is compiled for AVX; it runs only where the
// processor has it (wideAvailable).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif
namespace avx {
using V = __m256;
constexpr int kLanes = 8;
inline V set(float v) { return _mm256_set1_ps(v); }
inline V load(const float* p) { return _mm256_load_ps(p); }
inline void store(float* p, V v) { _mm256_store_ps(p, v); }
inline V add(V a, V b) { return _mm256_add_ps(a, b); }
inline V sub(V a, V b) { return _mm256_sub_ps(a, b); }
inline V mul(V a, V b) { return _mm256_mul_ps(a, b); }
inline V div(V a, V b) { return _mm256_div_ps(a, b); }
inline V root(V a) { return _mm256_sqrt_ps(a); }
inline V lt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
inline V gt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
inline V ge(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GE_OS); }
inline V nlt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_NLT_US); }
inline V ngt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_NGT_US); }
inline V both(V a, V b) { return _mm256_and_ps(a, b); }
inline V andNot(V a, V b) { return _mm256_andnot_ps(a, b); }
inline int any(V a) { return _mm256_movemask_ps(a); }
inline V select(V mask, V a, V b) { return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b)); }
#include "platform/nav/detail/steering_sampler_lanes.inc"
}  // namespace avx
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

}  // namespace

bool SteeringSampler::wideAvailable() {
  static const bool avx = __builtin_cpu_supports("avx");
  return avx;
}

void SteeringSampler::addCircle(const float* pos, float rad, const float* vel, const float* dvel) {
  if (ncircles_ >= kMaxCircles) return;
  Circle& c = circles_[ncircles_++];
  dtVcopy(c.p, pos);
  dtVcopy(c.vel, vel);
  dtVcopy(c.dvel, dvel);
  c.rad = rad;
}

void SteeringSampler::addSegment(const float* p, const float* q) {
  if (nsegments_ >= kMaxSegments) return;
  Segment& s = segments_[nsegments_++];
  dtVcopy(s.p, p);
  dtVcopy(s.q, q);
}

void SteeringSampler::prepare(const float* pos, float rad, const float* dvel) {
  for (int i = 0; i < ncircles_; ++i) {
    const Circle& cir = circles_[i];
    sampler::Circle& o = pc_[i];
    float dp[3], dv[3];
    dtVsub(dp, cir.p, pos);
    dtVnormalize(dp);
    dtVsub(dv, cir.dvel, dvel);
    // Pass on the side the neighbour's wish turns away from.
    const float a = dv[0] * dp[2] - dp[0] * dv[2];
    o.dpx = dp[0];
    o.dpz = dp[2];
    o.npx = a < 0.01f ? -dp[2] : dp[2];
    o.npz = a < 0.01f ? dp[0] : -dp[0];
    o.vx = cir.vel[0];
    o.vz = cir.vel[2];
    o.sx = cir.p[0] - pos[0];
    o.sz = cir.p[2] - pos[2];
    const float r = rad + cir.rad;
    o.c = (o.sx * o.sx + o.sz * o.sz) - r * r;
  }
  for (int i = 0; i < nsegments_; ++i) {
    const Segment& seg = segments_[i];
    sampler::Segment& o = ps_[i];
    float t = 0.f;
    o.touch = dtDistancePtSegSqr2D(pos, seg.p, seg.q, t) < 0.01f * 0.01f;
    o.vx = seg.q[0] - seg.p[0];
    o.vz = seg.q[2] - seg.p[2];
    o.nx = -o.vz;
    o.nz = o.vx;
    o.wx = pos[0] - seg.p[0];
    o.wz = pos[2] - seg.p[2];
    o.perpVW = o.vz * o.wx - o.vx * o.wz;
  }
}

void SteeringSampler::score(int n, const float* vel, const float* dvel) {
  const ScoreInput in{pc_, ps_, ncircles_, nsegments_, vel, dvel, invVmax_, invHorizTime_, params_, cx_, cz_};
  if (wide_)
    avx::score(in, n, vpen_, vcpen_, tmin_, penalty_);
  else
    sse::score(in, n, vpen_, vcpen_, tmin_, penalty_);
}

int SteeringSampler::sampleAdaptive(const float* pos, float rad, float vmax, const float* vel, const float* dvel,
                                    float* nvel, const dtObstacleAvoidanceParams& params) {
  prepare(pos, rad, dvel);
  params_ = params;
  invHorizTime_ = 1.f / params_.horizTime;
  invVmax_ = vmax > 0 ? 1.f / vmax : FLT_MAX;
  dtVset(nvel, 0.f, 0.f, 0.f);

  // The pattern: rings of divisions round the desired direction, each ring
  // turned half a division from the last, and the zero velocity.
  float pat[(DT_MAX_PATTERN_DIVS * DT_MAX_PATTERN_RINGS + 1) * 2];
  int npat = 0;
  const int nd = dtClamp(static_cast<int>(params_.adaptiveDivs), 1, DT_MAX_PATTERN_DIVS);
  const int nr = dtClamp(static_cast<int>(params_.adaptiveRings), 1, DT_MAX_PATTERN_RINGS);
  const int depth = static_cast<int>(params_.adaptiveDepth);
  // The turns of one division and of half of one, per division count.
  struct Turns {
    float ca, sa, ch, sh;
  };
  static const auto kTurns = [] {
    std::array<Turns, DT_MAX_PATTERN_DIVS + 1> t{};
    for (int d = 1; d <= DT_MAX_PATTERN_DIVS; ++d) {
      const float da = (1.f / static_cast<float>(d)) * kPi * 2;
      t[static_cast<std::size_t>(d)] = {std::cos(da), std::sin(da), std::cos(da * 0.5f), std::sin(da * 0.5f)};
    }
    return t;
  }();
  const Turns& turn = kTurns[static_cast<std::size_t>(nd)];
  const float ca = turn.ca, sa = turn.sa;
  float ddir[6];
  dtVcopy(ddir, dvel);
  {
    float d = std::sqrt(ddir[0] * ddir[0] + ddir[2] * ddir[2]);
    if (d != 0.f) {
      d = 1.f / d;
      ddir[0] *= d;
      ddir[2] *= d;
    }
    const float c = turn.ch, s = turn.sh;
    ddir[3] = ddir[0] * c - ddir[2] * s;
    ddir[5] = ddir[0] * s + ddir[2] * c;
    ddir[4] = ddir[1];
  }
  pat[0] = pat[1] = 0.f;
  npat = 1;
  for (int j = 0; j < nr; ++j) {
    const float r = static_cast<float>(nr - j) / static_cast<float>(nr);
    pat[npat * 2 + 0] = ddir[(j % 2) * 3] * r;
    pat[npat * 2 + 1] = ddir[(j % 2) * 3 + 2] * r;
    float* last1 = pat + npat * 2;
    float* last2 = last1;
    ++npat;
    for (int i = 1; i < nd - 1; i += 2) {
      pat[npat * 2 + 0] = last1[0] * ca + last1[1] * sa;
      pat[npat * 2 + 1] = -last1[0] * sa + last1[1] * ca;
      pat[npat * 2 + 2] = last2[0] * ca - last2[1] * sa;
      pat[npat * 2 + 3] = last2[0] * sa + last2[1] * ca;
      last1 = pat + npat * 2;
      last2 = last1 + 2;
      npat += 2;
    }
    if ((nd & 1) == 0) {
      // The point opposite the ring's first. (Detour writes it one slot on,
      // leaving this one unset; the qualities in use have odd divisions.)
      pat[npat * 2 + 0] = last2[0] * ca - last2[1] * sa;
      pat[npat * 2 + 1] = last2[0] * sa + last2[1] * ca;
      ++npat;
    }
  }

  // A standing agent (no speed to choose from) gets the zero velocity: every
  // candidate is zero, scored alike, and the first, or none, is taken.
  if (vmax == 0.f && depth > 0) return npat * depth;

  float cr = vmax * (1.f - params_.velBias);
  float res[3] = {dvel[0] * params_.velBias, 0.f, dvel[2] * params_.velBias};
  const float limit = (vmax + 0.001f) * (vmax + 0.001f);
  int ns = 0;
  for (int k = 0; k < depth; ++k) {
    int n = 0;
    for (int i = 0; i < npat; ++i) {
      const float x = res[0] + pat[i * 2 + 0] * cr, z = res[2] + pat[i * 2 + 1] * cr;
      if (x * x + z * z > limit) continue;
      cx_[n] = x;
      cz_[n] = z;
      ++n;
    }
    for (int i = n; i < (n + 7) / 8 * 8; ++i) cx_[i] = cz_[i] = 0.f;
    score(n, vel, dvel);
    ns += n;
    // In order, as Detour takes them: the first of the lowest penalties.
    // Detour gives a candidate whose time to impact alone would exceed the
    // best so far the best's penalty instead (an early out), which matters
    // only for one that would otherwise be taken.
    float minPenalty = FLT_MAX, bx = 0.f, bz = 0.f;
    for (int i = 0; i < n; ++i) {
      if (!(penalty_[i] < minPenalty)) continue;
      const float minPen = minPenalty - vpen_[i] - vcpen_[i];
      const float threshold = (params_.weightToi / minPen - 0.1f) * params_.horizTime;
      if (threshold - params_.horizTime > -FLT_EPSILON || tmin_[i] < threshold) continue;
      minPenalty = penalty_[i];
      bx = cx_[i];
      bz = cz_[i];
    }
    res[0] = bx;
    res[1] = 0.f;
    res[2] = bz;
    cr *= 0.5f;
  }
  dtVcopy(nvel, res);
  return ns;
}

}  // namespace engine::nav
