// Actions from several sources, their edges, and the keyboard and pad tables.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/input/device_mapping.h"

using namespace engine;

namespace {
// The last KeyEvent field marks an auto-repeat; both helpers leave it false, so each event they
// make counts as a real key change.
KeyEvent down(InputKey k, bool shift = false) { return KeyEvent{k, true, shift, false}; }
KeyEvent up(InputKey k, bool shift = false) { return KeyEvent{k, false, shift, false}; }
}  // namespace

// Held state and edges live apart: endFrame() clears only the press and release edges, while
// held() follows press and release. Confirm therefore stays held over the first endFrame() though
// its press edge is gone.
TEST(InputActions, EdgesLastOneFrameEvenForATapWithinIt) {
  InputActions in;
  in.press(Action::Confirm);
  EXPECT_TRUE(in.pressed(Action::Confirm));
  EXPECT_TRUE(in.held(Action::Confirm));
  in.endFrame();
  EXPECT_FALSE(in.pressed(Action::Confirm));
  EXPECT_TRUE(in.held(Action::Confirm));
  in.release(Action::Confirm);
  EXPECT_TRUE(in.released(Action::Confirm));
  in.endFrame();
  EXPECT_FALSE(in.released(Action::Confirm));

  // Down and up between two frames: the press is still seen once.
  in.press(Action::Pause);
  // The release must not wipe the press edge set just before it, or a quick tap would be lost to
  // code that polls once a frame.
  in.release(Action::Pause);
  EXPECT_TRUE(in.pressed(Action::Pause));
  EXPECT_FALSE(in.held(Action::Pause));
  in.endFrame();
  EXPECT_FALSE(in.pressed(Action::Pause));
}

TEST(InputActions, SourcesCombineLargestMagnitudeWinsAndOneLettingGoKeepsTheOther) {
  InputActions in;
  // The last argument names the source. Each source has its own value for an action, and axis()
  // picks among them without adding them up.
  in.setAxis(Action::Steer, -0.3f, 1);
  in.setAxis(Action::Steer, 0.8f, 2);
  EXPECT_FLOAT_EQ(in.axis(Action::Steer), 0.8f);
  // This replaces source 1's own -0.3. The comparison is by magnitude, so -1 beats source 2's 0.8
  // and keeps its sign.
  in.setAxis(Action::Steer, -1.f, 1);
  EXPECT_FLOAT_EQ(in.axis(Action::Steer), -1.f);
  // A zero withdraws source 1's say, so source 2's 0.8, kept all along, shows again without being
  // sent anew.
  in.setAxis(Action::Steer, 0.f, 1);
  EXPECT_FLOAT_EQ(in.axis(Action::Steer), 0.8f);

  // A button held by two sources: no second press edge, no release until both let go.
  in.press(Action::Handbrake, 1);
  // Clears the edge of the first press; without it the check after the second press would still
  // see that one.
  in.endFrame();
  in.press(Action::Handbrake, 2);
  EXPECT_FALSE(in.pressed(Action::Handbrake));
  in.release(Action::Handbrake, 1);
  EXPECT_TRUE(in.held(Action::Handbrake));
  EXPECT_FALSE(in.released(Action::Handbrake));
  // Lets go of whatever source 2 holds. It is the last holder of the handbrake, so this is where
  // the release edge comes.
  in.releaseSource(2);
  EXPECT_FALSE(in.held(Action::Handbrake));
  EXPECT_TRUE(in.released(Action::Handbrake));
}

// Pedals run from 0 to 1 and steering from -1 to 1, so -1 on the brake gives 0 while -7 on the
// steering gives -1.
TEST(InputActions, ValuesAreClampedToTheirRange) {
  InputActions in;
  in.setAxis(Action::Throttle, 3.f);
  in.setAxis(Action::Brake, -1.f);
  in.setAxis(Action::Steer, -7.f);
  EXPECT_FLOAT_EQ(in.axis(Action::Throttle), 1.f);
  EXPECT_FLOAT_EQ(in.axis(Action::Brake), 0.f);
  EXPECT_FLOAT_EQ(in.axis(Action::Steer), -1.f);
  // NaN compares false with both bounds and would slip through a plain clamp, so it needs its own
  // handling. It must also replace the throttle's earlier 1 and not leave that standing.
  in.setAxis(Action::Throttle, std::nanf(""));
  EXPECT_FLOAT_EQ(in.axis(Action::Throttle), 0.f);
}

