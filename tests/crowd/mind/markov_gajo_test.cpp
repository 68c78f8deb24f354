/*
 * Checks how a citizen's own Markov chain copies the shared template, picks its next state, learns
 * from rewards and is released. Each case starts from a freshly built graph, a fixed random seed
 * and a fake record whose sensor flags are set by hand. A choice takes one row of the current
 * state whose condition holds, moves currentState to its destination and previousState to the
 * state it left, and counts the row. Learning then uses that pair of states to shift probabilities
 * in the chain's copy.
 */
#include "crowd/mind/markov_gajo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/random/random.h"

using namespace Crowd;
using Sensor = MarkovTemplate::Sensor;

namespace {

struct FakeRecord : SensorSource {
  SensorFlags flags;
  SensorFlags sensorFlags() const override { return flags; }
};

class MarkovGajoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MarkovTemplate::stateList.clear();
    MarkovTemplate().init();
    engine::Random::seed(2024);
    record.flags.bNInteract = true;  // at rest, not in an interaction state
  }
  static float templateP(int state, int row) {
    return MarkovTemplate::stateList[state].transicoes[row].probabilidade;
  }
  FakeRecord record;
};

// Rows count from 0 here and in templateP, while the case tables count from 1, so row 8 is index
// 7.
int timesTaken(const MarkovGajo& chain, int state, int row) {
  return chain.stateList[state].transicoes[row].numTimesPerfomed;
}

}  // namespace

TEST_F(MarkovGajoTest, CopiesTheTemplateButSharesItsConditions) {
  MarkovGajo chain(&record);
  ASSERT_EQ(chain.stateList.size(), 13u);
  for (int s = 0; s < 13; ++s) {
    const Estado& mine = chain.stateList[s];
    const Estado& shared = MarkovTemplate::stateList[s];
    EXPECT_EQ(mine.id, shared.id);
    EXPECT_EQ(mine.tipo, shared.tipo);
    EXPECT_EQ(mine.titulo, shared.titulo);
    ASSERT_EQ(mine.transicoes.size(), shared.transicoes.size());
    for (std::size_t j = 0; j < mine.transicoes.size(); ++j) {
      EXPECT_EQ(mine.transicoes[j].destino, shared.transicoes[j].destino);
      EXPECT_EQ(mine.transicoes[j].probabilidade, shared.transicoes[j].probabilidade);
      // Comparing addresses, not contents: the chain has its own numbers but points at the
      // template's condition lists.
      EXPECT_EQ(mine.transicoes[j].condicao.get(), shared.transicoes[j].condicao.get());
    }
  }
  EXPECT_EQ(chain.currentState, 0);
  EXPECT_EQ(chain.previousState, 0);
}

TEST_F(MarkovGajoTest, ARestingCitizenWithNothingNearWanders) {
  // With nothing near, no hunger and no heat, [longe] holds in both settings. With producers
  // [perto] holds as well, so rows 8 and 9 are both eligible and a coin flip picks one; both lead
  // to state 3, so the destination is fixed while the row is not.
  for (bool producers : {false, true}) {
    SCOPED_TRACE(producers ? "with producers" : "without producers");
    record.flags.hasProdutores = producers;
    MarkovGajo chain(&record);
    EXPECT_EQ(chain.processMarkovChoice(), 3);
    EXPECT_EQ(chain.previousState, 0);
    const int row8 = timesTaken(chain, 0, 7), row9 = timesTaken(chain, 0, 8);
    EXPECT_EQ(row8 + row9, 1);
    if (!producers) {
      EXPECT_EQ(row8, 1);  // [longe] is the only eligible row
    }
    EXPECT_EQ(chain.familiaridadeComEstadoMarkov, 1);
  }
}

