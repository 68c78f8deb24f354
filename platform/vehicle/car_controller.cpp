#include "platform/vehicle/car_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/input/input_actions.h"
#include "platform/log/log.h"
#include "platform/loop/time.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_system.h"
#include "platform/physics/rigidbody.h"
#include "platform/vehicle/car_visual.h"
#include "platform/vehicle/detail/vehicle_runtime.h"

namespace engine {

using physics::toBt;
using physics::toVec3;
using vehicle::VehicleRuntime;

namespace {

constexpr float kGravity = 9.81f;
constexpr float kPi = 3.14159265f;
constexpr float kRadToDeg = 180.f / kPi;
constexpr float kRestKmh = 1.f;          // below this the car counts as standing still
constexpr float kShiftPause = 0.4f;      // s between automatic shifts, so it never hunts
constexpr float kNeutralRevRate = 5000;  // rpm per second a free engine climbs or falls
constexpr float kHandbrakeGrip = 0.8f;  // share of grip a locked wheel keeps, so the tail slides but recovers

float clampUnit(float v, float lo, float hi) {
  if (!std::isfinite(v)) return 0.f;
  return std::clamp(v, lo, hi);
}

float approach(float from, float to, float maxDelta) {
  if (from < to) return std::min(to, from + maxDelta);
  return std::max(to, from - maxDelta);
}

// The wheel's mount on the body, in the root's space (the root is the centre of mass).
Vec3 mountOf(const CarDefinition& d, const WheelDefinition& w) {
  return w.position + Vec3(0.f, w.suspensionRestLength, 0.f) - d.centreOfMass;
}

}  // namespace

namespace vehicle {

void* WheelRaycaster::castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) {
  const Vec3 o = toVec3(from);
  const Vec3 d = toVec3(to) - o;
  const float length = glm::length(d);
  if (!(length > 1e-6f)) return nullptr;
  const int n = physics_.raycastAll(o, d / length, hits_, length, mask_, QueryTriggerInteraction::Ignore);
  for (int i = 0; i < n; ++i) {
    const RaycastHit& h = hits_[static_cast<std::size_t>(i)];
    if (h.rigidbody == own_) continue;
    result.m_hitPointInWorld = toBt(h.point);
    result.m_hitNormalInWorld = toBt(h.normal);
    result.m_distFraction = h.distance / length;
    return h.collider;
  }
  return nullptr;
}

void TickAction::updateAction(btCollisionWorld*, btScalar dt) { car->physicsTick(static_cast<float>(dt)); }

}  // namespace vehicle

CarController::CarController() : rt_(std::make_unique<VehicleRuntime>()) {}

CarController::CarController(const CarController& o)
    : Component(o),
      readInputActions(o.readInputActions),
      semiAutomaticGear(o.semiAutomaticGear),
      NGear(o.NGear),
      def_(o.def_),
      rt_(std::make_unique<VehicleRuntime>()) {}

CarController::~CarController() { releaseVehicle(); }

CarController* CarController::spawn(World& world, const CarDefinition& def, const Vec3& pos,
                                    const Quat& rot) {
  if (std::string why = validateCarDefinition(def); !why.empty()) {
    Debug::error("Car \"" + def.name + "\" not spawned: " + why);
    return nullptr;
  }
  GameObject* root = world.createObject(def.name);
  const Quat q = glm::normalize(rot);
  // The root is the centre of mass; the car's frame origin goes on `pos`, a little high so it settles.
  root->transform().setPositionAndRotation(pos + q * (def.centreOfMass + Vec3(0.f, 0.02f, 0.f)), q);

  auto* body = root->addComponent<Rigidbody>();
  body->mass = def.mass;
  body->drag = 0.f;  // the car applies its own air and rolling drag
  body->angularDrag = 0.1f;
  body->collisionDetectionMode = CollisionDetectionMode::Continuous;

  auto* box = root->addComponent<BoxCollider>();
  box->center = def.bodyCenter - def.centreOfMass;
  box->size = def.bodySize;

  auto* car = root->addComponent<CarController>();
  car->def_ = def;
  buildCarVisual(*root, def);
  car->ensureVehicle();
  return car;
}

