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
  car->joinPhysics();
  return car;
}

void CarController::setDriveInput(const DriveInput& input) {
  VehicleRuntime& r = *rt_;
  r.given = input;
  // While the actions drive the car, their gear presses are the only ones.
  if (!readInputActions && input.gearUp && !r.lastGearUp) r.shiftUp = true;
  if (!readInputActions && input.gearDown && !r.lastGearDown) r.shiftDown = true;
  r.lastGearUp = input.gearUp;
  r.lastGearDown = input.gearDown;
}

float CarController::speedKmh() const {
  const Rigidbody* rb = body();
  if (!rb || rb->isKinematic) return 0.f;
  return glm::dot(rb->velocity(), transform().forward()) * 3.6f;
}
float CarController::engineRpm() const { return rt_->drivetrain.rpm; }
int CarController::gear() const { return NGear ? 0 : rt_->drivetrain.gear; }
float CarController::steering() const { return rt_->steer; }
float CarController::brakePedal() const { return rt_->brake; }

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
  if (rt_->vehicle) rt_->vehicle->resetSuspension();
}

void CarController::awake() { joinPhysics(); }
void CarController::onEnable() { joinPhysics(); }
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

void CarController::joinPhysics() {
  VehicleRuntime& r = *rt_;
  if (gameObject().isTemplate() || def_.wheels.empty()) return;
  PhysicsSystem& ps = world().system<PhysicsSystem>();
  if (!r.action) {
    r.action = std::make_unique<vehicle::TickAction>(*this);
    r.world = &ps.dynamicsWorld();
    r.world->addAction(r.action.get());
  }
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

// Nobody drives: every wheel brakes hard enough to hold the car on a slope.
void park(btRaycastVehicle& v, const CarDefinition& d, float dt) {
  for (int i = 0; i < v.getNumWheels(); ++i) {
    const WheelDefinition& w = d.wheels[static_cast<std::size_t>(i)];
    v.applyEngineForce(0.f, i);
    v.setBrake(std::max(d.brakeTorque, d.mass * kGravity * w.radius) / w.radius * dt, i);
  }
}

// Smoothed, back towards the centre twice as fast; the lock narrows with speed. Radians.
float steer(VehicleRuntime& r, const CarDefinition& d, float input, float kmh, float dt) {
  const float target = clampUnit(input, -1.f, 1.f);
  const bool centring = std::fabs(target) < std::fabs(r.steer) || target * r.steer < 0.f;
  r.steer = approach(r.steer, target, d.steerRate * (centring ? 2.f : 1.f) * dt);
  const float lock = lerp(d.steerLock, d.steerLockAtSpeed, clamp01(kmh / d.steerSpeedKmh));
  return r.steer * lock / kRadToDeg;
}

// Bullet brakes only wheels without engine force, so a braking wheel gets none.
void applyToWheels(btRaycastVehicle& v, const CarDefinition& d, const vehicle::DrivetrainOutput& out,
                   bool handbrake, float steerRad, float dt) {
  for (int i = 0; i < v.getNumWheels(); ++i) {
    const WheelDefinition& w = d.wheels[static_cast<std::size_t>(i)];
    btWheelInfo& info = v.getWheelInfo(i);
    float brake = out.brake * d.brakeTorque / w.radius;  // N
    if (out.hold) brake = std::max(brake, d.mass * kGravity * 0.25f);
    if (w.driven) brake += out.engineBrake;
    const bool handbraked = handbrake && w.handbrake;
    if (handbraked) brake = std::max(brake, d.handbrakeTorque / w.radius);
    info.m_frictionSlip = handbraked ? w.frictionSlip * kHandbrakeGrip : w.frictionSlip;
    v.applyEngineForce(w.driven && brake <= 0.f ? out.wheelForce : 0.f, i);
    v.setBrake(brake * dt, i);  // Bullet's brake is an impulse per step
    v.setSteeringValue(w.steered ? steerRad : 0.f, i);
    info.m_rotation = std::fmod(info.m_rotation, 2.f * kPi);  // keeps its precision on long drives
  }
}

// Each axle resists one side compressing more than the other.
void applyAntiRoll(const VehicleRuntime& r, const CarDefinition& d, btRigidBody& chassis, float dt) {
  if (!(d.antiRoll > 0.f)) return;
  const btTransform& pose = chassis.getWorldTransform();
  const btVector3 up = pose.getBasis().getColumn(1);
  const btRaycastVehicle& v = *r.vehicle;
  for (int i = 0; i < v.getNumWheels(); ++i) {
    const int j = r.antiRollPartner[static_cast<std::size_t>(i)];
    if (j < 0) continue;
    const btWheelInfo& a = v.getWheelInfo(i);
    const btWheelInfo& b = v.getWheelInfo(j);
    if (!a.m_raycastInfo.m_isInContact) continue;
    const float diff = b.m_raycastInfo.m_suspensionLength - a.m_raycastInfo.m_suspensionLength;
    chassis.applyImpulse(up * (d.antiRoll * diff * dt), a.m_raycastInfo.m_hardPointWS - pose.getOrigin());
  }
}

// Air and rolling drag, as impulses: Bullet runs the step's actions after
// integrating, when a force would only count a step later.
void applyDrag(const CarDefinition& d, btRigidBody& chassis, float dt) {
  const btVector3 vel = chassis.getLinearVelocity();
  const float speed = vel.length();
  if (speed < 1e-3f) return;
  const float drag = d.dragCoefficient * speed * speed + d.rollingResistance * speed;
  const float impulse = std::min(drag * dt, speed * d.mass);  // never reverses the car
  chassis.applyCentralImpulse(-vel / speed * impulse);
}

}  // namespace

