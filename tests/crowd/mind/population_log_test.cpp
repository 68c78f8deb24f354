// Diversity indices over the diet genes.
#include "crowd/mind/population_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "crowd/support/crowd_scene.h"
#include "platform/engine.h"

using namespace Crowd;

namespace {

// A 42-gene genome whose diet genes spell `dietClass` (gene 13 the high bit).
GeneArray genomeOfClass(int dietClass, int setValue = 1) {
  GeneArray g(42, 0);
  g[13] = (dietClass >> 2) & 1 ? setValue : 0;
  g[14] = (dietClass >> 1) & 1 ? setValue : 0;
  g[15] = dietClass & 1 ? setValue : 0;
  return g;
}

// The samples point into genomes, so that vector must outlive them.
std::vector<DietSample> samples(const std::vector<GeneArray>& genomes, bool alive = true) {
  std::vector<DietSample> s;
  for (const GeneArray& g : genomes) s.push_back({&g, alive});
  return s;
}

}  // namespace

// The class is gene 13 * 4 + gene 14 * 2 + gene 15, each taken as 0 or 1: genes 1, 0, 1 give 5,
// and so do 2, 0, 2.
TEST(PopulationLog, DietClassReadsGenes13To15) {
  for (int c = 0; c < 8; ++c) EXPECT_EQ(Log::dietClass(genomeOfClass(c)), c);
  EXPECT_EQ(Log::dietClass(genomeOfClass(5, 2)), 5) << "any gene other than 0 counts as set";
  EXPECT_EQ(Log::dietClass(GeneArray{1, 1, 1}), 0) << "a short genome has its missing genes at 0";
}