void CarController::setDriveInput(const DriveInput& input) {
  VehicleRuntime& r = *rt_;
  r.given = input;
  if (input.gearUp && !r.lastGearUp) r.shiftUp = true;
  if (input.gearDown && !r.lastGearDown) r.shiftDown = true;
  r.lastGearUp = input.gearUp;
  r.lastGearDown = input.gearDown;
}

float CarController::speedKmh() const {
  const Rigidbody* rb = body();
  if (!rb || rb->isKinematic) return 0.f;
  return glm::dot(rb->velocity(), transform().forward()) * 3.6f;
}
float CarController::engineRpm() const { return rt_->rpm; }
int CarController::gear() const { return NGear ? 0 : rt_->gear; }
float CarController::steering() const { return rt_->steer; }

Rigidbody* CarController::body() const { return gameObject().getComponent<Rigidbody>(); }

bool CarController::isKinematic() const {
  const Rigidbody* rb = body();
  return rb && rb->isKinematic;
}

void CarController::setKinematic(bool kinematic) {
  Rigidbody* rb = body();
  if (!rb || rb->isKinematic == kinematic) return;
  rb->isKinematic = kinematic;
  if (!kinematic) {
    // Released where it stands, at rest.
    rb->setVelocity(Vec3(0.f));
    rb->setAngularVelocity(Vec3(0.f));
  }
}

void CarController::resetUpright() {
  Transform& t = transform();
  Vec3 heading = t.forward();
  heading.y = 0.f;
  if (glm::length(heading) < 0.1f) {  // standing on its nose or tail: the roof shows the way
    heading = t.up() * (t.forward().y < 0.f ? 1.f : -1.f);
    heading.y = 0.f;
  }
  heading = glm::length(heading) < 1e-4f ? kForward : glm::normalize(heading);
  const Quat upright = lookRotation(heading, kUp);

  // The ground under the car, skipping the car itself.
  // The ground point under the car's middle, as placeAt wants it.
  Vec3 origin = t.position() - upright * def_.centreOfMass;
  const float reach = def_.bodySize.y + 2.f;
  for (const RaycastHit& h :
       Physics::raycastAll(Vec3(origin.x, t.position().y + reach, origin.z), -kUp, reach * 2.f,
                           Physics::kDefaultRaycastLayers, QueryTriggerInteraction::Ignore)) {
    if (h.rigidbody == body()) continue;
    origin.y = h.point.y;
    break;
  }
  placeAt(origin + Vec3(0.f, 0.03f, 0.f), upright);
}

void CarController::placeAt(const Vec3& pos, const Quat& rot) {
  const Quat q = glm::normalize(rot);
  transform().setPositionAndRotation(pos + q * (def_.centreOfMass + Vec3(0.f, 0.02f, 0.f)), q);
  if (Rigidbody* rb = body()) {
    rb->setVelocity(Vec3(0.f));
    rb->setAngularVelocity(Vec3(0.f));
  }
  rt_->steer = 0.f;
  rt_->speedKmh = 0.f;
  if (rt_->vehicle) rt_->vehicle->resetSuspension();
}

void CarController::awake() { ensureVehicle(); }
void CarController::onEnable() { ensureVehicle(); }
void CarController::onDisable() { rt_->input = DriveInput{}; }
void CarController::onDestroy() { releaseVehicle(); }

void CarController::update() {
  // Edges that came after this frame's physics steps wait for the next one.
  if (!readInputActions) return;
  if (InputActions* in = world().findSystem<InputActions>(); in && rt_->edgeFrame != Time::frameCount()) {
    rt_->edgeFrame = Time::frameCount();
    rt_->shiftUp |= in->pressed(Action::GearUp);
    rt_->shiftDown |= in->pressed(Action::GearDown);
    rt_->reset |= in->pressed(Action::ResetCar);
  }
}

void CarController::fixedUpdate() {
  ensureVehicle();
  readDriver();
  if (rt_->reset) {
    rt_->reset = false;
    resetUpright();
  }
}