// One step, in order: the vehicle for the body as it is now; a frozen or
// parked car; steering; the drivetrain; wheels; anti-roll bars; drag; Bullet's
// wheel rays, suspension and tyres.
void CarController::physicsTick(float dt) {
  VehicleRuntime& r = *rt_;
  Rigidbody* rb = body();
  btRigidBody* chassis = rb ? rb->bulletBody() : nullptr;
  if (!chassis || !chassis->getBroadphaseHandle() || !(dt > 0.f)) return;
  if (chassis != r.chassis || !r.vehicle)
    buildVehicle(r, def_, world().system<PhysicsSystem>(), *rb, *chassis, gameObject().layer());
  r.brake = 0.f;
  if (rb->isKinematic) return;
  btRaycastVehicle& v = *r.vehicle;
  const CarDefinition& d = def_;
  const btTransform& pose = chassis->getWorldTransform();
  const float forwardSpeed = chassis->getLinearVelocity().dot(pose.getBasis().getColumn(2));

  if (!isActiveAndEnabled()) {
    park(v, d, dt);
    r.drivetrain.rpm = d.idleRpm;
    v.updateVehicle(dt);
    return;
  }
  const DriveInput& in = r.input;
  const float steerRad = steer(r, d, in.steer, std::fabs(forwardSpeed) * 3.6f, dt);

  vehicle::DrivetrainInput drive;
  drive.throttle = clampUnit(in.throttle, 0.f, 1.f);
  drive.brake = clampUnit(in.brake, 0.f, 1.f);
  drive.forwardSpeed = forwardSpeed;
  drive.manual = semiAutomaticGear;
  drive.neutral = NGear;
  drive.shiftUp = r.shiftUp;
  drive.shiftDown = r.shiftDown;
  r.shiftUp = r.shiftDown = false;
  const vehicle::DrivetrainOutput out = vehicle::stepDrivetrain(d, r.drivetrain, drive, dt);
  r.brake = out.brake;

  applyToWheels(v, d, out, in.handbrake, steerRad, dt);
  applyAntiRoll(r, d, *chassis, dt);
  applyDrag(d, *chassis, dt);
  v.updateVehicle(dt);
}

}  // namespace engine
