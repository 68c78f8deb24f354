// The on-screen driving controls as a player uses them with the mouse or
// fingers: each controller mode writes the driving actions, the layouts add
// or remove the gear buttons, and covered or hidden controls hold nothing.
#include "platform/ui/driving_controls.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine.h"
#include "platform/input/input_actions.h"
#include "platform/loop/time.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pointer_router.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_layout.h"
#include "platform/vehicle/vehicle_settings.h"

using namespace engine;
using namespace engine::ui;

namespace {

struct Rig {
  World w;
  Canvas* canvas = w.createObject("Canvas")->addComponent<Canvas>();
  OnScreenDrivingControls* controls = nullptr;
  PointerRouter& router = w.system<PointerRouter>();
  InputActions& actions = w.system<InputActions>();

  explicit Rig(int mode, VehicleSettings::Layout layout = VehicleSettings::Layout::Automatic) {
    Time::reset();
    w.system<UiLayout>().setScreenSize({1280, 720});
    auto& vs = w.system<VehicleSettings>();
    vs.controllerMode = mode;
    vs.layout = layout;
    GameObject* g = w.createObject("Mobile_btnObj");
    g->transform().setParent(&canvas->transform(), false);
    controls = g->addComponent<OnScreenDrivingControls>();
    step();
  }
  void step() {
    w.frame(1.f / 60.f);
    actions.endFrame();
  }
  GameObject* part(const char* name) const {
    Transform* t = controls->transform().find(name);
    return t ? &t->gameObject() : nullptr;
  }
  Vec2 centre(const char* name) const {
    return part(name)->getComponent<RectTransform>()->screenRect().center();
  }
};

}  // namespace

TEST(DrivingControls, PedalsAndButtonsHoldTheirActionsWhilePressed) {
  Rig r(VehicleSettings::kTouchButtons);
  ASSERT_NE(r.part("SteerLeft"), nullptr);
  EXPECT_TRUE(r.router.down(1, r.centre("Accelerate")));
  EXPECT_TRUE(r.router.down(2, r.centre("SteerLeft")));  // a second finger at the same time
  r.step();
  EXPECT_FLOAT_EQ(r.actions.axis(Action::Throttle), 1.f);
  EXPECT_FLOAT_EQ(r.actions.axis(Action::Steer), -1.f);
  r.router.up(1, r.centre("Accelerate"));
  r.router.down(1, r.centre("Brake"));
  r.step();
  EXPECT_FLOAT_EQ(r.actions.axis(Action::Throttle), 0.f);
  EXPECT_FLOAT_EQ(r.actions.axis(Action::Brake), 1.f);
  EXPECT_FLOAT_EQ(r.actions.axis(Action::Steer), -1.f);
  r.router.up(2, {0, 0});
  r.router.up(1, {0, 0});
  r.step();
  EXPECT_FLOAT_EQ(r.actions.axis(Action::Steer), 0.f);
  EXPECT_FLOAT_EQ(r.actions.axis(Action::Brake), 0.f);
  EXPECT_FALSE(r.router.down(1, {640, 300}));  // open road: not the controls'
}

TEST(DrivingControls, TheWheelTurnsWithTheDragAndSpringsBackEvenWhilePaused) {
  Rig r(VehicleSettings::kSteeringWheel);
  const Rect wheel = r.part("SteeringWheel")->getComponent<RectTransform>()->screenRect();
  const Vec2 c = wheel.center();
  const float radius = wheel.size().x * 0.4f;
  ASSERT_TRUE(r.router.down(1, c + Vec2(0, -radius)));  // the top of the rim
  // A quarter turn clockwise, in small moves as a finger goes.
  for (int i = 1; i <= 9; ++i) {
    const float a = glm::radians(-90.f + 10.f * i);
    r.router.move(1, c + radius * Vec2(std::cos(a), std::sin(a)));
  }
  r.step();
  EXPECT_NEAR(r.controls->wheelAngle(), 90.f, 0.5f);
  EXPECT_NEAR(r.actions.axis(Action::Steer), 90.f / r.controls->maxWheelAngle, 0.01f);
  // Round past full lock it stops there.
  for (int i = 1; i <= 30; ++i) {
    const float a = glm::radians(10.f * i);
    r.router.move(1, c + radius * Vec2(std::cos(a), std::sin(a)));
  }
  r.step();
  EXPECT_FLOAT_EQ(r.actions.axis(Action::Steer), 1.f);
  r.router.up(1, c);
  Time::setTimeScale(0.f);
  for (int i = 0; i < 60; ++i) r.step();
  EXPECT_FLOAT_EQ(r.controls->wheelAngle(), 0.f);
  EXPECT_FLOAT_EQ(r.actions.axis(Action::Steer), 0.f);
  Time::setTimeScale(1.f);
}

