#pragma once
// The level's passenger. Once the pick-up bay is complete it walks to the
// car's right-hand door, the door opens, it turns, slides onto the seat, the
// door closes and it rides as part of the car; the car is frozen and the
// camera fixed meanwhile. Confirming the fare bill sends it out again.
//
// The steps are chained scheduled calls in game time:
//   reach the entry point -> Sit; +0.7 s OpenDoor; +1 s Look (slides in);
//   +1.25 s CloseDoor; +1 s StopDoor and StopScripts (car released).
#include <memory>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/math/math.h"

namespace engine {
class Animator;
class AudioClip;
class GameObject;
class NavMeshAgent;
}  // namespace engine

class PassengerController : public engine::Component {
 public:
  // ---- configuration ----
  engine::Ref<engine::GameObject> DoorSoundOpen, DoorSoundClose;  // objects with a sound source
  std::shared_ptr<const engine::AudioClip> DoorOpen, DoorClose;
  // A walk to the door that has not arrived after this long (s) ends with
  // the passenger put at the door, so the frozen car is always released.
  float BoardingTimeout = 20.f;

  // ---- state ----
  engine::Ref<engine::GameObject> target;  // "EnterR", then "SitPoint", then "GetOff"
  engine::Ref<engine::Animator> PassengerAnim;
  engine::Ref<engine::NavMeshAgent> PassengerNav;
  float dist = 0.f;  // to target, every frame
  engine::Ref<engine::GameObject> Player, Camera, Camposition, RightDoor;
  engine::Ref<engine::GameObject> GamePlayBG;  // music source lowered during boarding
  bool isSit = false;                          // reached the entry point; never cleared
  bool Sitting = false;                        // sliding onto the seat

  void start() override;
  void update() override;

  void Walk();
  void GetOff();

  // Scheduled steps.
  void Check();
  void Sit();
  void OpenDoor();
  void Look();
  void CloseDoor();
  void StopDoor();
  void StopScripts();

  // Boarding has been asked for (Walk) and has not reached the seat yet.
  bool boarding() const { return walking_ && !isSit; }

 private:
  engine::GameObject* carPoint(const char* name) const;
  void placeAtEntry();
  void stepTowards(const engine::Vec3& to);
  void walkToGetOff();
  void setMusicVolume(float volume) const;
  void playDoor(const engine::Ref<engine::GameObject>& source,
                const std::shared_ptr<const engine::AudioClip>& clip) const;

  bool walking_ = false;          // Walk has run: only then may the passenger sit down
  bool pathReachesDoor_ = false;  // the agent's path ends at the entry point
  bool steppingOff_ = false;      // walking the last steps to the door off the mesh
  bool steppingOut_ = false;      // after GetOff, walking from the door onto the mesh
  engine::Vec3 stepOut_{0.f};     // where the mesh begins
  double walkStart_ = 0.0;        // game time of Walk
};
