/*
 * Pins down the graph that the chains copy and the sensor logic that makes its rows eligible. The
 * graph cases build the process-wide list afresh, turn each state's transitions into one line of
 * text and compare it with a written-out table, then probe missing states and a repeated build.
 * The sensor cases need no graph: they fill in SensorFlags and call holds(), longe() and perto()
 * directly. Row order is part of what is checked, because a row's chance in a tie depends on its
 * position.
 */
#include "crowd/mind/markov_template.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace Crowd;
using Sensor = MarkovTemplate::Sensor;

namespace {

class MarkovTemplateTest : public ::testing::Test {
 protected:
  // The graph is process-wide; start each case from an empty one.
  void SetUp() override {
    // init() appends to whatever the list holds, so without the clear the second case would see 26
    // states instead of 13.
    MarkovTemplate::stateList.clear();
    MarkovTemplate().init();
  }
};

std::string render(const Estado& e) {
  // Indexed by the numeric value of Sensor, so the order must match the enum; a sensor added there
  // needs a name here too.
  static const char* const names[] = {"ht",           "hu",       "longe",      "perto",    "conhecido",
                                      "desconhecido", "interact", "n_interact", "emergency"};
  std::string out;
  for (const Estado::Transicao& t : e.transicoes) {
    if (!out.empty()) out += '|';
    out += std::to_string(t.destino) + ':';
    for (std::size_t i = 0; i < t.condicao->size(); ++i)
      out += (i ? " " : "") + std::string(names[static_cast<int>((*t.condicao)[i])]);
  }
  return out;
}

}  // namespace

TEST_F(MarkovTemplateTest, BuildsTheGraphRowForRow) {
  struct StateRows {
    const char* titulo;
    int distinct;  // destinations, which set every row's probability
    const char* rows;
  };
  // State 0 has 14 rows but six destinations (1, 2, 3, 4, 8, 12), so each row carries 1/6. The
  // rows of a state therefore need not add up to 1: here they sum to 14/6.
  const StateRows expected[] = {
      {"S0-Repouso", 6,
       "1:ht hu longe|1:ht longe|2:ht hu longe|2:hu longe|3:ht longe|3:ht hu longe|3:hu longe|3:longe|"
       "3:perto|4:ht perto|4:ht hu perto|8:hu perto|8:hu ht perto|12:emergency"},
      {"S1-MoveMate", 4,
       "1:ht longe|1:ht hu longe|2:hu longe|4:ht perto|4:ht hu perto|8:hu perto|8:ht hu perto"},
      {"S2-MovePrey", 4,
       "1:ht longe|2:hu longe|2:hu ht longe|8:hu perto|8:ht hu perto|4:ht perto|4:ht hu perto"},
      {"S3-Wander", 6,
       "12:emergency|1:hu longe|1:ht hu longe|2:ht longe|2:ht hu longe|3:ht longe|3:ht hu longe|3:hu longe|"
       "3:longe|3:perto|4:ht perto|4:ht hu perto|8:hu perto|8:ht hu perto|12:emergency"},
      {"S4-Quer Mate", 6,
       "1:ht longe|2:hu longe|5:ht perto conhecido|5:ht hu perto conhecido|6:ht perto desconhecido|"
       "5:ht perto conhecido|6:ht hu perto desconhecido|5:ht hu perto conhecido|8:hu perto|8:hu ht perto|"
       "12:emergency"},
      {"S5-InteractM", 3, "3:n_interact|12:emergency|7:interact"},
      {"S6-InteractM", 3, "3:n_interact|12:emergency|7:interact"},
      {"S7-Mate", 1, "3:n_interact"},
      {"S8-Quer Atacar", 5, "2:hu longe|12:emergency|9:hu conhecido|10:hu desconhecido|4:ht perto"},
      {"S9-InteractA", 3, "3:n_interact|11:interact|12:emergency"},
      {"S10-InteractA", 3, "3:n_interact|11:interact|12:emergency"},
      {"S11-Ataca", 1, "3:n_interact"},
      {"S12-Emergency", 1, "12:emergency"},
  };
  ASSERT_EQ(MarkovTemplate::stateList.size(), 13u);
  std::size_t total = 0;
  std::set<const void*> lists;
  for (int id = 0; id < 13; ++id) {
    const Estado& e = MarkovTemplate::stateList[id];
    SCOPED_TRACE(e.titulo);
    EXPECT_EQ(e.id, id);
    EXPECT_EQ(e.tipo, MarkovTemplate::Tipo::procedural);
    EXPECT_EQ(e.titulo, expected[id].titulo);
    EXPECT_EQ(render(e), expected[id].rows);
    for (const Estado::Transicao& t : e.transicoes) {
      EXPECT_EQ(t.probabilidade, 1.f / static_cast<float>(expected[id].distinct));
      EXPECT_EQ(t.numTimesPerfomed, 0);
      // Collects addresses, so 74 distinct ones prove that no two rows share a condition list,
      // even where the sensors are the same, as in the two emergency rows of state 3.
      lists.insert(t.condicao.get());
    }
    total += e.transicoes.size();
  }
  EXPECT_EQ(total, 74u);
  EXPECT_EQ(lists.size(), 74u) << "one condition list per transition";
}