void CarController::readDriver() {
  VehicleRuntime& r = *rt_;
  if (!readInputActions) {
    r.input = r.given;
    return;
  }
  InputActions& in = world().system<InputActions>();
  r.input.steer = in.axis(Action::Steer);
  r.input.throttle = in.axis(Action::Throttle);
  r.input.brake = in.axis(Action::Brake);
  r.input.handbrake = in.held(Action::Handbrake);
  if (r.edgeFrame != Time::frameCount()) {  // one frame's edges count once, however many steps it has
    r.edgeFrame = Time::frameCount();
    r.shiftUp |= in.pressed(Action::GearUp);
    r.shiftDown |= in.pressed(Action::GearDown);
    r.reset |= in.pressed(Action::ResetCar);
  }
}

void CarController::ensureVehicle() {
  VehicleRuntime& r = *rt_;
  if (gameObject().isTemplate() || def_.wheels.empty()) return;
  PhysicsSystem& ps = world().system<PhysicsSystem>();
  if (!r.action) {
    r.action = std::make_unique<vehicle::TickAction>(*this);
    r.world = &ps.dynamicsWorld();
    r.world->addAction(r.action.get());
  }
  // The body joins Bullet's world at the next step or query; building the
  // vehicle needs it there now.
  ps.flushJoined();
}

void CarController::releaseVehicle() {
  VehicleRuntime& r = *rt_;
  if (r.action && r.world) r.world->removeAction(r.action.get());
  r.action.reset();
  r.world = nullptr;
  r.vehicle.reset();
  r.raycaster.reset();
  r.chassis = nullptr;
}

WheelState CarController::wheelState(int i) const {
  WheelState s;
  if (i < 0 || i >= wheelCount()) return s;
  const WheelDefinition& w = def_.wheels[static_cast<std::size_t>(i)];
  const Vec3 mount = mountOf(def_, w);
  s.localCenter = mount - Vec3(0.f, w.suspensionRestLength, 0.f);
  if (const btRaycastVehicle* v = rt_->vehicle.get()) {
    const btWheelInfo& info = v->getWheelInfo(i);
    s.localCenter = mount - Vec3(0.f, info.m_raycastInfo.m_suspensionLength, 0.f);
    s.steerDegrees = info.m_steering * kRadToDeg;
    s.spinDegrees = std::fmod(info.m_rotation * kRadToDeg, 360.f);
    s.inContact = info.m_raycastInfo.m_isInContact;
  }
  return s;
}

// ---- the physics step ----

namespace {

void buildVehicle(VehicleRuntime& r, const CarDefinition& d, PhysicsSystem& ps, Rigidbody& rb,
                  btRigidBody& chassis, int layer) {
  r.vehicle.reset();
  r.raycaster = std::make_unique<vehicle::WheelRaycaster>(
      ps, rb, Physics::collisionMask(layer) & Physics::kDefaultRaycastLayers);
  btRaycastVehicle::btVehicleTuning tuning;
  r.vehicle = std::make_unique<btRaycastVehicle>(tuning, &chassis, r.raycaster.get());
  r.vehicle->setCoordinateSystem(0, 1, 2);
  for (const WheelDefinition& w : d.wheels) {
    btWheelInfo& info = r.vehicle->addWheel(toBt(mountOf(d, w)), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                            w.suspensionRestLength, w.radius, tuning, w.steered);
    // Bullet's suspension constants are per kilogram of the car.
    info.m_suspensionStiffness = w.suspensionStiffness / d.mass;
    info.m_wheelsDampingRelaxation = w.suspensionDamping / d.mass;
    info.m_wheelsDampingCompression = w.suspensionCompression / d.mass;
    info.m_maxSuspensionTravelCm = w.suspensionTravel * 100.f;
    info.m_maxSuspensionForce = d.mass * kGravity * 4.f;
    info.m_frictionSlip = w.frictionSlip;
    info.m_rollInfluence = w.rollInfluence;
  }
  // Axle partners: the wheel on the other side nearest along the car.
  r.antiRollPartner.assign(d.wheels.size(), -1);
  for (std::size_t i = 0; i < d.wheels.size(); ++i) {
    float best = 1e9f;
    for (std::size_t j = 0; j < d.wheels.size(); ++j) {
      if (i == j || (d.wheels[i].position.x < 0.f) == (d.wheels[j].position.x < 0.f)) continue;
      const float dz = std::fabs(d.wheels[i].position.z - d.wheels[j].position.z);
      if (dz < best) {
        best = dz;
        r.antiRollPartner[i] = static_cast<int>(j);
      }
    }
  }
  r.chassis = &chassis;
}

}  // namespace

