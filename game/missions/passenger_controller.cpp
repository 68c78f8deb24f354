/*
 * Takes a passenger through boarding and getting off, as a chain of delayed calls combined with
 * per-frame movement in update. Walk freezes the car and sends the agent to the entry point;
 * update gets the passenger there and calls Sit, after which OpenDoor, Look, CloseDoor and
 * StopScripts each follow by a delay. StopScripts releases the car and disables this component.
 * target changes along the way, from the entry point to the seat and, in GetOff, to the object of
 * that name.
 */
#include "game/missions/passenger_controller.h"

#include <cmath>

#include "game/missions/look_at.h"
#include "game/missions/passenger_death.h"
#include "game/session/player_car.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/loop/time.h"
#include "platform/nav/nav_mesh.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/physics/box_collider.h"
#include "platform/vehicle/chase_camera.h"

using engine::GameObject;

namespace {

constexpr float kSitDistance = 0.3f;  // from the entry point, where boarding starts
constexpr float kSlideSpeed = 0.35f;  // units per second onto the seat
// A door this close to where the walkable mesh ends (a kerb's width, a step
// down to the road) is reached on foot; beyond, the passenger is put there.
constexpr float kStepOffReach = 3.f, kStepOffDrop = 0.5f;
constexpr float kBoardingMusic = 0.05f;  // background music volume while boarding
constexpr float kRideMusic = 0.25f;
constexpr double kCheckDelay = 1.0, kOpenDoorDelay = 0.7, kLookDelay = 1.0, kCloseDoorDelay = 1.25;
constexpr double kStopDoorDelay = 1.0, kStopScriptsDelay = 1.0;
constexpr int kWalk = 1, kSit = 2;                           // "PassengerState" (0 stands)
constexpr int kDoorRest = 0, kDoorOpen = 1, kDoorClose = 2;  // "OpenDoor"

// Searches all levels below root depth first, without testing root itself. The first match in
// child order wins; null when there is none.
GameObject* findDescendant(engine::Transform& root, const char* name) {
  for (std::size_t i = 0; i < root.childCount(); ++i) {
    engine::Transform& child = root.child(i);
    if (child.gameObject().name() == name) return &child.gameObject();
    if (GameObject* found = findDescendant(child, name)) return found;
  }
  return nullptr;
}

}  // namespace

void PassengerController::start() {
  Sitting = isSit = false;
  // Whichever EnterR the scene look-up returns serves until Check finds the one on the player's
  // car.
  target = world().find("EnterR");
  PassengerAnim = gameObject().getComponent<engine::Animator>();
  PassengerNav = gameObject().getComponent<engine::NavMeshAgent>();
  invoke("Check", kCheckDelay, [this] { Check(); });
  GamePlayBG = world().find("GamePlayBG-1");
}

// Runs a second after start, and again from Walk if no player car is known by then. Once isSit is
// set, target may already be the seat, so the door is not looked up again.
void PassengerController::Check() {
  Player = playerCar(world());
  Camera = world().find("VEHCamera");
  Camposition = world().find("CamPosition");
  RightDoor = world().find("DoorR");
  // With several cars in the scene the door to walk to is the one of the car in play.
  if (!isSit && Player)
    if (GameObject* door = findDescendant(Player->transform(), "EnterR")) target = door;
}

// Prefers the point on the player's car and falls back to a scene-wide look-up by name.
GameObject* PassengerController::carPoint(const char* name) const {
  if (Player)
    if (GameObject* point = findDescendant(Player->transform(), name)) return point;
  return world().find(name);
}

void PassengerController::Walk() {
  if (!Player) Check();  // a bay may finish before the first look-up
  walking_ = true;
  walkStart_ = engine::Time::time();
  if (PassengerAnim) PassengerAnim->setInteger("PassengerState", kWalk);
  if (auto* box = gameObject().getComponent<engine::BoxCollider>()) box->setEnabled(false);
  if (auto* death = gameObject().getComponent<PassengerDeath>()) death->setEnabled(false);

  pathReachesDoor_ = false;
  if (target && PassengerNav && PassengerNav->isActiveAndEnabled()) {
    const engine::Vec3 door = target->transform().position();
    // The route counts only if it is complete and ends within 0.3 of the door. One that ends 1
    // unit short leaves the flag false, and update then finishes the approach without the agent.
    pathReachesDoor_ = PassengerNav->setDestination(door) &&
                       PassengerNav->pathStatus() == engine::NavMeshPathStatus::Complete &&
                       engine::distance(PassengerNav->pathEndPosition(), door) < kSitDistance;
  }

  // The car stays frozen until StopScripts, at the end of the chain, releases it. Any change to
  // the steps between must still lead there, or the player cannot drive on.
  if (Player) setCarFrozen(*Player, true);
  if (Camera) {
    // The chase camera goes off before the camera is placed, so that it does not move it away from
    // the boarding view.
    if (auto* chase = Camera->getComponent<engine::ChaseCamera>()) chase->setEnabled(false);
    if (Camposition)
      Camera->transform().setPositionAndRotation(Camposition->transform().localPosition(),
                                                 Camposition->transform().localRotation());
  }
  setMusicVolume(kBoardingMusic);
  if (!target) engine::Debug::error("No EnterR on the car: the passenger cannot board !");
}

