// The generator's ranges, their ends, and reproducibility from a seed.
#include "platform/random/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <vector>

using namespace engine;

TEST(RandomInt, RangeExcludesTheUpperEndAndCollapsesWhenEmpty) {
  struct Case {
    int a, b;
  };
  Random::seed(7);
  // With at most four values per range, 20000 draws leave practically no chance of missing one.
  // The map is sorted, so its first and last keys are the extremes drawn, and its size shows there
  // are no gaps: {-2, 2} must give exactly -2, -1, 0 and 1.
  for (const Case& c : {Case{0, 3}, Case{-2, 2}, Case{10, 11}, Case{-5, -1}}) {
    std::map<int, int> seen;
    for (int i = 0; i < 20000; ++i) ++seen[Random::range(c.a, c.b)];
    EXPECT_EQ(seen.begin()->first, c.a) << c.a << ".." << c.b;
    EXPECT_EQ(seen.rbegin()->first, c.b - 1) << c.a << ".." << c.b;
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.b - c.a));
    // Each value about equally often (20000 / n each, well inside 10 %).
    for (const auto& [v, n] : seen) EXPECT_NEAR(n, 20000.0 / (c.b - c.a), 2000.0 / (c.b - c.a) + 150) << v;
  }
  // An empty or reversed range yields its first argument, so {7, 3} gives 7. For the last case b -
  // a does not fit in an int.
  for (const Case& c : {Case{5, 5}, Case{7, 3}, Case{INT_MAX, INT_MIN}})
    EXPECT_EQ(Random::range(c.a, c.b), c.a);
  // The width here is 2^32 - 1, too large for an int. Only the upper end needs checking, as no int
  // lies below INT_MIN.
  for (int i = 0; i < 10000; ++i) {
    const int v = Random::range(INT_MIN, INT_MAX);
    EXPECT_LT(v, INT_MAX);
  }
}

TEST(RandomFloat, BothEndsComeOutAtTheRateOfAnyOtherValue) {
  // 65,537 equally likely values: 2^22 draws give each end about 64 times.
  constexpr int kDraws = 1 << 22;
  constexpr double kExpected = kDraws / 65537.0;
  struct Case {
    float a, b;
  };
  Random::seed(2024);
  for (const Case& c :
       {Case{0.f, 1.f}, Case{-1.f, 1.f}, Case{0.1f, 0.7f}, Case{-1000.f, 1000.f}, Case{5.f, 1.f}}) {
    // The ends may come reversed, as in {5, 1}; the bounds are sorted for the outside check, while
    // atA and atB still follow the arguments as given.
    const float lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
    int atA = 0, atB = 0, outside = 0;
    for (int i = 0; i < kDraws; ++i) {
      const float v = Random::range(c.a, c.b);
      // The comparison is exact on purpose: a result that rounding leaves just short of an end is
      // not counted, and one pushed past it counts as outside.
      atA += v == c.a;
      atB += v == c.b;
      outside += v < lo || v > hi;
    }
    EXPECT_EQ(outside, 0) << c.a << ".." << c.b;
    // With about 64 hits expected, the factor of three accepts counts from 22 to 191, wide enough
    // for chance but not for an end that is hardly ever drawn.
    EXPECT_GT(atA, kExpected / 3) << c.a << ".." << c.b;
    EXPECT_LT(atA, kExpected * 3) << c.a << ".." << c.b;
    EXPECT_GT(atB, kExpected / 3) << c.a << ".." << c.b;
    EXPECT_LT(atB, kExpected * 3) << c.a << ".." << c.b;
  }
  int zeros = 0, ones = 0;
  double sum = 0;
  for (int i = 0; i < kDraws; ++i) {
    const float v = Random::value();
    zeros += v == 0.f;
    ones += v == 1.f;
    sum += v;
    ASSERT_TRUE(v >= 0.f && v <= 1.f);
  }
  EXPECT_GT(zeros, kExpected / 3);
  EXPECT_GT(ones, kExpected / 3);
  // The mean of this many even draws strays by about 0.00014, so 0.002 leaves ample room and still
  // shows a bias.
  EXPECT_NEAR(sum / kDraws, 0.5, 0.002);
  EXPECT_FLOAT_EQ(Random::range(3.f, 3.f), 3.f);
}

TEST(RandomPoints, InsideUnitSphereAndCircle) {
  Random::seed(99);
  Vec3 mean3(0.f);
  Vec2 mean2(0.f);
  float farthest3 = 0.f, farthest2 = 0.f;
  constexpr int kDraws = 100000;
  for (int i = 0; i < kDraws; ++i) {
    const Vec3 p = Random::insideUnitSphere();
    const Vec2 q = Random::insideUnitCircle();
    farthest3 = std::max(farthest3, glm::length(p));
    farthest2 = std::max(farthest2, glm::length(q));
    // Dividing before adding keeps the running float sums small.
    mean3 += p / float(kDraws);
    mean2 += q / float(kDraws);
  }
  EXPECT_LE(farthest3, 1.f + 1e-6f);
  EXPECT_LE(farthest2, 1.f + 1e-6f);
  // In an evenly filled ball about 3 % of the points lie beyond 0.99, roughly 3000 of these draws;
  // in the circle it is about 2 %.
  EXPECT_GT(farthest3, 0.99f) << "fills the ball, not a smaller one";
  EXPECT_GT(farthest2, 0.99f);
  EXPECT_LT(glm::length(mean3), 0.01f);
  EXPECT_LT(glm::length(mean2), 0.01f);
  const Quat r = Random::rotation();
  EXPECT_NEAR(glm::length(r), 1.f, 1e-5f);
}

TEST(RandomSeed, SameSeedSameSequence) {
  // Mixing the kinds of draw also checks that they repeat together when interleaved.
  auto draw = [] {
    std::vector<float> out;
    for (int i = 0; i < 500; ++i) {
      out.push_back(static_cast<float>(Random::range(0, 1000)));
      out.push_back(Random::range(-5.f, 5.f));
      out.push_back(Random::value());
      out.push_back(Random::insideUnitSphere().x);
    }
    return out;
  };
  Random::seed(12345);
  EXPECT_EQ(Random::currentSeed(), 12345u);
  const auto first = draw();
  // The first draw moved the shared generator on, so it must be seeded again before the sequences
  // can match.
  Random::seed(12345);
  EXPECT_EQ(draw(), first);
  Random::seed(12346);
  EXPECT_NE(draw(), first);
}