// Rows of equal probability: the last eligible one wins half the time, the
// one before it a quarter, and so on; rows of probability 0 can all lose.
TEST_F(MarkovGajoTest, TiesAreBrokenByCoinFlips) {
  struct Case {
    const char* name;
    bool producers, hungry, inHeat;
    bool zeroRows89;                               // state 0 rows 8 and 9 set to probability 0
    std::vector<std::pair<int, double>> rowShare;  // (row of state 0, expected share)
    double fallBack;                               // share of choices that take no row
  };
  // At 1/6 the first eligible row needs no flip, so it keeps whatever the later rows leave: with
  // eight rows, rows 1 and 2 both end at 1/128. At probability 0 the first eligible row must win a
  // flip too, which gives row 8 1/2 * 1/2 = 0.25 and leaves 0.25 for no row at all.
  const Case cases[] = {
      {"two eligible rows", true, false, false, false, {{8, 0.5}, {9, 0.5}}, 0.0},
      {"eight eligible rows",
       false,
       true,
       true,
       false,
       {{8, 0.5}, {7, 0.25}, {6, 0.125}, {5, 1 / 16.0}, {1, 1 / 128.0}, {2, 1 / 128.0}},
       0.0},
      {"two rows of probability 0", true, false, false, true, {{8, 0.25}, {9, 0.5}}, 0.25},
  };
  constexpr int kDraws = 40000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record.flags.hasProdutores = c.producers;
    record.flags.bFome = c.hungry;
    record.flags.bHeat = c.inHeat;
    MarkovGajo chain(&record);
    if (c.zeroRows89)
      chain.stateList[0].transicoes[7].probabilidade = chain.stateList[0].transicoes[8].probabilidade = 0.f;
    int fallBacks = 0;
    for (int i = 0; i < kDraws; ++i) {
      // Both fields are reset for each draw, since a taken row moves the chain on. The 5 is a
      // marker: a taken row overwrites previousState with 0, so a 5 that survives means that no
      // row was taken.
      chain.currentState = 0;
      chain.previousState = 5;
      chain.processMarkovChoice();
      if (chain.previousState == 5) {
        EXPECT_EQ(chain.currentState, 0);
        ++fallBacks;
      }
    }
    auto near = [](int count, double p) {
      const double share = static_cast<double>(count) / kDraws;
      // Five standard errors of a sampled share: for p = 0.5 over 40000 draws that is 5 * 0.0025 =
      // 0.0125. For p = 0 it leaves 1e-9, so a single unexpected fall-back fails the case.
      const double tolerance = 5.0 * std::sqrt(p * (1.0 - p) / kDraws) + 1e-9;
      return std::abs(share - p) <= tolerance;
    };
    for (auto [row, p] : c.rowShare)
      EXPECT_TRUE(near(timesTaken(chain, 0, row - 1), p))
          << "row " << row << " taken " << timesTaken(chain, 0, row - 1);
    EXPECT_TRUE(near(fallBacks, c.fallBack)) << "fall-backs " << fallBacks;
  }
}

TEST_F(MarkovGajoTest, NoEligibleRowFallsBackToRest) {
  MarkovGajo chain(&record);
  chain.currentState = 1;  // every row of state 1 needs hunger or heat
  chain.previousState = 7;
  // The fall-back goes to state 0 but does not count as a move: previousState keeps its 7.
  EXPECT_EQ(chain.processMarkovChoice(), 0);
  EXPECT_EQ(chain.previousState, 7);
  for (const Estado& e : chain.stateList)
    for (const Estado::Transicao& t : e.transicoes) EXPECT_EQ(t.numTimesPerfomed, 0);
}

TEST_F(MarkovGajoTest, AnUnknownStateIsKeptAndLearnsNothing) {
  MarkovGajo chain(&record);
  chain.currentState = -1;  // written from outside
  // Unlike a known state without an eligible row, an id outside the graph is not reset to 0, and a
  // reward given there changes no probability.
  EXPECT_EQ(chain.processMarkovChoice(), -1);
  EXPECT_EQ(chain.previousState, 0);
  chain.updatesChain(0.5f);
  for (int s = 0; s < 13; ++s)
    for (std::size_t j = 0; j < chain.stateList[s].transicoes.size(); ++j) {
      EXPECT_EQ(chain.stateList[s].transicoes[j].probabilidade, templateP(s, static_cast<int>(j)));
      EXPECT_EQ(chain.stateList[s].transicoes[j].numTimesPerfomed, 0);
    }
}