void CarController::physicsTick(float dt) {
  VehicleRuntime& r = *rt_;
  Rigidbody* rb = body();
  btRigidBody* chassis = rb ? rb->bulletBody() : nullptr;
  if (!chassis || !chassis->getBroadphaseHandle() || !(dt > 0.f)) return;
  if (chassis != r.chassis || !r.vehicle)
    buildVehicle(r, def_, world().system<PhysicsSystem>(), *rb, *chassis, gameObject().layer());
  btRaycastVehicle& v = *r.vehicle;
  const CarDefinition& d = def_;

  const btTransform& pose = chassis->getWorldTransform();
  const btVector3 forward = pose.getBasis().getColumn(2);
  const btVector3 up = pose.getBasis().getColumn(1);
  const btVector3 vel = chassis->getLinearVelocity();
  const float forwardSpeed = vel.dot(forward);
  r.speedKmh = forwardSpeed * 3.6f;
  if (rb->isKinematic) {
    r.speedKmh = 0.f;
    return;
  }

  // A disabled controller holds the car on its brakes: nobody drives it.
  if (!isActiveAndEnabled()) {
    for (int i = 0; i < v.getNumWheels(); ++i) {
      const WheelDefinition& w = d.wheels[static_cast<std::size_t>(i)];
      v.applyEngineForce(0.f, i);
      v.setBrake(std::max(d.brakeTorque, d.mass * kGravity * w.radius) / w.radius * dt, i);
    }
    r.rpm = d.idleRpm;
    v.updateVehicle(dt);
    return;
  }
  const DriveInput& in = r.input;
  const float throttle = clampUnit(in.throttle, 0.f, 1.f);
  const float brake = clampUnit(in.brake, 0.f, 1.f);
  const float absKmh = std::fabs(r.speedKmh);

  // Steering: smoothed, back towards the centre twice as fast, and the lock narrows with speed.
  const float steerTarget = clampUnit(in.steer, -1.f, 1.f);
  const bool centring = std::fabs(steerTarget) < std::fabs(r.steer) || steerTarget * r.steer < 0.f;
  r.steer = approach(r.steer, steerTarget, d.steerRate * (centring ? 2.f : 1.f) * dt);
  const float lock = lerp(d.steerLock, d.steerLockAtSpeed, clamp01(absKmh / d.steerSpeedKmh));
  const float steerRad = r.steer * lock / kRadToDeg;

  // Gearbox.
  const int top = static_cast<int>(d.gearRatios.size());
  if (semiAutomaticGear) {
    if (r.shiftUp) r.gear = std::min(top, r.gear + 1);
    if (r.shiftDown) r.gear = std::max(-1, r.gear - 1);
  } else if (r.gear == 0) {
    r.gear = 1;
  }
  r.shiftUp = r.shiftDown = false;
  float driveAmount = throttle, brakeAmount = brake;
  if (!semiAutomaticGear) {
    // Brake held at rest selects reverse; throttle at rest selects drive.
    if (r.gear > 0 && brake > 0.1f && throttle < 0.1f && absKmh < kRestKmh) r.gear = -1;
    if (r.gear < 0 && throttle > 0.1f && brake < 0.1f && absKmh < kRestKmh) r.gear = 1;
    if (r.gear < 0) std::swap(driveAmount, brakeAmount);
  }
  const bool neutral = NGear || r.gear == 0;
  float radius = 0.f;
  int driven = 0;
  for (const WheelDefinition& w : d.wheels)
    if (w.driven) radius += w.radius, ++driven;
  radius /= static_cast<float>(std::max(driven, 1));
  const float ratio =
      r.gear > 0 ? d.gearRatios[static_cast<std::size_t>(r.gear - 1)] : (r.gear < 0 ? d.reverseRatio : 0.f);
  const float wheelRpm = std::fabs(forwardSpeed) / radius * 60.f / (2.f * kPi);

  if (neutral) {
    r.rpm = approach(std::max(r.rpm, d.idleRpm), d.idleRpm + driveAmount * (d.revLimit - d.idleRpm) * 0.9f,
                     kNeutralRevRate * dt);
  } else {
    r.rpm = std::max(d.idleRpm, wheelRpm * ratio * d.finalDrive);
    if (!semiAutomaticGear && r.gear > 0) {
      r.shiftTimer = std::max(0.f, r.shiftTimer - dt);
      if (r.shiftTimer <= 0.f && r.rpm > d.upshiftRpm && r.gear < top) {
        ++r.gear;
        r.shiftTimer = kShiftPause;
      } else if (r.shiftTimer <= 0.f && r.rpm < d.downshiftRpm && r.gear > 1) {
        --r.gear;
        r.shiftTimer = kShiftPause;
      }
    }
  }

  // Engine force at the driven wheels.
  float wheelForce = 0.f;
  if (!neutral && driveAmount > 0.f && r.rpm < d.revLimit &&
      (r.gear < 0 ? absKmh < d.reverseTopSpeedKmh : (d.topSpeedKmh <= 0.f || absKmh < d.topSpeedKmh))) {
    const float g = r.gear > 0 ? d.gearRatios[static_cast<std::size_t>(r.gear - 1)] : d.reverseRatio;
    const float torque = engineTorqueAt(d, r.rpm) * driveAmount * g * d.finalDrive * d.drivetrainEfficiency;
    wheelForce = torque / radius / static_cast<float>(driven) * (r.gear < 0 ? -1.f : 1.f);
  }
  // Standing still with nothing pressed: the brakes hold it, as an automatic's driver would.
  const bool hold = driveAmount <= 0.f && brakeAmount <= 0.f && absKmh < kRestKmh;

  for (int i = 0; i < v.getNumWheels(); ++i) {
    const WheelDefinition& w = d.wheels[static_cast<std::size_t>(i)];
    btWheelInfo& info = v.getWheelInfo(i);
    float brakeImpulse = brakeAmount * d.brakeTorque / w.radius * dt;
    if (hold) brakeImpulse = std::max(brakeImpulse, d.mass * kGravity * 0.25f * dt);
    const bool handbraked = in.handbrake && w.handbrake;
    if (handbraked) brakeImpulse = std::max(brakeImpulse, d.handbrakeTorque / w.radius * dt);
    info.m_frictionSlip = handbraked ? w.frictionSlip * kHandbrakeGrip : w.frictionSlip;
    // Bullet uses the brake only on wheels without engine force.
    const bool braking = brakeImpulse > 0.f && (brakeAmount > 0.f || handbraked || hold);
    v.applyEngineForce(w.driven && !braking ? wheelForce : 0.f, i);
    v.setBrake(braking ? brakeImpulse : 0.f, i);
    v.setSteeringValue(w.steered ? steerRad : 0.f, i);
  }

  // Anti-roll bars: each axle resists one side compressing more than the other.
  if (d.antiRoll > 0.f) {
    for (int i = 0; i < v.getNumWheels(); ++i) {
      const int j = r.antiRollPartner[static_cast<std::size_t>(i)];
      if (j < 0) continue;
      const btWheelInfo& a = v.getWheelInfo(i);
      const btWheelInfo& b = v.getWheelInfo(j);
      if (!a.m_raycastInfo.m_isInContact) continue;
      const float diff = b.m_raycastInfo.m_suspensionLength - a.m_raycastInfo.m_suspensionLength;
      const btVector3 impulse = up * (d.antiRoll * diff * dt);
      chassis->applyImpulse(impulse, a.m_raycastInfo.m_hardPointWS - pose.getOrigin());
    }
  }
  // Air and rolling drag.
  const float speed = vel.length();
  if (speed > 1e-3f) {
    const float drag = d.dragCoefficient * speed * speed + d.rollingResistance * speed;
    const float impulse = std::min(drag * dt, speed * d.mass);  // never reverses the car
    chassis->applyCentralImpulse(-vel / speed * impulse);
  }

  v.updateVehicle(dt);
}

}  // namespace engine
