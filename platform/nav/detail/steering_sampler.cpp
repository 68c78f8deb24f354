#include "platform/nav/detail/steering_sampler.h"

#include <emmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace engine::nav {
namespace {

// Four candidates at a time. SSE's arithmetic is the scalar code's, lane by
// lane, so each candidate's score is the one Detour computes.
using F4 = __m128;
F4 all(float v) { return _mm_set1_ps(v); }
F4 select(F4 mask, F4 a, F4 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

constexpr float kPi = 3.14159265f;  // Detour's, to the same float

}  // namespace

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
    PreparedCircle& o = pc_[i];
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
    PreparedSegment& o = ps_[i];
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
  const F4 zero = all(0.f), one = all(1.f), half = all(0.5f), two = all(2.f);
  const F4 velX = all(vel[0]), velZ = all(vel[2]), dvelX = all(dvel[0]), dvelZ = all(dvel[2]);
  const F4 invVmax = all(invVmax_);
  for (int at = 0; at < n; at += 4) {
    const F4 cx = _mm_load_ps(cx_ + at), cz = _mm_load_ps(cz_ + at);
    F4 dx = _mm_sub_ps(dvelX, cx), dz = _mm_sub_ps(dvelZ, cz);
    const F4 vpen = _mm_mul_ps(
        all(params_.weightDesVel),
        _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dz, dz))), invVmax));
    dx = _mm_sub_ps(velX, cx);
    dz = _mm_sub_ps(velZ, cz);
    const F4 vcpen = _mm_mul_ps(
        all(params_.weightCurVel),
        _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dz, dz))), invVmax));
    F4 tmin = all(params_.horizTime), side = zero;
    // Neighbours: the reciprocal velocity's side bias and sweep.
    const F4 baseX = _mm_sub_ps(_mm_mul_ps(cx, two), velX), baseZ = _mm_sub_ps(_mm_mul_ps(cz, two), velZ);
    for (int i = 0; i < ncircles_; ++i) {
      const PreparedCircle& o = pc_[i];
      const F4 vabX = _mm_sub_ps(baseX, all(o.vx)), vabZ = _mm_sub_ps(baseZ, all(o.vz));
      const F4 front = _mm_add_ps(
          _mm_mul_ps(_mm_add_ps(_mm_mul_ps(all(o.dpx), vabX), _mm_mul_ps(all(o.dpz), vabZ)), half), half);
      const F4 aside = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(all(o.npx), vabX), _mm_mul_ps(all(o.npz), vabZ)), two);
      F4 s = select(_mm_cmplt_ps(front, aside), front, aside);
      s = select(_mm_cmplt_ps(s, zero), zero, select(_mm_cmpgt_ps(s, one), one, s));
      side = _mm_add_ps(side, s);
      const F4 a = _mm_add_ps(_mm_mul_ps(vabX, vabX), _mm_mul_ps(vabZ, vabZ));
      const F4 b = _mm_add_ps(_mm_mul_ps(vabX, all(o.sx)), _mm_mul_ps(vabZ, all(o.sz)));
      const F4 d = _mm_sub_ps(_mm_mul_ps(b, b), _mm_mul_ps(a, all(o.c)));
      const F4 hit = _mm_andnot_ps(_mm_cmplt_ps(a, all(0.0001f)), _mm_cmpnlt_ps(d, zero));
      if (!_mm_movemask_ps(hit)) continue;
      const F4 inv = _mm_div_ps(one, a), rd = _mm_sqrt_ps(d);
      F4 htmin = _mm_mul_ps(_mm_sub_ps(b, rd), inv);
      const F4 htmax = _mm_mul_ps(_mm_add_ps(b, rd), inv);
      // Overlapping: avoid more.
      const F4 inside = _mm_and_ps(_mm_cmplt_ps(htmin, zero), _mm_cmpgt_ps(htmax, zero));
      htmin = select(inside, _mm_mul_ps(_mm_sub_ps(zero, htmin), half), htmin);
      const F4 sooner = _mm_and_ps(hit, _mm_and_ps(_mm_cmpge_ps(htmin, zero), _mm_cmplt_ps(htmin, tmin)));
      tmin = select(sooner, htmin, tmin);
    }
    // Walls: the candidate as a ray; half the weight of a neighbour.
    for (int i = 0; i < nsegments_; ++i) {
      const PreparedSegment& o = ps_[i];
      F4 htmin, hit;
      if (o.touch) {
        // Touching: a hit at once unless the candidate leaves the wall.
        const F4 dot = _mm_add_ps(_mm_mul_ps(all(o.nx), cx), _mm_mul_ps(all(o.nz), cz));
        hit = _mm_cmpnlt_ps(dot, zero);
        htmin = zero;
      } else {
        const F4 d = _mm_sub_ps(_mm_mul_ps(cz, all(o.vx)), _mm_mul_ps(cx, all(o.vz)));
        const F4 absD = _mm_andnot_ps(all(-0.f), d);
        const F4 inv = _mm_div_ps(one, d);
        const F4 t = _mm_mul_ps(all(o.perpVW), inv);
        const F4 s = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(cz, all(o.wx)), _mm_mul_ps(cx, all(o.wz))), inv);
        hit = _mm_andnot_ps(_mm_cmplt_ps(absD, all(1e-6f)),
                            _mm_and_ps(_mm_and_ps(_mm_cmpnlt_ps(t, zero), _mm_cmpngt_ps(t, one)),
                                       _mm_and_ps(_mm_cmpnlt_ps(s, zero), _mm_cmpngt_ps(s, one))));
        htmin = t;
      }
      htmin = _mm_mul_ps(htmin, two);
      tmin = select(_mm_and_ps(hit, _mm_cmplt_ps(htmin, tmin)), htmin, tmin);
    }
    // Side bias normalised by the neighbours' count, so it does not dominate.
    if (ncircles_) side = _mm_div_ps(side, all(static_cast<float>(ncircles_)));
    const F4 spen = _mm_mul_ps(all(params_.weightSide), side);
    const F4 tpen = _mm_mul_ps(all(params_.weightToi),
                               _mm_div_ps(one, _mm_add_ps(all(0.1f), _mm_mul_ps(tmin, all(invHorizTime_)))));
    _mm_store_ps(vpen_ + at, vpen);
    _mm_store_ps(vcpen_ + at, vcpen);
    _mm_store_ps(tmin_ + at, tmin);
    _mm_store_ps(penalty_ + at, _mm_add_ps(_mm_add_ps(_mm_add_ps(vpen, vcpen), spen), tpen));
  }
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
  const float da = (1.f / static_cast<float>(nd)) * kPi * 2;
  const float ca = std::cos(da), sa = std::sin(da);
  float ddir[6];
  dtVcopy(ddir, dvel);
  {
    float d = std::sqrt(ddir[0] * ddir[0] + ddir[2] * ddir[2]);
    if (d != 0.f) {
      d = 1.f / d;
      ddir[0] *= d;
      ddir[2] *= d;
    }
    const float c = std::cos(da * 0.5f), s = std::sin(da * 0.5f);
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
    for (int i = n; i < (n + 3) / 4 * 4; ++i) cx_[i] = cz_[i] = 0.f;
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
