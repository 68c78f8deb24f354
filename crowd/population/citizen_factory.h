#pragma once
// Creates the crowd and keeps its process-wide registries: every citizen and
// producer it made, the id counter, and the configuration the scene and the
// population file fill in. Registry entries are non-owning: test each one.
#include <optional>
#include <vector>

#include "crowd/mind/dna.h"
#include "crowd/population/singleton.h"
#include "crowd/population/worker_types.h"
#include "crowd/population/xml_loader.h"
#include "platform/core/handle.h"
#include "platform/math/math.h"
#include "platform/routines/routine.h"

namespace engine {
class GameObject;
}

namespace Crowd {

class GajoCitizen;
class GajoWorker;

class CitizenFactory : public Singleton<CitizenFactory>, public PopulationSink {
 public:
  // Creation order; never shrinks; a removed citizen leaves a none entry.
  static inline std::vector<engine::Ref<GajoCitizen>> listaGajos;
  // Producers the factory made, creation order; scene-placed merchants are not here.
  static inline std::vector<engine::Ref<GajoWorker>> listaProdutores;
  static inline int qtGajosSinceBeginning = 0;  // citizens made so far; the next id
  static inline int qtGajosBeginingPopulation = 0;
  static inline int quantity_Production = 0;        // founding citizens
  static inline float anchorRadius_Production = 0;  // spawn radius around an anchor
  static inline float anchorHeight_Production = 0;
  // Spawn points, goal points and cemeteries; may hold missing entries.
  static inline std::vector<engine::Ref<engine::GameObject>> anchors_Production;
  static inline std::vector<engine::Ref<engine::GameObject>> keys_Production;  // markers from the file
  static inline std::vector<engine::Ref<engine::GameObject>> listaTemplates_Adults_Production;
  static inline std::vector<engine::Ref<engine::GameObject>> listaTemplates_Children_Production;
  static inline std::vector<ClassWorkerProducao> listaDefinicaoWorkers;
  static inline int i = 0;  // next founding index

  // Spawn-point search limits.
  static constexpr float kMinSearchRadius = 5.f;
  static constexpr int kSearchAttempts = 250;
  static constexpr float kNavMeshReach = 50.f;
  static constexpr float kCrowdedDistance = 2.f;

  // First frame: builds the shared behaviour template before any citizen.
  void start() override;
  // Starts the founding routine and creates every producer at once.
  void begin();
  engine::Routine GenerateAdultPopulation();
  void GenerateWorkingPopulation();

  static void criaGajo_Producao(int i, float radius);
  static void createGajo(SharedGenes dna);
  // A navigation-mesh point near pos with fewer than two characters within 2,
  // or pos itself after 250 tries.
  static engine::Vec3 v3GetValidCoordinate(engine::Vec3 pos, float range);
  // The same search; none where it gave up.
  static std::optional<engine::Vec3> searchSpawnPoint(engine::Vec3 pos, float range);

  // Registry position of the first existing entry with that id, or -1.
  int getIndexGajo(engine::Ref<GajoCitizen> g1) const;
  static int getIndexGajo(int index);

  // The population file's records applied to the statics above.
  void setQuantity(int quantity) override;
  void setAnchorRadius(float radius) override;
  void replaceAnchors(std::vector<engine::Ref<engine::GameObject>> anchors) override;
  void addAdultTemplate(engine::Ref<engine::GameObject> templ) override;
  void addChildTemplate(engine::Ref<engine::GameObject> templ) override;
  void addKey(engine::Ref<engine::GameObject> key) override;
  void addWorkerDefinition(const ClassWorkerProducao& definition) override;
  int adultTemplateCount() const override;
  int childTemplateCount() const override;
};

}  // namespace Crowd
