/*
 * Copies the template graph, then chooses transitions and learns from them. processMarkovChoice
 * records the move in previousState and currentState, and updatesChain reads both, so a reward
 * must be applied before the next choice. Weights and counters belong to this copy, while the
 * condition lists stay shared with the template.
 */
#include "crowd/mind/markov_gajo.h"

#include <utility>

#include "platform/random/random.h"

namespace Crowd {

MarkovGajo::MarkovGajo(SensorSource* parentRecord) : parent(parentRecord) {
  stateList.reserve(MarkovTemplate::stateList.size());
  for (const Estado& source : MarkovTemplate::stateList) {
    Estado& e = stateList.emplace_back();
    e.id = source.id;
    e.tipo = source.tipo;
    e.titulo = source.titulo;
    e.transicoes.reserve(source.transicoes.size());
    for (const Estado::Transicao& t : source.transicoes)
      e.transicoes.push_back({t.destino, t.condicao, t.probabilidade, 0});
  }
}

int MarkovGajo::processMarkovChoice() {
  Estado* state = nullptr;
  for (Estado& e : stateList)
    if (e.id == currentState) state = &e;  // the last match
  if (!state) return currentState;

  const SensorFlags flags = parent ? parent->sensorFlags() : SensorFlags{};
  float best = 0.f;
  Estado::Transicao* chosen = nullptr;
  for (Estado::Transicao& t : state->transicoes) {
    if (!MarkovTemplate::holds(*t.condicao, flags)) continue;
    // The strict comparison admits the first eligible positive weight, and a later equal one
    // replaces it on half the draws: among three equal weights the first and second each win a
    // quarter of the time and the third wins half.
    if (t.probabilidade > best) {
      chosen = &t;
      best = t.probabilidade;
    } else if (t.probabilidade == best) {
      // Drawn only on a tie; a zero-probability row can win while nothing
      // better has been seen.
      if (engine::Random::range(0, 10) >= 5) chosen = &t;
    }
  }

  if (!chosen) {
    currentState = 0;
    return currentState;
  }
  previousState = currentState;
  currentState = chosen->destino;
  chosen->numTimesPerfomed += 1;
  familiaridadeComEstadoMarkov = chosen->numTimesPerfomed;
  return currentState;
}

void MarkovGajo::updatesChain(float reward) {
  // Positions are collected first because the share taken from each depends on how many there are.
  std::vector<std::pair<int, int>> lowered;  // (state id, transition position)
  for (Estado& e : stateList) {
    if (e.id == previousState) {
      for (Estado::Transicao& t : e.transicoes) {
        if (t.destino != currentState) continue;
        t.probabilidade += reward;
        if (t.probabilidade > 1.f) t.probabilidade = 1.f;
        // A state can hold several rows to the same destination, and only the first of them gains.
        break;
      }
      continue;
    }
    for (int j = 0; j < static_cast<int>(e.transicoes.size()); ++j)
      if (e.transicoes[j].destino == currentState) lowered.emplace_back(e.id, j);
  }

  // With nothing recorded there is no count to divide by; otherwise a reward of 0.3 over three
  // transitions takes 0.1 from each.
  if (lowered.empty()) return;
  const float share = reward / static_cast<float>(lowered.size());
  for (const auto& [stateId, j] : lowered) {
    // Recorded by id, looked up by list position; in a copy of the template
    // they agree.
    if (stateId < 0 || stateId >= static_cast<int>(stateList.size())) continue;
    auto& transicoes = stateList[stateId].transicoes;
    if (j >= static_cast<int>(transicoes.size())) continue;
    float& p = transicoes[j].probabilidade;
    p -= share;
    if (p < 0.f) p = 0.f;
  }
}

void MarkovGajo::die() {
  parent = nullptr;
  for (Estado& e : stateList) e.transicoes.clear();
  stateList.clear();
}

}  // namespace Crowd
