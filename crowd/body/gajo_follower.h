#pragma once
// A character without a mind of its own that walks with one citizen, its
// parent: a child running around in front of it, or an adult companion at its
// side. Every frame it re-plans from the parent's position, heading, path and
// speed; its body moves through the same walker and locomotion as any
// character.
#include <cstdint>

#include "crowd/population/gajo.h"
#include "platform/core/handle.h"
#include "platform/math/math.h"

namespace engine {
class NavMeshAgent;
}

namespace Crowd {

class GajoFollower : public Gajo {
 public:
  enum class WalkingMode : std::int32_t { CHILD = 0, ADULT = 1 };

  WalkingMode walkingMode = WalkingMode::CHILD;
  bool isReady = false;           // set at the end of init; nothing happens before
  float mood = 0.f;               // arousal written to the animator (adult)
  engine::Vec3 closestSide{0.f};  // offset from the parent towards the follower's side (adult)
  float distanceToPai = 0.f;      // distance to the parent at the last frame (adult)
  engine::Vec3 destination{0.f};  // the point the follower aims at
  engine::Vec3 velocity{0.f};     // extra offset added to destination (adult)
  int layer = 0;
  engine::Vec3 orientation{0.f};
  float rotSpeed = 0.05f;                   // radians per second while a child waits for its parent
  float step = 0.f;                         // rotSpeed x frame time
  float runningDistance = 0.f;              // 4 x own agent radius at init
  float threeQuarterRunningDistance = 0.f;  // 3 x that radius
  float halfRunningDistance = 0.f;          // 2 x that radius
  bool podeAndar = false;                   // set at every physics step

  GajoFollower() = default;
  GajoFollower(const GajoFollower& o) : Gajo(o) {}

  void init(engine::Ref<Gajo> pai, WalkingMode type);
  engine::Ref<Gajo> pai() const { return _pai; }

  void fixedUpdate() override;
  void update() override;

 private:
  struct ParentView;
  bool readParent(ParentView& p) const;
  void stepChild(const ParentView& p);
  void stepAdult(const ParentView& p);
  engine::NavMeshAgent* ownAgent() const;

  engine::Ref<Gajo> _pai;
};

}  // namespace Crowd
