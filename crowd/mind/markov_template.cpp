#include "crowd/mind/markov_template.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace Crowd {

std::vector<Estado> MarkovTemplate::stateList;

namespace {

using Sensor = MarkovTemplate::Sensor;

const char* const kTitles[] = {"S0-Repouso",     "S1-MoveMate",  "S2-MovePrey",   "S3-Wander",
                               "S4-Quer Mate",   "S5-InteractM", "S6-InteractM",  "S7-Mate",
                               "S8-Quer Atacar", "S9-InteractA", "S10-InteractA", "S11-Ataca",
                               "S12-Emergency"};

struct Row {
  int origin;
  int destiny;
  std::initializer_list<Sensor> condicao;
};

// The graph, in the order the transitions are added. Order and repeated rows
// matter: the chain's choice depends on them. State 3's first emergency row is
// added right after state 1's rows; it still heads state 3's own list.
// clang-format off
using enum MarkovTemplate::Sensor;
const Row kRows[] = {
    {0, 1, {ht, hu, longe}}, {0, 1, {ht, longe}}, {0, 2, {ht, hu, longe}}, {0, 2, {hu, longe}},
    {0, 3, {ht, longe}}, {0, 3, {ht, hu, longe}}, {0, 3, {hu, longe}}, {0, 3, {longe}}, {0, 3, {perto}},
    {0, 4, {ht, perto}}, {0, 4, {ht, hu, perto}}, {0, 8, {hu, perto}}, {0, 8, {hu, ht, perto}},
    {0, 12, {emergency}},

    {1, 1, {ht, longe}}, {1, 1, {ht, hu, longe}}, {1, 2, {hu, longe}}, {1, 4, {ht, perto}},
    {1, 4, {ht, hu, perto}}, {1, 8, {hu, perto}}, {1, 8, {ht, hu, perto}},

    {3, 12, {emergency}},

    {2, 1, {ht, longe}}, {2, 2, {hu, longe}}, {2, 2, {hu, ht, longe}}, {2, 8, {hu, perto}},
    {2, 8, {ht, hu, perto}}, {2, 4, {ht, perto}}, {2, 4, {ht, hu, perto}},

    // State 3 pairs hunger with the mate and heat with the prey, unlike the others.
    {3, 1, {hu, longe}}, {3, 1, {ht, hu, longe}}, {3, 2, {ht, longe}}, {3, 2, {ht, hu, longe}},
    {3, 3, {ht, longe}}, {3, 3, {ht, hu, longe}}, {3, 3, {hu, longe}}, {3, 3, {longe}}, {3, 3, {perto}},
    {3, 4, {ht, perto}}, {3, 4, {ht, hu, perto}}, {3, 8, {hu, perto}}, {3, 8, {ht, hu, perto}},
    {3, 12, {emergency}},

    {4, 1, {ht, longe}}, {4, 2, {hu, longe}}, {4, 5, {ht, perto, conhecido}},
    {4, 5, {ht, hu, perto, conhecido}}, {4, 6, {ht, perto, desconhecido}}, {4, 5, {ht, perto, conhecido}},
    {4, 6, {ht, hu, perto, desconhecido}}, {4, 5, {ht, hu, perto, conhecido}}, {4, 8, {hu, perto}},
    {4, 8, {hu, ht, perto}}, {4, 12, {emergency}},

    {5, 3, {n_interact}}, {5, 12, {emergency}}, {5, 7, {interact}},
    {6, 3, {n_interact}}, {6, 12, {emergency}}, {6, 7, {interact}},
    {7, 3, {n_interact}},
    {8, 2, {hu, longe}}, {8, 12, {emergency}}, {8, 9, {hu, conhecido}}, {8, 10, {hu, desconhecido}},
    {8, 4, {ht, perto}},
    {9, 3, {n_interact}}, {9, 11, {interact}}, {9, 12, {emergency}},
    {10, 3, {n_interact}}, {10, 11, {interact}}, {10, 12, {emergency}},
    {11, 3, {n_interact}},
    {12, 12, {emergency}},
};
// clang-format on

// Placeholder weights before normalisation replaces them.
constexpr float kOrdinaryWeight = 0.5f;
constexpr float kEmergencyWeight = 2.0f;

// How a distance sensor reads the hunger (F) and heat (H) flags in one row of
// its decision table.
enum class Rule { yes, no, notF, notH, fOrNotH };

bool apply(Rule r, const SensorFlags& f) {
  switch (r) {
    case Rule::yes: return true;
    case Rule::no: return false;
    case Rule::notF: return !f.bFome;
    case Rule::notH: return !f.bHeat;
    case Rule::fOrNotH: return f.bFome || !f.bHeat;
  }
  return false;
}

// Indexed by mate near, prey near (and producer near): M·2 + P, or M·4 + P·2 + R.
constexpr Rule kLongeWithout[4] = {Rule::yes, Rule::notF, Rule::notH, Rule::no};
constexpr Rule kPertoWithout[4] = {Rule::no, Rule::notH, Rule::notF, Rule::yes};
constexpr Rule kLongeWith[8] = {Rule::yes,  Rule::notF, Rule::notF, Rule::notF,
                                Rule::notH, Rule::yes,  Rule::notF, Rule::no};
constexpr Rule kPertoWith[8] = {Rule::yes,  Rule::fOrNotH, Rule::fOrNotH, Rule::notH,
                                Rule::notF, Rule::yes,     Rule::yes,     Rule::yes};

// Without producers the producer flag is not consulted: the tables differ,
// they are not one table with R added.
bool distanceSensor(const SensorFlags& f, const Rule (&without)[4], const Rule (&with)[8]) {
  const int m = f.bPertoMate ? 1 : 0;
  const int p = f.bPertoPrey ? 1 : 0;
  if (!f.hasProdutores) return apply(without[m * 2 + p], f);
  const int r = f.bPertoProdutor ? 1 : 0;
  return apply(with[m * 4 + p * 2 + r], f);
}

}  // namespace

