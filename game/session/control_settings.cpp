// The driving-control settings panel: how the car is steered and whether the
// gearbox is automatic, handed to the vehicle package and remembered in two
// stored settings whose values only place the panel's tick marks.
#include "game/session/tallo_game_controller.h"
#include "platform/core/world.h"
#include "platform/loop/time.h"
#include "platform/settings/stored_settings.h"
#include "platform/ui/driving_controls.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/vehicle_settings.h"

using engine::StoredSettings;

namespace {

// Stored "PlayerControl" values and the package's controller modes.
constexpr int kSteeringWheel = 1, kButtons = 2, kTilt = 3;
constexpr int kModeButtons = 0, kModeTilt = 1, kModeWheel = 2;
// Stored "AutoManual" values.
constexpr int kAutomatic = 1, kManual = 2;

// Local x of the tick marks (y 45, z 0).
constexpr float kTickWheelX = -175.f, kTickButtonsX = 40.f, kTickTiltX = 250.f;
constexpr float kTickAutomaticX = 145.f, kTickManualX = -95.f;
constexpr float kTickY = 45.f;

}  // namespace

void Tallo_GameController::setTick(engine::GameObject* tick, float x) const {
  if (tick) tick->transform().setLocalPosition({x, kTickY, 0.f});
}

void Tallo_GameController::setControllerMode(int mode) {
  world().system<engine::VehicleSettings>().controllerMode = mode;
}

// The package keeps the layout; without on-screen controls it is still set for
// the controls a later scene shows.
void Tallo_GameController::setControlsLayout(bool manual) {
  const auto layout =
      manual ? engine::VehicleSettings::Layout::Manual : engine::VehicleSettings::Layout::Automatic;
  if (Mobile_btnObj)
    Mobile_btnObj->setLayout(layout);
  else
    world().system<engine::VehicleSettings>().layout = layout;
}

void Tallo_GameController::Setting() {
  if (SettingPanel) SettingPanel->setActive(true);
  engine::Time::setTimeScale(0.f);
  switch (StoredSettings::getInt("PlayerControl", kSteeringWheel)) {
    case kSteeringWheel: setTick(Tick.get(), kTickWheelX); break;
    case kButtons: setTick(Tick.get(), kTickButtonsX); break;
    case kTilt: setTick(Tick.get(), kTickTiltX); break;
    default: break;
  }
  switch (StoredSettings::getInt("AutoManual", kAutomatic)) {
    case kAutomatic: setTick(Tick2.get(), kTickAutomaticX); break;
    case kManual: setTick(Tick2.get(), kTickManualX); break;
    default: break;
  }
}

void Tallo_GameController::CloseSetting() {
  if (SettingPanel) SettingPanel->setActive(false);
  engine::Time::setTimeScale(1.f);
}

void Tallo_GameController::Steering() {
  setControllerMode(kModeWheel);
  setTick(Tick.get(), kTickWheelX);
  StoredSettings::setInt("PlayerControl", kSteeringWheel);
}

void Tallo_GameController::Buttons() {
  setControllerMode(kModeButtons);
  setTick(Tick.get(), kTickButtonsX);
  StoredSettings::setInt("PlayerControl", kButtons);
}

void Tallo_GameController::Tilt() {
  setControllerMode(kModeTilt);
  setTick(Tick.get(), kTickTiltX);
  StoredSettings::setInt("PlayerControl", kTilt);
}

void Tallo_GameController::Auto() {
  setTick(Tick2.get(), kTickAutomaticX);
  StoredSettings::setInt("AutoManual", kAutomatic);
  if (engine::CarController* car = PlayerMain ? PlayerMain->getComponent<engine::CarController>() : nullptr) {
    car->semiAutomaticGear = false;
    car->NGear = false;
  }
  setControlsLayout(false);
}

void Tallo_GameController::Manual() {
  setTick(Tick2.get(), kTickManualX);
  if (engine::CarController* car = PlayerMain ? PlayerMain->getComponent<engine::CarController>() : nullptr)
    car->semiAutomaticGear = true;
  StoredSettings::setInt("AutoManual", kManual);
  setControlsLayout(true);
}

void Tallo_GameController::ChangeControl() {
  int& mode = world().system<engine::VehicleSettings>().controllerMode;
  switch (mode) {
    case kModeButtons: mode = kModeTilt; break;
    case kModeTilt: mode = kModeWheel; break;
    case kModeWheel: mode = kModeButtons; break;
    default: break;  // the joystick stays
  }
}
