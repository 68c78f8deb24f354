#pragma once
// The crowd's behaviour graph: 13 states joined by 74 guarded transitions,
// built once per process into a static list that every citizen copies.
#include <memory>
#include <string>
#include <vector>

#include "crowd/mind/sensor_flags.h"

namespace Crowd {

class Estado;

class MarkovTemplate {
 public:
  enum class Tipo { performativo = 0, procedural = 1 };
  enum class Sensor { ht = 0, hu, longe, perto, conhecido, desconhecido, interact, n_interact, emergency };
  // One list per transition, shared by reference with every citizen's copy
  // and never changed.
  using Condicao = std::shared_ptr<const std::vector<Sensor>>;

  // The process-wide graph; never cleared. Pointers into it stay valid until
  // states are added.
  static std::vector<Estado> stateList;

  MarkovTemplate() = default;

  // Appends the 13 states and 74 transitions, then normalises. A second call
  // appends a second set (states 13-25 without transitions).
  void init();
  static Estado* newState(std::string tit);
  // Does nothing when no state has id `origin`.
  void addTransition(int origin, int destiny, Condicao condicao, float prob);
  // Every transition of a state gets 1 / (number of distinct destinations).
  void distribuiProbabilidades();
  static Estado* getState(int id);

  // Whether one sensor, or every sensor of a condition, holds; values
  // outside the enumeration are ignored.
  static bool holds(Sensor sensor, const SensorFlags& f);
  static bool holds(const std::vector<Sensor>& condicao, const SensorFlags& f);
  // The wanted partner is far / near (the two decision tables).
  static bool longe(const SensorFlags& f);
  static bool perto(const SensorFlags& f);
};

class Estado {
 public:
  struct Transicao {
    int destino = 0;
    MarkovTemplate::Condicao condicao;
    float probabilidade = 0.f;
    int numTimesPerfomed = 0;
  };

  int id = -1;
  MarkovTemplate::Tipo tipo = MarkovTemplate::Tipo::performativo;
  std::string titulo;
  std::vector<Transicao> transicoes;  // in the order added

  void addTransition(int destino, MarkovTemplate::Condicao condicao, float probab);
};

}  // namespace Crowd
