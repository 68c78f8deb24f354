// The steering's own avoidance sampler chooses what DetourCrowd's chooses,
// bit for bit, over crowded scenes with walls, touching walls and overlaps.
#include "platform/nav/detail/steering_sampler.h"

#include <gtest/gtest.h>

#include <random>

using engine::nav::SteeringSampler;

namespace {

// The adaptive sampling pattern, the only part of the avoidance settings that differs between
// scenes. The fields are bytes to match the members of dtObstacleAvoidanceParams they are copied
// into.
struct Quality {
  unsigned char divs, rings, depth;
};

// Weights and horizon stay fixed, so a mismatch can be tied to the pattern. The adaptive sampler
// does not read gridSize; only Detour's grid sampler does.
dtObstacleAvoidanceParams paramsFor(const Quality& q) {
  dtObstacleAvoidanceParams p{};
  p.velBias = 0.5f;
  p.weightDesVel = 2.f;
  p.weightCurVel = 0.75f;
  p.weightSide = 0.75f;
  p.weightToi = 2.5f;
  p.horizTime = 2.5f;
  p.gridSize = 33;
  p.adaptiveDivs = q.divs;
  p.adaptiveRings = q.rings;
  p.adaptiveDepth = q.depth;
  return p;
}

}  // namespace

class SteeringSamplerLanes : public ::testing::TestWithParam<bool> {};

// Four lanes (SSE) and eight (AVX, where the processor has it).
TEST_P(SteeringSamplerLanes, ChoosesDetoursVelocityBitForBit) {
  // Skips before the reference is allocated, so the early return leaves nothing to free.
  if (GetParam() && !SteeringSampler::wideAvailable()) GTEST_SKIP() << "no AVX";
  // The crowd's four qualities, and a deeper odd pattern.
  const Quality qualities[] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}, {9, 4, 5}};
  dtObstacleAvoidanceQuery* reference = dtAllocObstacleAvoidanceQuery();
  // Both limits match those of the sampler under test, so a scene that draws the maximum still
  // fits the reference, which silently drops what exceeds its capacity.
  ASSERT_TRUE(reference && reference->init(SteeringSampler::kMaxCircles, SteeringSampler::kMaxSegments));
  SteeringSampler ours;
  ours.setWide(GetParam());
  // Seeded inside the test, so the four-lane and eight-lane runs go through the same scenes.
  std::mt19937 rng(7);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  // Both ends are included: scenes may have no obstacles at all or completely full lists.
  auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  int differing = 0, touching = 0, overlapping = 0;
  for (int scene = 0; scene < 4000; ++scene) {
    const float pos[3] = {uni(-5.f, 5.f), uni(-0.2f, 0.2f), uni(-5.f, 5.f)};
    const float rad = 0.5f;
    const float vmax = scene % 10 == 0 ? 0.f : uni(0.5f, 3.5f);  // standing, as in a link
    // Standing, walking its way, or turned aside.
    const float heading = uni(-3.1416f, 3.1416f);
    float dvel[3] = {std::cos(heading) * vmax, 0.f, std::sin(heading) * vmax};
    if (scene % 17 == 0) dvel[0] = dvel[2] = 0.f;
    // Each axis strays up to 1 m/s from the desired velocity, so the current speed may exceed
    // vmax.
    float vel[3] = {dvel[0] + uni(-1.f, 1.f), 0.f, dvel[2] + uni(-1.f, 1.f)};
    // Both sides must be emptied here, or obstacles would pile up from scene to scene.
    reference->reset();
    ours.reset();
    const int circles = pick(0, SteeringSampler::kMaxCircles);
    for (int i = 0; i < circles; ++i) {
      // Some overlap the agent.
      const float d = uni(0.3f, 4.f), a = uni(-3.1416f, 3.1416f);
      overlapping += d < 1.f;
      const float p[3] = {pos[0] + std::cos(a) * d, pos[1] + uni(-0.2f, 0.2f), pos[2] + std::sin(a) * d};
      const float v[3] = {uni(-1.5f, 1.5f), 0.f, uni(-1.5f, 1.5f)};
      const float dv[3] = {uni(-1.5f, 1.5f), 0.f, uni(-1.5f, 1.5f)};
      const float r = uni(0.3f, 0.6f);
      // The draws are held in locals because both samplers must receive identical values; drawing
      // again per call would advance the generator.
      reference->addCircle(p, r, v, dv);
      ours.addCircle(p, r, v, dv);
    }
    const int segments = pick(0, SteeringSampler::kMaxSegments);
    for (int i = 0; i < segments; ++i) {
      float p[3], q[3];
      if (i == 0 && scene % 5 == 0) {
        // A wall through the agent's position: within the touching distance.
        const float a = uni(-3.1416f, 3.1416f), off = uni(-0.009f, 0.009f);
        // The wall is 4 m long with the agent beside its middle, shifted sideways by off. With a =
        // 0 and off = 0.005 it runs from (x - 2, z + 0.005) to (x + 2, z + 0.005), 5 mm away,
        // inside Detour's 0.01 touching limit.
        p[0] = pos[0] - std::cos(a) * 2.f - std::sin(a) * off;
        p[2] = pos[2] - std::sin(a) * 2.f + std::cos(a) * off;
        q[0] = pos[0] + std::cos(a) * 2.f - std::sin(a) * off;
        q[2] = pos[2] + std::sin(a) * 2.f + std::cos(a) * off;
        ++touching;
      } else {
        p[0] = pos[0] + uni(-3.f, 3.f);
        p[2] = pos[2] + uni(-3.f, 3.f);
        q[0] = p[0] + uni(-3.f, 3.f);
        q[2] = p[2] + uni(-3.f, 3.f);
      }
      // Both branches fill only x and z; the height is set here for either kind of wall.
      p[1] = q[1] = pos[1];
      reference->addSegment(p, q);
      ours.addSegment(p, q);
    }
    const dtObstacleAvoidanceParams params = paramsFor(qualities[scene % 5]);
    float expected[3], got[3];
    const int expectedSamples = reference->sampleVelocityAdaptive(pos, rad, vmax, vel, dvel, expected, &params);
    const int gotSamples = ours.sampleAdaptive(pos, rad, vmax, vel, dvel, got, params);
    // Equal counts show that both walked equally many candidates, which an equal choice alone
    // would not.
    EXPECT_EQ(gotSamples, expectedSamples) << "scene " << scene;
    if (got[0] != expected[0] || got[1] != expected[1] || got[2] != expected[2]) {
      // Only the first five mismatches are printed; the rest are still counted and fail the check
      // after the loop.
      if (++differing <= 5)
        ADD_FAILURE() << "scene " << scene << ": (" << got[0] << ", " << got[2] << ") instead of ("
                      << expected[0] << ", " << expected[2] << ")";
    }
  }
  EXPECT_EQ(differing, 0);
  // The scenes reach the special cases.
  EXPECT_GT(touching, 500);
  EXPECT_GT(overlapping, 1000);
  dtFreeObstacleAvoidanceQuery(reference);
}

INSTANTIATE_TEST_SUITE_P(Sampler, SteeringSamplerLanes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Eight" : "Four"; });
