#pragma once
// The vehicle package's on-screen driving controls, drawn with the widgets
// and operated with the mouse or fingers. They write the driving actions
// (steer, throttle, brake, gears) into the world's InputActions, so the car
// reads them like any other device. The controller mode and layout come from
// VehicleSettings and the controls rebuild themselves when either changes:
//   0 touch buttons: left and right arrows
//   1 tilt: the mouse's horizontal offset from the screen's centre, or the
//     device's accelerometer when it has one
//   2 steering wheel: dragged round, springs back when let go
//   3 stick: dragged from its centre (up also accelerates, down brakes)
// Every mode has the accelerator and brake pedals on the right; the manual
// layout adds gear up and down buttons above them.
// Put the component on an object under a Canvas; it fills its parent.
#include <cstdint>
#include <unordered_map>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/input/input_actions.h"
#include "platform/math/color.h"
#include "platform/math/math.h"
#include "platform/ui/pointer_router.h"
#include "platform/vehicle/vehicle_settings.h"

namespace engine::ui {

class Image;
class RectTransform;

class OnScreenDrivingControls : public Component, public PointerTarget {
 public:
  static constexpr int kInputSource = 2;  // the on-screen controls' source in InputActions

  float maxWheelAngle = 200.f;        // degrees of wheel turn for full lock
  float wheelReturnSpeed = 540.f;     // degrees per second back to the centre once let go
  float tiltFullLock = 0.35f;         // fraction of the screen width from the centre for full lock
  float tiltDeadZone = 0.04f;         // of full lock
  float accelerometerFullLock = 5.f;  // m/s² sideways for full lock (about 30 degrees of tilt)

  // Switches the package's layout (and so these controls) to automatic or manual.
  void setLayout(VehicleSettings::Layout layout);
  VehicleSettings::Layout layout() const;
  int controllerMode() const;

  // What the controls write now (also in InputActions).
  float steer() const { return steer_; }
  float throttle() const { return throttle_; }
  float brake() const { return brake_; }
  float wheelAngle() const { return wheelAngle_; }  // degrees, clockwise positive

  void onEnable() override;
  void onDisable() override;
  void update() override;

  // PointerTarget
  GameObject& pointerRoot() override { return gameObject(); }
  bool pointerDown(int id, Vec2 screenPx) override;
  void pointerMove(int id, Vec2 screenPx) override;
  void pointerUp(int id, Vec2 screenPx) override;
  void mouseAt(Vec2 screenPx) override;

 private:
  enum class Part : std::uint8_t { None, Left, Right, Gas, Brake, GearUp, GearDown, Wheel, Stick, Count };
  struct PartView {
    Ref<GameObject> object;
    Color idle{1.f};
  };
  void rebuild();
  void clearParts();
  bool acceptsInput() const;
  GameObject* makePart(Part part, const char* name, Vec2 anchor, Vec2 position, Vec2 size, const char* sprite,
                       Color color, const char* label);
  Part partAt(Vec2 screenPx) const;
  void press(Part p, bool down);
  void dragWheel(Vec2 screenPx);
  void dragStick(Vec2 screenPx);
  void write();
  float screenAngle(Vec2 screenPx) const;

  int builtMode_ = -1;
  VehicleSettings::Layout builtLayout_ = VehicleSettings::Layout::Automatic;
  PartView parts_[static_cast<int>(Part::Count)];
  Ref<GameObject> knob_;
  Ref<GameObject> tiltMarker_;
  std::unordered_map<int, Part> held_;  // pointer id -> part it pressed
  int heldCount_[static_cast<int>(Part::Count)] = {};
  float lastPointerAngle_ = 0.f;
  float wheelAngle_ = 0.f;
  Vec2 stick_{0.f};  // -1..1, y up
  float tilt_ = 0.f;
  bool mouseSeen_ = false;
  float steer_ = 0.f, throttle_ = 0.f, brake_ = 0.f;
};

}  // namespace engine::ui