TEST(PopulationLog, WorkedValues) {
  struct Case {
    const char* name;
    std::vector<int> classes;  // one living citizen per entry
    double shannon, evenness;
  };
  // Shannon is the sum of -p * ln p over the eight classes, and evenness is that sum divided by ln
  // 8. Two classes with 2 of 4 citizens each have p = 0.5, so Shannon is ln 2, about 0.693, and
  // evenness 0.333.
  const Case cases[] = {
      {"one per class", {0, 1, 2, 3, 4, 5, 6, 7}, std::log(8.0), 1.0},
      {"all in one class", {6, 6, 6, 6}, 0.0, 0.0},
      {"two equal classes", {0, 0, 3, 3}, std::log(2.0), std::log(2.0) / std::log(8.0)},
      {"one citizen", {2}, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<GeneArray> genomes;
    for (int k : c.classes) genomes.push_back(genomeOfClass(k));
    const DietIndices r = Log::dietIndices(samples(genomes));
    EXPECT_EQ(r.living, static_cast<int>(c.classes.size()));
    EXPECT_NEAR(r.shannon, c.shannon, 1e-6);
    EXPECT_NEAR(r.evenness, c.evenness, 1e-6);
    // 0 * ln 0 is NaN in floating point and would spoil the whole sum, so an empty class has to be
    // given 0 rather than computed.
    for (std::size_t k = 0; k < DietIndices::kClasses; ++k)
      EXPECT_TRUE(r.counts[k] > 0 || r.t[k] == 0.0) << "an empty class contributes exactly 0";
  }
}

TEST(PopulationLog, OnlyLivingCitizensMakeTheDenominator) {
  // Two living in class 0 and two dead in class 1: p = 1 each, so the terms
  // are 0 and the indices 0, not ln 2.
  const std::vector<GeneArray> living = {genomeOfClass(0), genomeOfClass(0)};
  const std::vector<GeneArray> dead = {genomeOfClass(1), genomeOfClass(1)};
  std::vector<DietSample> all = samples(living);
  for (const DietSample& d : samples(dead, false)) all.push_back(d);
  all.push_back({nullptr, true});  // alive without a genome: counted in L only

  // The entry without a genome raises L to 3, so both classes have p = 2/3 and the proportions add
  // up to more than 1. Each term is 2/3 * ln(2/3), about -0.270, which gives Shannon 0.541 and
  // evenness 0.260.
  const DietIndices r = Log::dietIndices(all);
  EXPECT_EQ(r.living, 3);
  EXPECT_EQ(r.counts[0], 2);
  EXPECT_EQ(r.counts[1], 2);
  EXPECT_FLOAT_EQ(r.p[0], 2.f / 3.f);
  EXPECT_FLOAT_EQ(r.p[1], 2.f / 3.f);
  // Computed in float and then widened, because the strict comparisons below need the same
  // rounding as the class terms.
  const double t = static_cast<double>((2.f / 3.f) * std::log(2.f / 3.f));
  EXPECT_DOUBLE_EQ(r.shannon, -2 * t);
  EXPECT_DOUBLE_EQ(r.evenness, 2 * t / -2.079441547393799);
}

TEST(PopulationLog, NoLivingCitizenGivesZeroIndicesAndAnUndefinedFirstProportion) {
  const std::vector<GeneArray> dead = {genomeOfClass(0), genomeOfClass(3)};
  // With L = 0, class 0 has 0 / 0 for the empty list and 1 / 0 for the two dead. Neither is
  // finite, yet the terms stay 0 and so do both indices.
  for (const std::vector<DietSample>& s : {std::vector<DietSample>{}, samples(dead, false)}) {
    const DietIndices r = Log::dietIndices(s);
    EXPECT_EQ(r.shannon, 0.0);
    EXPECT_EQ(r.evenness, 0.0);
    EXPECT_FALSE(std::isfinite(r.p[0]));
    EXPECT_FALSE(std::isfinite(r.logP[0]));
    for (double t : r.t) EXPECT_EQ(t, 0.0);
  }
}

TEST(PopulationLog, WritesTheStartAndIndicesLines) {
  engine::World world;
  // The capture has to exist before the first frame, which is when the start line is written.
  engine::ScopedCapture log;
  Log* component = world.createObject("log")->addComponent<Log>();
  world.frame(0.5f);
  EXPECT_EQ(log->countText("Começou o Log!0.5"), 1u);

  const std::vector<GeneArray> genomes = {genomeOfClass(0), genomeOfClass(0), genomeOfClass(7),
                                          genomeOfClass(7)};
  component->calculaIndices(samples(genomes));
  // The line holds the time, both indices, then p, the term and ln p of class 0: 0.5 * -0.6931 =
  // -0.3466.
  EXPECT_EQ(log->entries.back().text,
            "0.5Evenness 0.3333333333333333 Shannon 0.6931471824645996 0.5 "
            "-0.3465735912322998 -0.6931472");

  component->calculaIndices({});  // 0 / 0
  EXPECT_EQ(log->entries.back().text, "0.5Evenness 0 Shannon 0 NaN 0 NaN");
}

// Without a list from the caller the registry is read: every existing
// citizen's genome counts in its class, only the living in L.
TEST(PopulationLog, CalculaIndicesReadsTheCitizenRegistry) {
  crowd_test::CrowdScene scene;
  scene.configureFactory(0);
  std::vector<GajoCitizen*> citizens;
  for (int k = 0; k < 4; ++k) citizens.push_back(scene.spawnCitizen({-12.f + 2.f * k, 0.f, -12.f}));
  for (int k = 0; k < 4; ++k)
    *citizens[static_cast<std::size_t>(k)]->blueprint->dna = genomeOfClass(k < 2 ? 0 : 7);
  citizens[3]->iEstado = GajoCitizen::GajoState::ZOMBIE;  // counted in class 7, not in L
  CitizenFactory::listaGajos.emplace_back();              // a removed entry counts nowhere
  engine::ScopedCapture log;
  Log* component = scene.world.createObject("log")->addComponent<Log>();
  component->calculaIndices();
  // The temporary vector lives until the end of this statement, so the pointers in the samples
  // stay valid throughout dietIndices().
  const DietIndices expected = Log::dietIndices(
      samples({genomeOfClass(0), genomeOfClass(0), genomeOfClass(7), genomeOfClass(7)}, true));
  // Five registry entries give four samples: the empty one is skipped, while the zombie stays in
  // as not alive.
  EXPECT_EQ(Log::registrySamples().size(), 4u);
  DietIndices r = Log::dietIndices(Log::registrySamples());
  EXPECT_EQ(r.living, 3);
  EXPECT_EQ(r.counts[0], 2);
  EXPECT_EQ(r.counts[7], 2);
  // L = 3 makes p = 2/3 and Shannon about 0.541; with L = 4 it would be ln 2, about 0.693.
  EXPECT_NE(r.shannon, expected.shannon) << "L is 3, not 4";
  EXPECT_EQ(log->entries.back().text, Log::indicesLine(engine::Time::time(), r));
}