TEST(KeyboardMapping, EachKeyDrivesItsActions) {
  struct Case {
    InputKey key;
    bool shift;
    // Listed in the order of the Action enum, because the test collects the pressed actions by
    // counting upwards; {Back, Pause} would fail where {Pause, Back} passes.
    std::vector<Action> buttons;
    // Action::Count stands for no axis, and value is then not looked at.
    Action axis;
    float value;
  };
  const std::vector<Case> cases = {
      {InputKey::Up, false, {Action::FocusUp}, Action::Throttle, 1.f},
      {InputKey::W, false, {}, Action::Throttle, 1.f},
      {InputKey::Down, false, {Action::FocusDown}, Action::Brake, 1.f},
      {InputKey::S, false, {}, Action::Brake, 1.f},
      {InputKey::Left, false, {Action::FocusLeft}, Action::Steer, -1.f},
      {InputKey::A, false, {}, Action::Steer, -1.f},
      {InputKey::Right, false, {Action::FocusRight}, Action::Steer, 1.f},
      {InputKey::D, false, {}, Action::Steer, 1.f},
      {InputKey::Space, false, {Action::Handbrake}, Action::Count, 0.f},
      {InputKey::R, false, {Action::ResetCar}, Action::Count, 0.f},
      {InputKey::C, false, {Action::NextCamera}, Action::Count, 0.f},
      {InputKey::Q, false, {Action::GearDown}, Action::Count, 0.f},
      {InputKey::E, false, {Action::GearUp}, Action::Count, 0.f},
      {InputKey::Escape, false, {Action::Pause, Action::Back}, Action::Count, 0.f},
      {InputKey::AndroidBack, false, {Action::Pause, Action::Back}, Action::Count, 0.f},
      {InputKey::Enter, false, {Action::Confirm}, Action::Count, 0.f},
      {InputKey::Tab, false, {Action::FocusNext}, Action::Count, 0.f},
      {InputKey::Tab, true, {Action::FocusPrev}, Action::Count, 0.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    // A fresh state and mapping for each row, so no key or edge carries over from the row before.
    InputActions in;
    KeyboardMapping kb;
    kb.handle(down(c.key, c.shift), in);
    std::vector<Action> pressed;
    // Goes through every action, so an extra one set off by the key fails too. The row's axis
    // action is left out: whether a full axis also counts as a press is not checked here.
    for (int a = 0; a < kActionCount; ++a)
      if (in.pressed(static_cast<Action>(a)) && static_cast<Action>(a) != c.axis)
        pressed.push_back(static_cast<Action>(a));
    EXPECT_EQ(pressed, c.buttons);
    if (c.axis != Action::Count) {
      EXPECT_FLOAT_EQ(in.axis(c.axis), c.value);
    }
    kb.handle(up(c.key, c.shift), in);
    for (int a = 0; a < kActionCount; ++a)
      EXPECT_FALSE(in.held(static_cast<Action>(a))) << actionName(static_cast<Action>(a));
  }
}

TEST(KeyboardMapping, OppositeAndDoubledKeysAndRepeats) {
  InputActions in;
  KeyboardMapping kb;
  kb.handle(down(InputKey::Left), in);
  kb.handle(down(InputKey::D), in);
  EXPECT_FLOAT_EQ(in.axis(Action::Steer), 0.f);  // both ways at once cancel
  // D is still down, so the steering must go from 0 to 1. The mapping has to remember each key, as
  // Left and D feed the same axis.
  kb.handle(up(InputKey::Left), in);
  EXPECT_FLOAT_EQ(in.axis(Action::Steer), 1.f);

  // Esc and the back key both hold Back: it lasts until both are up.
  kb.handle(down(InputKey::Escape), in);
  // Both keys feed Back from the same mapping, so the first one up must not end it while the other
  // is down.
  kb.handle(down(InputKey::AndroidBack), in);
  kb.handle(up(InputKey::Escape), in);
  EXPECT_TRUE(in.held(Action::Back));
  kb.handle(up(InputKey::AndroidBack), in);
  EXPECT_FALSE(in.held(Action::Back));

  // Auto-repeat gives no new press.
  in.endFrame();
  // Enter is not let go again below, so the releaseAll() at the end has a held button to drop as
  // well as W's axis.
  kb.handle(down(InputKey::Enter), in);
  in.endFrame();
  kb.handle(KeyEvent{InputKey::Enter, true, false, true}, in);
  EXPECT_FALSE(in.pressed(Action::Confirm));

  // Shift let go before Tab: the Tab's own action is released, not the other.
  kb.handle(down(InputKey::Tab, true), in);
  // Looked up by its own shift state this event would mean FocusNext, and FocusPrev would stay
  // held. The release has to go by what the press started.
  kb.handle(up(InputKey::Tab, false), in);
  EXPECT_FALSE(in.held(Action::FocusPrev));

  // Losing the keyboard lets go of everything.
  kb.handle(down(InputKey::W), in);
  kb.releaseAll(in);
  EXPECT_FLOAT_EQ(in.axis(Action::Throttle), 0.f);
  EXPECT_FALSE(in.held(Action::Confirm));
}

TEST(PadMapping, ButtonsSticksAndTriggers) {
  InputActions in;
  PadMapping pad(input_source::kPadFirst);
  const std::pair<PadButton, Action> buttons[] = {{PadButton::A, Action::Confirm},
                                                  {PadButton::B, Action::Back},
                                                  {PadButton::X, Action::Handbrake},
                                                  {PadButton::Y, Action::NextCamera},
                                                  {PadButton::Start, Action::Pause},
                                                  {PadButton::LeftShoulder, Action::GearDown},
                                                  {PadButton::RightShoulder, Action::GearUp},
                                                  {PadButton::DpadUp, Action::FocusUp},
                                                  {PadButton::DpadDown, Action::FocusDown},
                                                  {PadButton::DpadLeft, Action::FocusLeft},
                                                  {PadButton::DpadRight, Action::FocusRight}};
  // No endFrame() runs between the buttons, so press edges pile up. The check still holds because
  // each action stands in the table only once.
  for (auto [b, a] : buttons) {
    pad.button(b, true, in);
    EXPECT_TRUE(in.pressed(a)) << actionName(a);
    pad.button(b, false, in);
    EXPECT_FALSE(in.held(a)) << actionName(a);
  }

  pad.axis(PadAxis::LeftX, 0.1f, in);  // inside the dead zone
  EXPECT_FLOAT_EQ(in.axis(Action::Steer), 0.f);
  pad.axis(PadAxis::LeftX, -1.f, in);
  EXPECT_FLOAT_EQ(in.axis(Action::Steer), -1.f);
  // The travel beyond the dead zone is stretched to the full range so that steering starts from 0
  // without a jump. With a linear stretch and a dead zone of 0.2, 0.6 gives (0.6 - 0.2) / (1 -
  // 0.2) = 0.5.
  pad.axis(PadAxis::LeftX, 0.6f, in);
  EXPECT_NEAR(in.axis(Action::Steer), 0.5f, 1e-6f);
  pad.axis(PadAxis::TriggerRight, 1.f, in);
  pad.axis(PadAxis::TriggerLeft, 0.5f, in);
  EXPECT_FLOAT_EQ(in.axis(Action::Throttle), 1.f);
  EXPECT_GT(in.axis(Action::Brake), 0.4f);
  pad.axis(PadAxis::LeftY, 1.f, in);  // not mapped
  EXPECT_FALSE(in.held(Action::FocusDown));

  // Unplugged while driving: nothing stays held.
  pad.button(PadButton::X, true, in);
  // Steering, both triggers and the X button are all live at this point, so axes and buttons must
  // both be cleared.
  pad.releaseAll(in);
  for (int a = 0; a < kActionCount; ++a) EXPECT_EQ(in.axis(static_cast<Action>(a)), 0.f);
}

TEST(InputActions, TheWorldClearsTheEdgesAtTheEndOfEachFrame) {
  World w;
  auto& in = w.system<InputActions>();
  // Polls in update() as game code does, so it counts the frames in which the edge can be seen.
  struct Reader : Component {
    int pauses = 0;
    void update() override { pauses += world().system<InputActions>().pressed(Action::Pause) ? 1 : 0; }
  };
  auto* r = w.createObject("reader")->addComponent<Reader>();
  in.press(Action::Pause);  // between frames, as the window's events are
  // The first frame must run update() before it clears the edges, or pauses would stay 0. The
  // second finds the edge gone, though the button is still held.
  w.frame(0.25f);
  w.frame(0.25f);
  EXPECT_EQ(r->pauses, 1);
  EXPECT_TRUE(in.held(Action::Pause));
}

TEST(InputActions, KeyboardAndPadTogether) {
  World w;
  auto& in = w.system<InputActions>();
  KeyboardMapping kb;
  PadMapping pad(input_source::kPadFirst);
  // The trigger and W are separate sources for the throttle: W's 1 wins while it is down, and the
  // trigger's value returns without a new pad event.
  pad.axis(PadAxis::TriggerRight, 0.5f, in);
  kb.handle(down(InputKey::W), in);
  EXPECT_FLOAT_EQ(in.axis(Action::Throttle), 1.f);
  kb.handle(up(InputKey::W), in);
  EXPECT_GT(in.axis(Action::Throttle), 0.4f);  // the pad's trigger still counts
}