TEST_F(MarkovGajoTest, LearningRaisesTheMoveAndLowersTheOtherRoadsIn) {
  using Row = std::pair<int, int>;  // (state, row counted from 1)
  struct Case {
    const char* name;
    int previous, current;
    float reward;
    int repeats;
    std::vector<Row> raised;
    std::vector<Row> lowered;
  };
  // The rows of other states that lead to state 3. Rows 7 to 10 of state 3 lead there too but are
  // left out: with 3 as the previous state, its first matching row, row 6, is raised and the rest
  // stay as they are.
  const std::vector<Row> intoWander = {{0, 5}, {0, 6}, {0, 7}, {0, 8},  {0, 9}, {5, 1},
                                       {6, 1}, {7, 1}, {9, 1}, {10, 1}, {11, 1}};
  // State 7 has no row to state 12, so nothing is raised in that case, yet the ten roads into 12
  // still lose 0.3 / 10 = 0.03 each, state 12's own loop included.
  const std::vector<Row> intoEmergency = {{0, 14}, {3, 1}, {3, 15}, {4, 11}, {5, 2},
                                          {6, 2},  {8, 2}, {9, 3},  {10, 3}, {12, 1}};
  const Case cases[] = {
      {"wander to wander", 3, 3, 0.5f, 1, {{3, 6}}, intoWander},
      {"rewarded until the bounds hold", 3, 3, 0.5f, 12, {{3, 6}}, intoWander},
      {"no road from the previous state", 7, 12, 0.3f, 1, {}, intoEmergency},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkovGajo chain(&record);
    chain.previousState = c.previous;
    chain.currentState = c.current;
    for (int i = 0; i < c.repeats; ++i) chain.updatesChain(c.reward);

    for (int s = 0; s < 13; ++s)
      for (int j = 0; j < static_cast<int>(chain.stateList[s].transicoes.size()); ++j) {
        const Row row{s, j + 1};
        const float before = templateP(s, j);
        float expected = before;
        if (std::find(c.raised.begin(), c.raised.end(), row) != c.raised.end()) {
          for (int i = 0; i < c.repeats; ++i) expected = std::min(expected + c.reward, 1.f);
        } else if (std::find(c.lowered.begin(), c.lowered.end(), row) != c.lowered.end()) {
          // The reward is split evenly over the lowered rows: 0.5 / 11 is about 0.045 per repeat.
          // After 12 repeats the rows that began at 1/6 or 1/3 sit at 0, while those of states 7
          // and 11, which began at 1, are still near 0.45.
          const float share = c.reward / static_cast<float>(c.lowered.size());
          for (int i = 0; i < c.repeats; ++i) expected = std::max(expected - share, 0.f);
        }
        const float p = chain.stateList[s].transicoes[j].probabilidade;
        EXPECT_NEAR(p, expected, 1e-6f) << "state " << s << " row " << j + 1;
        EXPECT_GE(p, 0.f);
        EXPECT_LE(p, 1.f);
      }
  }
}

TEST_F(MarkovGajoTest, ReleasingAChainLeavesTheTemplateAndOtherChains) {
  const int distinct[13] = {6, 4, 4, 6, 6, 3, 3, 1, 5, 3, 3, 1, 1};
  MarkovGajo chain(&record), other(&record);
  chain.previousState = chain.currentState = 3;
  chain.updatesChain(0.5f);  // learning is private to the chain
  // The template still owns this list after die(), so the raw pointer stays valid for the checks
  // below.
  const std::vector<Sensor>* conditionOfRow1 = MarkovTemplate::stateList[0].transicoes[0].condicao.get();
  const std::vector<Sensor> conditionBefore = *conditionOfRow1;
  chain.die();

  EXPECT_EQ(chain.parent, nullptr);
  EXPECT_TRUE(chain.stateList.empty());
  ASSERT_EQ(MarkovTemplate::stateList.size(), 13u);
  EXPECT_EQ(MarkovTemplate::stateList[0].transicoes[0].condicao.get(), conditionOfRow1);
  EXPECT_EQ(*conditionOfRow1, conditionBefore);
  for (int s = 0; s < 13; ++s)
    for (std::size_t j = 0; j < MarkovTemplate::stateList[s].transicoes.size(); ++j) {
      const Estado::Transicao& t = MarkovTemplate::stateList[s].transicoes[j];
      EXPECT_EQ(t.probabilidade, 1.f / static_cast<float>(distinct[s]));
      EXPECT_EQ(other.stateList[s].transicoes[j].probabilidade, t.probabilidade);
      EXPECT_EQ(other.stateList[s].transicoes[j].condicao.get(), t.condicao.get());
    }
  EXPECT_EQ(other.processMarkovChoice(), 3);
}
