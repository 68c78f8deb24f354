#pragma once
// A producer: a worker bound to a work place, holding a stock of the three
// chemicals that hungry citizens take. One-state producers work at their
// base; two-state producers alternate between producing at the base and
// trading at a delivery place.
#include <array>
#include <cstdint>
#include <optional>

#include "crowd/mind/dna.h"
#include "crowd/population/gajo.h"
#include "crowd/population/worker_types.h"
#include "platform/animation/animation_clip.h"
#include "platform/core/handle.h"
#include "platform/math/math.h"
#include "platform/routines/routine.h"

namespace engine {
class GameObject;
}

namespace Crowd {

class GajoCitizen;

// The resource code a producer writes into chemistry genes 10-12; `h` is not
// written, so it reads like `a`.
template <class Resource>
void writeResourceCode(GeneArray& genes, Resource r) {
  const int v = static_cast<int>(r);
  if (v >= 7 || genes.size() < 13) return;
  genes[10] = (v >> 2) & 1;
  genes[11] = (v >> 1) & 1;
  genes[12] = v & 1;
}

class GajoWorker : public Gajo {
 public:
  enum class estado : std::int32_t { BASE = 0, PRODUCAO = 1, ENTREGA = 2, TRANSACIONA = 3 };
  enum class TipoResources : std::int32_t { a = 0, b = 1, c = 2, d = 3, e = 4, f = 5, g = 6, h = 7 };

  bool isReady = false;  // init has run; the frame step waits for it
  estado state = estado::BASE;
  Profession::ProfessionType type = Profession::ProfessionType::One_State;
  engine::Ref<engine::GameObject> basePositionTr;  // the base place (its transform)
  float freedomBasePosition = 0.f;                 // radius of the return offset; 0 for none
  std::optional<engine::AnimationClip> animationProduction;
  engine::Ref<engine::GameObject> entregaPositionTr;  // the delivery place (its transform)
  float freedomEntregaPosition = 0.f;
  std::optional<engine::AnimationClip> animationTransaction;
  bool isWalkingAgent = true;
  int classe_animacao = 0;  // production slot "state<n>" and animator state "<n>"
  int idleAction = 0;       // "Num_Mercadeiro" when idle after serving
  TipoResources typeOfResourceProduced = TipoResources::a;

  GajoWorker() = default;
  // A template's configured worker is cloned with its settings; stock,
  // references and pose are made afresh.
  GajoWorker(const GajoWorker& o);

  // Genes of the producer's DNA component (none before init).
  SharedGenes dna() const;
  void setDna(SharedGenes genes);
  std::array<float, 3>& chemicals() { return _chemicals; }
  const std::array<float, 3>& chemicals() const { return _chemicals; }
  engine::Ref<GajoCitizen> client() const { return _client; }

  // Set-up after the factory has configured the fields.
  void init();
  // First frame: resource code into the genome, then the fountain.
  void start() override;
  // Work-state transitions.
  void update() override;
  engine::Routine beginFountainOfResources();
  engine::Routine cycleProduction();
  engine::Routine cycleTransaction();
  void startInteraction(engine::Ref<GajoCitizen> gajo);
  engine::Routine interactionAnimation();
  void endInteraction();
  void onDrawGizmos() override;

  engine::Vec3 basePosition() const;
  engine::Vec3 deliveryPosition() const;

 private:
  engine::Vec3 withFreedom(engine::Vec3 p, float freedom) const;
  void setTarget(const engine::Vec3& p);
  void startWalking();

  int indexLayer1 = 0;
  float timeCycleProduction = 5.f;   // seconds of one production cycle
  float timeCycleTransaction = 5.f;  // seconds of one transaction
  engine::Ref<engine::Animator> animator;
  engine::Ref<DNA> _dna;
  std::array<float, 3> _chemicals{0.f, 0.f, 0.f};
  engine::Quat originalRotation{1.f, 0.f, 0.f, 0.f};
  engine::Vec3 originalPosition{0.f};
  engine::Ref<GajoCitizen> _client;
};

}  // namespace Crowd
