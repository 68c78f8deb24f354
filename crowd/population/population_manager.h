#pragma once
// The scene's entry to the crowd: PopulationManager carries the scene's
// population configuration and hands it to the factory; FactoryWorld, added
// beside it, runs the crowd's start-up.
#include <utility>

#include "crowd/population/population_config.h"
#include "crowd/population/worker_types.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/math/math.h"

namespace engine {
class GameObject;
}

namespace Crowd {

class CitizenFactory;

// Its configuration fields are PopulationConfig's and the editing tools'
// fields PopulationEditorState's, so scene code sets them by their own names.
class PopulationManager : public engine::Component, public PopulationConfig, public PopulationEditorState {
 public:
  static inline int global_influenceRadius = 0;  // copy of influenceRadius made on creation
  static inline int global_heightAnchors = 0;    // copy of heightAnchors made on creation

  PopulationManager() = default;
  // Scene code configures it at creation: its creation step runs at once.
  explicit PopulationManager(PopulationConfig config) : PopulationConfig(std::move(config)) {}
  PopulationManager(const PopulationManager&) = default;

  // Creation: names the object, adds FactoryWorld, snaps markers, copies.
  void awake() override;
  // First frame: hides markers, copies again.
  void start() override;
  // Editing step: the configuration was changed in the scene editor.
  void onValidate();
  void copyDataFromInspectorToCitizenFactory();

 private:
  void snapToTerrain(const ObjectList& markers);
  void hideMarkers(const ObjectList& markers, const char* missingError);

  bool _cameraOrthoBeforeEditMode = false;
  engine::Quat _cameraRotBeforeEditMode{1.f, 0.f, 0.f, 0.f};
  engine::Vec3 _cameraPositionBeforeEditMode{0.f};
};

class FactoryWorld : public engine::Component {
 public:
  // Creation: keep running in the background, reset the game state, add Global.
  void awake() override;
  // First frame (game running only): factory, population file, begin.
  void start() override;

  engine::Ref<CitizenFactory> factory() const { return factory_; }

 private:
  friend class PopulationManager;
  // Steps 10-14 of the start-up; they must follow the manager's first frame,
  // whatever order the engine gives the two first-frame calls.
  void startUp();
  engine::Ref<CitizenFactory> factory_;
  bool waitingForManager_ = false;
};

}  // namespace Crowd
