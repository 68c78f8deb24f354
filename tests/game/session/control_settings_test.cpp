/*
 * Checks the settings panel of the game controller: which control and gearbox choices are stored,
 * where the tick marks land, and what reaches the vehicle package. A choice has up to three
 * effects, a stored number, a live vehicle setting and a tick position, and the tests compare them
 * side by side. Settings are written before start when a test needs earlier choices, because start
 * stores the defaults when there are none.
 */
#include <gtest/gtest.h>

#include "gameplay_fixture.h"
#include "platform/vehicle/vehicle_settings.h"

namespace {

using engine::StoredSettings;
using ControlSettings = GameplayFixture;

float tickX(const engine::Ref<engine::GameObject>& tick) { return tick->transform().localPosition().x; }

TEST_F(ControlSettings, TheFirstStartStoresTheDefaultsAndThePanelShowsThem) {
  Tallo_GameController& c = start({LevelSpec{.timed = true, .minutes = 1}}, 1);
  EXPECT_EQ(StoredSettings::getInt("PlayerControl"), 1);
  EXPECT_EQ(StoredSettings::getInt("AutoManual"), 2);
  c.Setting();
  EXPECT_TRUE(active(c.SettingPanel));
  // The ticks follow the stored numbers: PlayerControl 1 gives x = -175 and AutoManual 2 gives x =
  // -95.
  EXPECT_EQ(tickX(c.Tick), -175.f);
  EXPECT_EQ(tickX(c.Tick2), -95.f);
  EXPECT_EQ(c.Tick->transform().localPosition().y, 45.f);
  run(3.0);  // the countdown is held with the game
  EXPECT_EQ(c.Game_Elements.Timer_txt->text, "00:59");
  c.CloseSetting();
  EXPECT_FALSE(active(c.SettingPanel));
  EXPECT_EQ(engine::Time::timeScale(), 1.f);
}

TEST_F(ControlSettings, StoredChoicesPlaceTheTicksAndUnknownValuesLeaveThem) {
  StoredSettings::setInt("PlayerControl", 3);
  StoredSettings::setInt("AutoManual", 1);
  Tallo_GameController& c = start({LevelSpec{}}, 1);
  c.Setting();
  EXPECT_EQ(tickX(c.Tick), 250.f);
  EXPECT_EQ(tickX(c.Tick2), 145.f);
  StoredSettings::setInt("PlayerControl", 7);
  // Moving the tick to a position no choice uses shows that the unknown value 7 leaves it alone: x
  // stays 1 instead of returning to 250.
  c.Tick->transform().setLocalPosition({1.f, 2.f, 3.f});
  c.Setting();
  EXPECT_EQ(tickX(c.Tick), 1.f);
}

TEST_F(ControlSettings, SteeringChoicesSetThePackageModeAndAreStored) {
  Tallo_GameController& c = start({LevelSpec{}}, 1);
  auto& vehicle = world.system<engine::VehicleSettings>();
  // The stored number and the package mode are numbered differently: mode 0 is stored as 2, mode 1
  // as 3 and mode 2 as 1. Mixing them up would restore the wrong control.
  struct Case {
    void (Tallo_GameController::*press)();
    int mode, stored;
    float tick;
  };
  for (const Case& k :
       {Case{&Tallo_GameController::Buttons, 0, 2, 40.f}, Case{&Tallo_GameController::Tilt, 1, 3, 250.f},
        Case{&Tallo_GameController::Steering, 2, 1, -175.f}}) {
    (c.*k.press)();
    EXPECT_EQ(vehicle.controllerMode, k.mode);
    EXPECT_EQ(StoredSettings::getInt("PlayerControl"), k.stored);
    EXPECT_EQ(tickX(c.Tick), k.tick);
  }
}

TEST_F(ControlSettings, ChangeControlCyclesWithoutStoring) {
  Tallo_GameController& c = start({LevelSpec{}}, 1);
  auto& vehicle = world.system<engine::VehicleSettings>();
  // Starting from 2 puts the wrap first: 2 goes to 0, then 1, then 2.
  vehicle.controllerMode = 2;
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    c.ChangeControl();
    seen.push_back(vehicle.controllerMode);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  // A mode outside the cycle of 0 to 2 is left as it is.
  vehicle.controllerMode = 3;
  c.ChangeControl();
  EXPECT_EQ(vehicle.controllerMode, 3);
  EXPECT_EQ(StoredSettings::getInt("PlayerControl"), 1);
}

TEST_F(ControlSettings, GearboxChoicesReachTheActiveCarAndTheControlsLayout) {
  realCar = true;
  Tallo_GameController& c = start({LevelSpec{}}, 1);
  auto& vehicle = world.system<engine::VehicleSettings>();
  // Neutral is switched on first so that Manual keeping it and Auto clearing it can both be seen.
  carController().NGear = true;
  c.Manual();
  EXPECT_TRUE(carController().semiAutomaticGear);
  EXPECT_TRUE(carController().NGear);  // only the automatic choice clears neutral
  EXPECT_EQ(vehicle.layout, engine::VehicleSettings::Layout::Manual);
  EXPECT_EQ(StoredSettings::getInt("AutoManual"), 2);
  EXPECT_EQ(tickX(c.Tick2), -95.f);
  c.Auto();
  EXPECT_FALSE(carController().semiAutomaticGear);
  EXPECT_FALSE(carController().NGear);
  EXPECT_EQ(vehicle.layout, engine::VehicleSettings::Layout::Automatic);
  EXPECT_EQ(StoredSettings::getInt("AutoManual"), 1);
  EXPECT_EQ(tickX(c.Tick2), 145.f);
}

}  // namespace