TEST(DrivingControls, StickAndTiltSteer) {
  {
    Rig stick(VehicleSettings::kJoystick);
    const Rect base = stick.part("Stick")->getComponent<RectTransform>()->screenRect();
    ASSERT_TRUE(stick.router.down(1, base.center()));
    stick.router.move(1,
                      base.center() + Vec2(base.size().x, -base.size().y * 0.3f));  // far right, a little up
    stick.step();
    EXPECT_GT(stick.actions.axis(Action::Steer), 0.9f);
    EXPECT_GT(stick.actions.axis(Action::Throttle), 0.2f);
    stick.router.up(1, base.center());
    stick.step();
    EXPECT_FLOAT_EQ(stick.actions.axis(Action::Steer), 0.f);
  }
  Rig tilt(VehicleSettings::kTilt);
  tilt.router.mouseAt({640 + 0.35f * 1280 * 0.5f, 300});  // half way to full lock, right of centre
  tilt.step();
  EXPECT_NEAR(tilt.actions.axis(Action::Steer), 0.5f, 1e-3f);
  tilt.router.mouseAt({642, 300});  // inside the dead zone
  tilt.step();
  EXPECT_FLOAT_EQ(tilt.actions.axis(Action::Steer), 0.f);
  tilt.router.accelerometer = Vec3(-2.5f, 0.f, 9.f);  // a real sensor wins over the mouse
  tilt.step();
  EXPECT_NEAR(tilt.actions.axis(Action::Steer), -0.5f, 1e-3f);
}

TEST(DrivingControls, LayoutsAndModesRebuildTheControls) {
  Rig r(VehicleSettings::kSteeringWheel, VehicleSettings::Layout::Manual);
  ASSERT_NE(r.part("GearUp"), nullptr);
  r.router.down(1, r.centre("GearUp"));
  r.step();
  EXPECT_TRUE(r.actions.held(Action::GearUp));
  r.router.up(1, {0, 0});
  // A quick tap within one frame still counts as a press of this frame.
  r.router.down(1, r.centre("GearDown"));
  r.router.up(1, {0, 0});
  EXPECT_TRUE(r.actions.pressed(Action::GearDown));
  r.step();
  r.controls->setLayout(VehicleSettings::Layout::Automatic);
  r.step();
  EXPECT_EQ(r.part("GearUp"), nullptr);
  EXPECT_FALSE(r.actions.held(Action::GearUp));
  r.w.system<VehicleSettings>().controllerMode = VehicleSettings::kTouchButtons;
  r.step();
  EXPECT_NE(r.part("SteerRight"), nullptr);
  EXPECT_EQ(r.part("SteeringWheel"), nullptr);
}

TEST(DrivingControls, CoveredOrHiddenControlsHoldNothing) {
  Rig r(VehicleSettings::kTouchButtons);
  const Vec2 gas = r.centre("Accelerate");
  // A pause panel over the whole screen, drawn after the controls.
  GameObject* panel = r.w.createObject("PausePanel");
  panel->transform().setParent(&r.canvas->transform(), false);
  panel->addComponent<RectTransform>()->stretch();
  panel->addComponent<Image>()->color = Color{0, 0, 0, 0.6f};
  EXPECT_TRUE(r.router.down(1, gas));  // the panel takes it
  r.step();
  EXPECT_FLOAT_EQ(r.actions.axis(Action::Throttle), 0.f);
  r.router.up(1, gas);
  panel->setActive(false);
  r.router.down(1, gas);
  r.step();
  EXPECT_FLOAT_EQ(r.actions.axis(Action::Throttle), 1.f);
  // Hidden the way the level controller hides a vehicle's controls: a group
  // at opacity 0, not interactable, letting touches through.
  auto* group = r.controls->gameObject().addComponent<CanvasGroup>();
  group->alpha = 0.f;
  group->interactable = false;
  group->blocksRaycasts = false;
  r.step();
  EXPECT_FLOAT_EQ(r.actions.axis(Action::Throttle), 0.f);  // the held pedal is let go
  r.router.up(1, gas);
  EXPECT_FALSE(r.router.down(1, gas));
  r.step();
  EXPECT_FLOAT_EQ(r.actions.axis(Action::Throttle), 0.f);
  group->interactable = group->blocksRaycasts = true;
  group->alpha = 1.f;
  EXPECT_TRUE(r.router.down(1, gas));
  r.step();
  EXPECT_FLOAT_EQ(r.actions.axis(Action::Throttle), 1.f);
  r.controls->gameObject().setActive(false);  // the level ends: controls hidden
  r.step();
  EXPECT_FLOAT_EQ(r.actions.axis(Action::Throttle), 0.f);
}
