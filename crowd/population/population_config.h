#pragma once
// The scene's population configuration, as the population component carries
// it. An absent list (nullopt) leaves the factory's list as it was; a present
// one may hold missing entries, which are copied as they are.
#include <any>
#include <optional>
#include <vector>

#include "crowd/population/worker_types.h"
#include "platform/core/handle.h"

namespace engine {
class GameObject;
}

namespace Crowd {

struct PopulationConfig {
  using ObjectList = std::vector<engine::Ref<engine::GameObject>>;

  bool visualizeAnchors = false;                // false: markers hidden at start (always while the game runs)
  int quantity = 0;                             // founding citizens
  std::optional<ObjectList> templatesCitizens;  // adult templates, one picked per citizen
  std::optional<ObjectList> templatesChildren;  // follower templates
  std::optional<ObjectList> anchors;            // spawn points and every walker's goal tour
  int influenceRadius = 0;                      // spawn radius around an anchor, metres
  int heightAnchors = 1;                        // copied to the factory; nothing reads it there
  std::optional<workersDatabase> workersDB;
  std::optional<ObjectList> KeyPointsWorkers;  // producer base and delivery markers
  ClassWorkerProducao dummy;                   // scratch record of the worker copy
};

// Fields only the scene-editing tools use; nothing reads them while the game runs.
struct PopulationEditorState {
  bool addAnchor = false;
  bool clearAll = false;
  bool addKeys = false;
  bool clearKeys = false;
  bool isAddingWorker = false;
  bool isAddingOrigin = false;
  engine::Ref<engine::GameObject> seed;
  std::vector<std::any> workersOnStage;
};

}  // namespace Crowd