void PassengerController::update() {
  if (!target) return;
  if (boarding()) {
    // The door may lie off the walkable mesh or out of the agent's reach:
    // boarding then goes on from the door rather than leaving the car frozen.
    const bool timedOut = engine::Time::time() - walkStart_ > BoardingTimeout;
    // True when the route is known to fall short and the agent has nothing more to give: it is
    // absent, inactive, without a path or at the path's end.
    const bool arrivedShort =
        !pathReachesDoor_ && (!PassengerNav || !PassengerNav->isActiveAndEnabled() ||
                              !PassengerNav->hasPath() || PassengerNav->remainingDistance() <= kSitDistance);
    // The timeout comes first so that it also ends a step-off that does not arrive. steppingOff_
    // comes before arrivedShort because the agent is off by then, which keeps arrivedShort true.
    if (timedOut) {
      placeAtEntry();
    } else if (steppingOff_) {
      stepTowards(target->transform().position());
    } else if (arrivedShort) {
      const engine::Vec3 gap = target->transform().position() - transform().position();
      // Distance along the ground and height are judged separately: a door 2 units away and 0.2
      // lower is walked to, one 2 units away and 1 lower is not.
      if (glm::length(engine::Vec3(gap.x, 0.f, gap.z)) <= kStepOffReach && std::abs(gap.y) <= kStepOffDrop) {
        steppingOff_ = true;
        // From here stepTowards moves the transform directly, and an active agent would work
        // against it.
        if (PassengerNav) PassengerNav->setEnabled(false);
      } else {
        placeAtEntry();
      }
    }
  }
  if (steppingOut_) {
    stepTowards(stepOut_);
    if (engine::distance(transform().position(), stepOut_) < 1e-3f) walkToGetOff();
  }
  // Measured after the moves above, so a passenger just placed at the door starts boarding in the
  // same frame. isSit lets this happen once; Sit may point target at the seat, and dist then
  // refers to that.
  dist = engine::distance(transform().position(), target->transform().position());
  if (dist < kSitDistance && walking_ && !isSit) {
    steppingOff_ = false;
    Sit();
    isSit = true;
    engine::Debug::print("UpdatePassenger");
  }
  // The slide lasts from Look to StopScripts, 1.25 + 1.0 = 2.25 s, so at 0.35 units per second it
  // covers about 0.79 units at most. A seat farther from the door needs a higher speed or longer
  // delays.
  if (Sitting)
    transform().setPosition(engine::moveTowards(transform().position(), target->transform().position(),
                                                kSlideSpeed * engine::Time::deltaTime()));
}

// Puts the passenger exactly on the entry point, which makes the distance check in update pass.
// The agent is switched off first so that it does not hold the passenger to the mesh.
void PassengerController::placeAtEntry() {
  engine::Debug::warning("Passenger could not walk to the car's door; placed there to board");
  if (PassengerNav) PassengerNav->setEnabled(false);
  transform().setPosition(target->transform().position());
}

// A few steps off the mesh, straight to `to` at walking pace.
void PassengerController::stepTowards(const engine::Vec3& to) {
  const engine::Vec3 from = transform().position();
  // The agent's speed is used even while the agent is disabled; 1 unit per second stands in when
  // there is no agent or its speed is not positive.
  const float speed = PassengerNav && PassengerNav->speed() > 0.f ? PassengerNav->speed() : 1.f;
  const engine::Vec3 next = engine::moveTowards(from, to, speed * engine::Time::deltaTime());
  // The heading ignores height, which keeps the passenger upright. Right at the goal it is too
  // short to give a direction, so the last rotation stays.
  const engine::Vec3 heading(to.x - from.x, 0.f, to.z - from.z);
  if (glm::length(heading) > 1e-3f) transform().setRotation(engine::lookRotation(heading));
  transform().setPosition(next);
}

