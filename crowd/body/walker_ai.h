#pragma once
// The walking controller every crowd character carries: it ties the
// locomotion, gait and animator of the character together, keeps the tour of
// goal points (the population's anchors), the current preferred position on
// it and the place where a zombie goes to die. The walking target itself is
// the navigation agent's destination.
#include <array>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/math/math.h"

namespace engine {
class Animator;
class NavMeshAgent;
}  // namespace engine

namespace Crowd {

class GajoCitizen;
class Navigation;
class Gait;

class WalkerAI : public engine::Component {
 public:
  // Where the citizen walks once it has turned into a zombie: one anchor, at random.
  engine::Vec3 cemiterio{0.f};
  // The current goal point: where wandering leads and where a link ends.
  engine::Vec3 preferedPosition{0.f};
  // The tour: anchor positions in the population's anchor order.
  std::vector<engine::Vec3> goalPoints;
  int currentGoalPoint = 0;  // index of preferedPosition in goalPoints

  static constexpr const char* kStuckCheck = "checkIfIsInSamePlaceForTooLong";
  static constexpr double kStuckCheckFirst = 1.0;  // s
  static constexpr double kStuckCheckRate = 4.0;   // s

  WalkerAI() = default;
  WalkerAI(const WalkerAI& o);

  // Finds or adds the locomotion component, initialises it, adds the gait,
  // takes the animator (none yet on a character still being set up).
  void myawake();
  void init(engine::Ref<GajoCitizen> citizen);
  // Appends the anchors to the tour and draws the start and the death place.
  void initializeGoalPoints();
  // Next goal point of the tour, cyclically.
  void getNextGoalPoint();
  // Detaches and destroys the locomotion and gait components.
  void die();

  // The navigation agent's destination. Writing is ignored while the agent
  // is missing or disabled.
  engine::Vec3 target() const;
  void setTarget(const engine::Vec3& v);

  engine::Ref<GajoCitizen> Owner() const { return _owner; }
  Crowd::Navigation* Navigation() const;
  Crowd::Gait* Gait() const;
  // The animator of the character. When none was there at myawake it is
  // looked up again, so a walker set up before its animator still finds it.
  engine::Ref<engine::Animator> Animacao() const;
  void setAnimacao(engine::Ref<engine::Animator> a) { _animator = a; }

  // Re-plans the path of a citizen (alive or zombie) that should walk but has
  // not moved since the last check, so a character wedged against a corner
  // gets a new corridor. A zombie, which has no decision cycle, also has its
  // halted agent set going again, its agent put back under its body when the
  // two have come apart, and, once it has walked longer than its walk to the
  // cemetery takes and while it makes little headway along its path, its body
  // pushes through the crowd after its agent (Navigation::setPushingThrough).
  void checkIfIsInSamePlaceForTooLong();

 private:
  engine::NavMeshAgent* agent() const;

  engine::Ref<GajoCitizen> _owner;
  engine::Ref<Crowd::Navigation> _navigation;
  engine::Ref<Crowd::Gait> _gait;
  mutable engine::Ref<engine::Animator> _animator;
  engine::Vec3 _target{0.f};  // unused: target works on the agent's destination

  engine::Vec3 lastCheckedPosition_{0.f};
  bool hasLastChecked_ = false;
  // A zombie's path left at the last three checks (-1: none), oldest at
  // remainingNext_, which the next check overwrites.
  std::array<float, 3> remainingAt_{-1.f, -1.f, -1.f};
  std::size_t remainingNext_ = 0;
  double zombieSince_ = -1.0;  // game time a check first saw it a zombie (-1: alive)
  float zombieWalk_ = 0.f;     // s its walk to the cemetery's death radius takes then
};

}  // namespace Crowd