TEST_F(MarkovTemplateTest, LookUpAndAddingToAMissingState) {
  EXPECT_EQ(MarkovTemplate::getState(13), nullptr);
  ASSERT_NE(MarkovTemplate::getState(12), nullptr);
  EXPECT_EQ(MarkovTemplate::getState(12)->titulo, "S12-Emergency");

  // Id 13 is one past the last state. Adding to it must change nothing, so the count stays at the
  // 74 rows that init() made.
  MarkovTemplate().addTransition(13, 0, std::make_shared<const std::vector<Sensor>>(), 0.5f);
  std::size_t total = 0;
  for (const Estado& e : MarkovTemplate::stateList) total += e.transicoes.size();
  EXPECT_EQ(total, 74u);

  const Estado fresh;
  EXPECT_EQ(fresh.id, -1);
  EXPECT_EQ(fresh.tipo, MarkovTemplate::Tipo::performativo);
}

TEST_F(MarkovTemplateTest, ASecondBuildAppendsASecondGraph) {
  // The second build creates states 13 to 25, but its transitions name their source states by the
  // ids 0 to 12. The new rows therefore land on the first graph: state 0 grows from 14 to 28 rows
  // and the new states stay empty. The probability is still 1/6, as the repeated rows add no new
  // destination.
  MarkovTemplate().init();
  ASSERT_EQ(MarkovTemplate::stateList.size(), 26u);
  EXPECT_EQ(MarkovTemplate::stateList[13].id, 13);
  EXPECT_EQ(MarkovTemplate::stateList[13].titulo, "S0-Repouso");
  for (int id = 13; id < 26; ++id) EXPECT_TRUE(MarkovTemplate::stateList[id].transicoes.empty());
  EXPECT_EQ(MarkovTemplate::stateList[0].transicoes.size(), 28u);
  EXPECT_EQ(MarkovTemplate::stateList[0].transicoes.back().probabilidade, 1.f / 6.f);
}

TEST(MarkovSensors, ConditionsNeedEverySensor) {
  SensorFlags f;
  f.hasProdutores = false;
  f.bPertoMate = true;  // mate near, no prey near: perto means "not hungry"
  const std::vector<Sensor> htPerto{Sensor::ht, Sensor::perto};
  f.bHeat = true;
  EXPECT_TRUE(MarkovTemplate::holds(htPerto, f));
  f.bFome = true;
  EXPECT_FALSE(MarkovTemplate::holds(htPerto, f));
  f.bFome = false, f.bHeat = false;
  EXPECT_FALSE(MarkovTemplate::holds(htPerto, f));

  // An empty condition has nothing that can fail, so it holds.
  EXPECT_TRUE(MarkovTemplate::holds(std::vector<Sensor>{}, f));
  EXPECT_TRUE(MarkovTemplate::holds(std::vector<Sensor>{static_cast<Sensor>(42)}, f));  // ignored
  f.bInteract = f.bNInteract = true;  // not opposites: both can hold
  EXPECT_TRUE(MarkovTemplate::holds(std::vector<Sensor>{Sensor::interact, Sensor::n_interact}, f));
}

TEST(MarkovSensors, DistanceDecisionTables) {
  // Per (mate, prey, producer) near, in binary order: the rule each sensor
  // follows. F = hungry, H = in heat.
  struct Table {
    bool hasProdutores;
    const char* longe[8];
    const char* perto[8];
  };
  // The index into a row of the table is mate * 4 + prey * 2 + producer. Index 4 is a mate near
  // and no prey: longe holds if not in heat, perto if not hungry. With producers, index 0 says yes
  // to both, so the two sensors are not opposites, and a citizen with nothing near satisfies
  // [longe] and [perto] rows alike.
  const Table tables[] = {
      // Without producers the producer flag is not consulted.
      {false,
       {"yes", "yes", "!F", "!F", "!H", "!H", "no", "no"},
       {"no", "no", "!H", "!H", "!F", "!F", "yes", "yes"}},
      {true,
       {"yes", "!F", "!F", "!F", "!H", "yes", "!F", "no"},
       {"yes", "F|!H", "F|!H", "!H", "!F", "yes", "yes", "yes"}},
  };
  // Text that matches none of the four comparisons is read as F|!H, so a new kind of rule needs
  // its own branch here.
  auto rule = [](const std::string& r, bool F, bool H) {
    if (r == "yes") return true;
    if (r == "no") return false;
    if (r == "!F") return !F;
    if (r == "!H") return !H;
    return F || !H;  // "F|!H"
  };
  for (const Table& t : tables)
    for (int row = 0; row < 8; ++row)
      for (int fh = 0; fh < 4; ++fh) {
        SensorFlags f;
        f.hasProdutores = t.hasProdutores;
        f.bPertoMate = row & 4, f.bPertoPrey = row & 2, f.bPertoProdutor = row & 1;
        f.bFome = fh & 1, f.bHeat = fh & 2;
        SCOPED_TRACE(::testing::Message()
                     << "producers " << t.hasProdutores << " MPR " << (row >> 2) << ((row >> 1) & 1)
                     << (row & 1) << " F " << f.bFome << " H " << f.bHeat);
        EXPECT_EQ(MarkovTemplate::longe(f), rule(t.longe[row], f.bFome, f.bHeat));
        EXPECT_EQ(MarkovTemplate::perto(f), rule(t.perto[row], f.bFome, f.bHeat));
        EXPECT_EQ(MarkovTemplate::holds(Sensor::longe, f), MarkovTemplate::longe(f));
        EXPECT_EQ(MarkovTemplate::holds(Sensor::perto, f), MarkovTemplate::perto(f));
      }
}
