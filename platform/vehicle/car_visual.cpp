#include "platform/vehicle/car_visual.h"

#include <algorithm>
#include <cmath>

#include "platform/animation/animator.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/loop/time.h"
#include "platform/vehicle/car_controller.h"

namespace engine {
namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kBrakeLightPedal = 0.05f;  // a foot resting on the pedal is not braking

constexpr const char* kPivots[4] = {"Wheel FL", "Wheel FR", "Wheel RL", "Wheel RR"};  // the front ones first

// The model's pivot (into kPivots) for a definition's wheel, by where it sits on the car.
int pivotOf(const CarDefinition& def, std::size_t i) {
  float middle = 0.f;
  for (const WheelDefinition& w : def.wheels) middle += w.position.z;
  middle /= static_cast<float>(std::max<std::size_t>(def.wheels.size(), 1));
  const Vec3& p = def.wheels[i].position;
  return (p.z > middle ? 0 : 2) + (p.x < 0.f ? 0 : 1);
}

// Degrees from `from` to `to` the short way round, for angles kept within a turn.
float turnBetween(float from, float to) {
  float d = std::fmod(to - from, 360.f);
  if (d >= 180.f) d -= 360.f;
  if (d < -180.f) d += 360.f;
  return d;
}

}  // namespace

CarModelOptions carModelOptions(const CarDefinition& def) {
  CarModelOptions o;
  o.paint = def.paint;
  o.taxi = def.taxiSign;
  o.length = def.bodySize.z;
  o.width = def.bodySize.x;
  o.height = def.bodyCenter.y + def.bodySize.y * 0.5f;
  if (!def.wheels.empty()) {
    float radius = 0.f, width = 0.f, front = 0.f, rear = 0.f;
    int fronts = 0, rears = 0;
    float middle = 0.f;
    for (const WheelDefinition& w : def.wheels) middle += w.position.z;
    middle /= static_cast<float>(def.wheels.size());
    for (const WheelDefinition& w : def.wheels) {
      radius += w.radius;
      width += w.width;
      if (w.position.z > middle) {
        front += w.position.z;
        ++fronts;
      } else {
        rear += w.position.z;
        ++rears;
      }
    }
    o.wheelRadius = radius / static_cast<float>(def.wheels.size());
    o.wheelWidth = width / static_cast<float>(def.wheels.size());
    if (fronts > 0 && rears > 0)
      o.wheelBase = front / static_cast<float>(fronts) - rear / static_cast<float>(rears);
  }
  return o;
}

void buildCarVisual(GameObject& root, const CarDefinition& def) {
  GameObject* look = root.world().createObject("Look");
  look->transform().setParent(&root.transform(), false);
  // The model's origin: the ground under the body's middle, in the root's (centre of mass) space.
  look->transform().setLocalPosition(Vec3(def.bodyCenter.x, 0.f, def.bodyCenter.z) - def.centreOfMass);
  auto* model = look->addComponent<CarModel>();
  model->build(carModelOptions(def));
  // The wheels where the definition puts them, until the suspension moves them.
  for (std::size_t i = 0; i < def.wheels.size(); ++i)
    if (Transform* pivot = look->transform().find(kPivots[pivotOf(def, i)]))
      pivot->setLocalPosition(def.wheels[i].position - Vec3(def.bodyCenter.x, 0.f, def.bodyCenter.z));
  root.addComponent<CarVisual>();
}

CarModel* CarVisual::model() const {
  // By name, so a clone of the car animates its own look.
  Transform* look = transform().find("Look");
  return look ? look->gameObject().getComponent<CarModel>() : nullptr;
}

void CarVisual::lateUpdate() {
  const CarController* car = gameObject().getComponent<CarController>();
  CarModel* look = model();
  if (!car || !look) return;
  const CarDefinition& def = car->definition();
  const Vec3 origin = look->transform().localPosition();
  const int wheels = std::min(car->wheelCount(), 4);
  float steer = 0.f, roll = 0.f;
  int steered = 0;
  for (int i = 0; i < wheels; ++i) {
    const WheelState s = car->wheelState(i);
    const int pivot = pivotOf(def, static_cast<std::size_t>(i));
    if (Transform* t = look->transform().find(kPivots[pivot])) t->setLocalPosition(s.localCenter - origin);
    if (pivot < 2) {
      steer += s.steerDegrees;
      ++steered;
    }
    if (seen_) roll += turnBetween(lastSpin_[i], s.spinDegrees);
    lastSpin_[i] = s.spinDegrees;
  }
  seen_ = wheels > 0;
  if (steered > 0) look->setSteering(steer / static_cast<float>(steered));
  if (wheels > 0) {
    // The model turns all four alike: by the wheels' mean turn, as far as the model's own wheel rolls.
    const float degrees = roll / static_cast<float>(wheels);
    look->rollWheels(degrees / kDegreesPerRadian * look->options().wheelRadius);
  }
  look->setBrakeLights(car->brakePedal() > kBrakeLightPedal);
  look->setReverseLights(car->gear() < 0);
}

void CarDoorFollower::lateUpdate() {
  if (doorObject.empty()) return;
  Transform* door = transform().find(doorObject);
  Transform* lookObject = transform().find("Look");
  CarModel* look = lookObject ? lookObject->gameObject().getComponent<CarModel>() : nullptr;
  const Animator* animator = door ? door->gameObject().getComponent<Animator>() : nullptr;
  if (!look || !animator || !animator->hasParameter(parameter)) {
    if (!warned_) {
      warned_ = true;
      Debug::warning("Car \"" + gameObject().name() + "\": no door animator \"" + doorObject + "\" with \"" +
                     parameter + "\" to follow");
    }
    return;
  }
  const int state = animator->getInteger(parameter);
  const float target = state == openValue ? 1.f : state == closeValue ? 0.f : look->doorOpen();
  const float step = Time::deltaTime() / std::max(seconds, 1e-3f);
  const float now = look->doorOpen();
  look->setDoorOpen(now < target ? std::min(target, now + step) : std::max(target, now - step));
}

}  // namespace engine
