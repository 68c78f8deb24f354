#pragma once
// Producer definitions: as configured in the scene (Worker, workersDatabase)
// and in the factory's own form (ClassWorkerProducao), which the population
// file also produces.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/animation/animation_clip.h"
#include "platform/core/handle.h"

namespace engine {
class GameObject;
}

namespace Crowd {

struct Profession {
  enum class ProfessionType : std::int32_t {
    One_State = 0,   // stays at its base
    Two_States = 1,  // walks between base and delivery place
  };
};

// One producer definition as placed in the scene.
struct Worker {
  Profession::ProfessionType type = Profession::ProfessionType::One_State;
  int count = 0;                               // producers of this definition
  engine::Ref<engine::GameObject> actor;       // character template
  engine::Ref<engine::GameObject> baseAnchor;  // work place
  float radiusAttraction = 0.f;                // metres from the base it may stand
  std::optional<engine::AnimationClip> animationProduction;
  engine::Ref<engine::GameObject> deliveryLocation;  // two-state producers only
  float freedomDelivery = 0.f;                       // metres from the delivery place
  std::optional<engine::AnimationClip> animationTransaction;

 private:
  [[maybe_unused]] bool isWalkingAgent = false;  // nothing reads it
};

struct workersDatabase {
  std::vector<Worker> list;
};

// The factory's form of a producer definition; field order as the factory keeps it.
struct ClassWorkerProducao {
  Profession::ProfessionType tipo = Profession::ProfessionType::One_State;
  int count = 0;
  engine::Ref<engine::GameObject> boneco;                // character template
  engine::Ref<engine::GameObject> posicaoInicial;        // base place
  std::optional<engine::AnimationClip> animacaoInicial;  // production clip
  engine::Ref<engine::GameObject> posicaoDelivery;
  float raioAtracao = 0.f;                         // becomes the producer's freedomBasePosition
  float freedom = 0.f;                             // around the delivery place; the factory does not use it
  std::optional<engine::AnimationClip> animacao2;  // transaction clip
};

// The copy the scene configuration makes of each of its definitions.
inline ClassWorkerProducao toFactoryDefinition(const Worker& w) {
  ClassWorkerProducao d;
  d.tipo = w.type;
  d.count = w.count;
  d.boneco = w.actor;
  d.posicaoInicial = w.baseAnchor;
  d.animacaoInicial = w.animationProduction;
  d.posicaoDelivery = w.deliveryLocation;
  d.raioAtracao = w.radiusAttraction;
  d.freedom = w.freedomDelivery;
  d.animacao2 = w.animationTransaction;
  return d;
}

}  // namespace Crowd
