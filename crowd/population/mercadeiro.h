#pragma once
// A merchant placed in the scene by hand: the producer's stock, resource code
// and serving, without work cycles. Not in the factory's producer registry,
// so no citizen ever picks one.
#include <array>
#include <cstdint>

#include "crowd/mind/dna.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/math/math.h"
#include "platform/routines/routine.h"

namespace engine {
class Animator;
}

namespace Crowd {

class GajoCitizen;

class Mercadeiro : public engine::Component {
 public:
  enum class Resources : std::int32_t { a = 0, b = 1, c = 2, d = 3, e = 4, f = 5, g = 6, h = 7 };

  int idleAction = 0;
  Resources typeOfResourceProduced = Resources::a;

  Mercadeiro() = default;
  Mercadeiro(const Mercadeiro& o)
      : engine::Component(o), idleAction(o.idleAction), typeOfResourceProduced(o.typeOfResourceProduced) {}

  SharedGenes dna() const;
  void setDna(SharedGenes genes);
  std::array<float, 3>& chemicals() { return _chemicals; }
  const std::array<float, 3>& chemicals() const { return _chemicals; }
  engine::Ref<GajoCitizen> client() const { return _client; }

  void awake() override;
  void start() override;
  engine::Routine beginFountainOfResources();
  void startInteraction(engine::Ref<GajoCitizen> gajo);
  engine::Routine interactionAnimation();
  void endInteraction();
  void onDrawGizmos() override;

 private:
  engine::Ref<engine::Animator> animator;
  engine::Ref<DNA> _dna;
  std::array<float, 3> _chemicals{0.f, 0.f, 0.f};
  engine::Quat originalRotation{1.f, 0.f, 0.f, 0.f};
  engine::Vec3 originalPosition{0.f};
  engine::Ref<GajoCitizen> _client;
};

}  // namespace Crowd
