#pragma once
// The catalogue of what a citizen can do once its decision cycle has chosen a
// behaviour state: walk, wander, trade, attack, feed at a producer, court and
// reproduce. Each action records what the citizen is doing, moves it, changes
// drives and chemicals, may start a link, and sets the wait before the next
// decision cycle.
#include <cstdint>
#include <memory>

#include "crowd/mind/action_queries.h"
#include "platform/core/handle.h"
#include "platform/math/math.h"

namespace Crowd {

class GajoCitizen;
class GajoWorker;
class InteractionAnimations;

class Actions : public ActionQueries {
 public:
  enum class TypeOfActionBeingPerformed : std::int32_t {
    NEPIA = 0,
    MOVE = 1,
    WANDER = 2,
    ATACA = 3,
    ATACA_COOPERA = 4,
    ATACA_COOPERA_WIN = 5,
    ATACA_COOPERA_LOSE = 6,
    ATACA_NAOCOOPERA = 7,
    ATTEMPT_MATE = 8,
    ATTEMPT_MATE_COOPERA = 9,
    ATTEMPT_MATE_NAOCOOPERA = 10,
    REPRODUZ = 11,
    COME_GAJO = 12,
    COME_PRODUTOR = 13,
  };

  // One potential exchange of a trade; indices are stored as floats, -1 = none.
  struct PotencialNegocio {
    float index_I = 0.f;       // chemical the acting citizen can give
    float quantidade_I = 0.f;  // how much of it it can spare
    float index_J = 0.f;       // chemical the partner can give
    float quantidade_J = 0.f;  // how much of it the partner can spare
  };

  engine::Ref<GajoCitizen> _owner;                      // not owned
  std::unique_ptr<InteractionAnimations> myanimations;  // owned

  explicit Actions(engine::Ref<GajoCitizen> owner);
  ~Actions() override;
  Actions(const Actions&) = delete;
  Actions& operator=(const Actions&) = delete;

  float move(const engine::Vec3& p);
  float move(engine::Ref<GajoCitizen> citizen);
  float makeMovement(const engine::Vec3& p);
  float wander();
  // 1 - 1/S for a traded sum S >= 1, else 0; only the gains change unless for real.
  float negoceia(engine::Ref<GajoCitizen> prey, bool isTradingForReal) override;
  float ataca(engine::Ref<GajoCitizen> prey);
  float ataca(engine::Ref<GajoWorker> producer);
  float comeProdutor(engine::Ref<GajoWorker> producer);
  // 1 when the mate accepts, else 0.
  float attemptMate(engine::Ref<GajoCitizen> closestMate, bool isSocializingForReal) override;
  float reproduz();
  void die();

 private:
  void record(TypeOfActionBeingPerformed what);
};

}  // namespace Crowd