void MarkovTemplate::init() {
  for (const char* title : kTitles) newState(title);
  for (const Row& row : kRows) {
    const bool emergencyRow = row.condicao.size() == 1 && *row.condicao.begin() == Sensor::emergency;
    addTransition(row.origin, row.destiny, std::make_shared<const std::vector<Sensor>>(row.condicao),
                  emergencyRow ? kEmergencyWeight : kOrdinaryWeight);
  }
  distribuiProbabilidades();
}

Estado* MarkovTemplate::newState(std::string tit) {
  Estado& e = stateList.emplace_back();
  e.id = static_cast<int>(stateList.size()) - 1;
  e.tipo = Tipo::procedural;
  e.titulo = std::move(tit);
  return &e;
}

void MarkovTemplate::addTransition(int origin, int destiny, Condicao condicao, float prob) {
  if (Estado* e = getState(origin)) e->addTransition(destiny, std::move(condicao), prob);
}

void MarkovTemplate::distribuiProbabilidades() {
  std::vector<int> destinations;
  for (Estado& e : stateList) {
    if (e.transicoes.empty()) continue;
    destinations.clear();
    for (const Estado::Transicao& t : e.transicoes)
      if (std::find(destinations.begin(), destinations.end(), t.destino) == destinations.end())
        destinations.push_back(t.destino);
    const float p = 1.f / static_cast<float>(destinations.size());
    for (Estado::Transicao& t : e.transicoes) t.probabilidade = p;
  }
}

Estado* MarkovTemplate::getState(int id) {
  for (Estado& e : stateList)
    if (e.id == id) return &e;
  return nullptr;
}

bool MarkovTemplate::holds(Sensor sensor, const SensorFlags& f) {
  switch (sensor) {
    case Sensor::ht: return f.bHeat;
    case Sensor::hu: return f.bFome;
    case Sensor::longe: return longe(f);
    case Sensor::perto: return perto(f);
    case Sensor::conhecido: return f.bConhecido;
    case Sensor::desconhecido: return f.bDesconhecido;
    case Sensor::interact: return f.bInteract;
    case Sensor::n_interact: return f.bNInteract;
    case Sensor::emergency: return f.bEmergency;
  }
  return true;
}

bool MarkovTemplate::holds(const std::vector<Sensor>& condicao, const SensorFlags& f) {
  return std::all_of(condicao.begin(), condicao.end(), [&f](Sensor s) { return holds(s, f); });
}

bool MarkovTemplate::longe(const SensorFlags& f) { return distanceSensor(f, kLongeWithout, kLongeWith); }

bool MarkovTemplate::perto(const SensorFlags& f) { return distanceSensor(f, kPertoWithout, kPertoWith); }

void Estado::addTransition(int destino, MarkovTemplate::Condicao condicao, float probab) {
  // A missing condition is kept as an empty one, which always holds.
  if (!condicao) condicao = std::make_shared<const std::vector<MarkovTemplate::Sensor>>();
  transicoes.push_back({destino, std::move(condicao), probab, 0});
}

}  // namespace Crowd