void PassengerController::Sit() {
  if (PassengerAnim) PassengerAnim->setInteger("PassengerState", kSit);
  invoke("OpenDoor", kOpenDoorDelay, [this] { OpenDoor(); });
  // The seat becomes the target now, but the passenger stays at the door until Look sets Sitting.
  // Without a SitPoint the entry point remains the target.
  if (GameObject* seat = carPoint("SitPoint")) target = seat;
}

void PassengerController::OpenDoor() {
  if (RightDoor)
    if (auto* door = RightDoor->getComponent<engine::Animator>()) door->setInteger("OpenDoor", kDoorOpen);
  playDoor(DoorSoundOpen, DoorOpen);
  invoke("Look", kLookDelay, [this] { Look(); });
}

void PassengerController::Look() {
  if (auto* look = gameObject().getComponent<LookAt>()) look->ChangeLookAt();
  Sitting = true;
  // The slide onto the seat leaves the mesh, so the agent must be off by the time update starts
  // it.
  if (PassengerNav) PassengerNav->setEnabled(false);
  invoke("CloseDoor", kCloseDoorDelay, [this] { CloseDoor(); });
}

void PassengerController::CloseDoor() {
  if (RightDoor)
    if (auto* door = RightDoor->getComponent<engine::Animator>()) door->setInteger("OpenDoor", kDoorClose);
  invoke("StopDoor", kStopDoorDelay, [this] { StopDoor(); });
  // As a child of the seat the passenger moves along with the car. The name check skips this when
  // no seat was found and target is still the door.
  if (target && target->name() == "SitPoint") transform().setParent(&target->transform(), true);
  invoke("StopScripts", kStopScriptsDelay, [this] { StopScripts(); });
}

void PassengerController::StopDoor() {
  if (RightDoor)
    if (auto* door = RightDoor->getComponent<engine::Animator>()) door->setInteger("OpenDoor", kDoorRest);
}

// Ends boarding 3.95 s after Sit (0.7 + 1.0 + 1.25 + 1.0) and undoes what Walk set up: the car can
// move, the chase camera is back on, and the music goes from 0.05 up to 0.25.
void PassengerController::StopScripts() {
  if (Player) setCarFrozen(*Player, false);
  if (Camera)
    if (auto* chase = Camera->getComponent<engine::ChaseCamera>()) chase->setEnabled(true);
  Sitting = false;
  if (PassengerNav) PassengerNav->setEnabled(false);
  if (auto* look = gameObject().getComponent<LookAt>()) look->setEnabled(false);
  setEnabled(false);
  playDoor(DoorSoundClose, DoorClose);
  setMusicVolume(kRideMusic);
}

// Out through the door first: the seat lies inside the car, off the mesh, and
// an agent switched on there could not be placed. The agent starts once the
// passenger stands on the mesh, after the step up from the road if need be.
void PassengerController::GetOff() {
  engine::Debug::print("GetOff Called");
  // Detached before it is moved, so the passenger no longer follows the car.
  transform().setParent(nullptr, true);
  if (GameObject* door = carPoint("EnterR")) transform().setPosition(door->transform().position());
  target = world().find("GetOff");
  if (PassengerAnim) PassengerAnim->setInteger("PassengerState", kWalk);
  engine::NavMeshHit onMesh;
  // If the door is off the mesh and a mesh point lies within 3 units, update first walks the
  // passenger to that point. Otherwise the agent starts at once from the door.
  if (!engine::NavMesh::isOnNavMesh(transform().position()) &&
      engine::NavMesh::samplePosition(transform().position(), onMesh, kStepOffReach)) {
    stepOut_ = onMesh.position;
    steppingOut_ = true;
    return;
  }
  walkToGetOff();
}

// Reached either directly from GetOff or from update once the step out is done. Clearing
// steppingOut_ stops update from moving the transform, and the agent, off since boarding, is
// enabled before it gets its destination.
void PassengerController::walkToGetOff() {
  steppingOut_ = false;
  if (PassengerNav) PassengerNav->setEnabled(true);
  if (target && PassengerNav) PassengerNav->setDestination(target->transform().position());
}

void PassengerController::setMusicVolume(float volume) const {
  if (!GamePlayBG) return;
  if (auto* music = GamePlayBG->getComponent<engine::AudioSource>()) music->volume = volume;
}

// A missing source, clip or AudioSource only means no sound; the calling step goes on.
void PassengerController::playDoor(const engine::Ref<GameObject>& source,
                                   const std::shared_ptr<const engine::AudioClip>& clip) const {
  if (!source || !clip) return;
  if (auto* audio = source->getComponent<engine::AudioSource>()) audio->playOneShot(clip, 1.f);
}
