#pragma once
// A citizen's own learning copy of the behaviour graph: it chooses the next
// behaviour state from the transitions whose conditions hold and reinforces
// the move just made.
#include <vector>

#include "crowd/mind/markov_template.h"
#include "crowd/mind/sensor_flags.h"

namespace Crowd {

class MarkovGajo {
 public:
  SensorSource* parent = nullptr;  // the owning behaviour record; not owned
  // New states and transitions, private to this citizen; the condition lists
  // are the template's own.
  std::vector<Estado> stateList;
  int currentState = 0;
  int previousState = 0;
  int familiaridadeComEstadoMarkov = 0;  // times the last chosen transition was taken

  // The template must already be built.
  explicit MarkovGajo(SensorSource* parent);

  // Enters the next state and returns it. Ties between eligible transitions of
  // the best probability go to a later one on a coin flip; with none chosen
  // the citizen falls back to rest (state 0).
  int processMarkovChoice();
  // Raises the first transition from the previous state to the current one
  // (capped at 1) and lowers, by equal shares, every other state's transitions
  // into the current state (floored at 0).
  void updatesChain(float reward);
  // Leaves the template and its condition lists untouched.
  void die();
};

}  // namespace Crowd
