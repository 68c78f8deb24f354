/*
 * Builds on-screen pedals, gear buttons and one steering control, follows which pointer holds
 * which part, and writes the result as input axes. rebuild() creates the widgets for the current
 * settings. Pointer calls record holds and move the wheel or stick, and update() turns that state
 * into steering, throttle and brake, refreshes the visuals and calls write(). held_ maps pointers
 * to parts while heldCount_ counts pointers per part, so the two must be changed or cleared
 * together.
 */
#include "platform/ui/driving_controls.h"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/loop/time.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_layout.h"

namespace engine::ui {
namespace {

constexpr Color kPad{0.f, 0.f, 0.f, 0.42f};
constexpr Color kGas{0.18f, 0.72f, 0.32f, 0.88f};
constexpr Color kBrake{0.86f, 0.24f, 0.2f, 0.88f};
constexpr Color kGear{0.24f, 0.46f, 0.86f, 0.88f};
constexpr Color kWheel{0.93f, 0.93f, 0.96f, 0.92f};
constexpr Color kKnob{1.f, 1.f, 1.f, 0.92f};

// Takes the short way round where atan2 jumps: a move from 179 to -179 differs by -358, which
// becomes 2.
float wrapDegrees(float a) {
  while (a > 180.f) a -= 360.f;
  while (a < -180.f) a += 360.f;
  return a;
}

// The added constant lets black brighten as well: the pad colour goes from 0 to 0.08 and its alpha
// from 0.42 to 0.52.
Color brighter(Color c) {
  return {std::min(1.f, c.r * 1.35f + 0.08f), std::min(1.f, c.g * 1.35f + 0.08f),
          std::min(1.f, c.b * 1.35f + 0.08f), std::min(1.f, c.a + 0.1f)};
}

}  // namespace

// The layout lives in the world's shared settings, not in this component. While this one is
// disabled only the setting changes, and onEnable() builds from it later.
void OnScreenDrivingControls::setLayout(VehicleSettings::Layout layout) {
  world().system<VehicleSettings>().layout = layout;
  if (isActiveAndEnabled()) rebuild();
}

VehicleSettings::Layout OnScreenDrivingControls::layout() const {
  return world().system<VehicleSettings>().layout;
}

int OnScreenDrivingControls::controllerMode() const {
  return world().system<VehicleSettings>().effectiveControllerMode();
}

void OnScreenDrivingControls::onEnable() {
  world().system<PointerRouter>().add(this);
  rebuild();
}

void OnScreenDrivingControls::onDisable() {
  // Looked up with findSystem and tested, so disabling also works when the router or the input
  // actions are absent.
  if (PointerRouter* r = world().findSystem<PointerRouter>()) r->remove(this);
  held_.clear();
  std::fill(std::begin(heldCount_), std::end(heldCount_), 0);
  wheelAngle_ = 0.f;
  stick_ = Vec2(0.f);
  steer_ = throttle_ = brake_ = 0.f;
  // Hidden controls hold nothing down.
  if (InputActions* a = world().findSystem<InputActions>()) {
    // The zeros go out under the same source that write() uses; without them the last written
    // values would remain, as update() is what refreshes them.
    for (Action act : {Action::Steer, Action::Throttle, Action::Brake, Action::GearUp, Action::GearDown})
      a->setAxis(act, 0.f, kInputSource);
  }
}

void OnScreenDrivingControls::clearParts() {
  for (PartView& p : parts_) {
    if (GameObject* g = p.object.get()) {
      g->setActive(false);
      world().destroy(g);
    }
    p = {};
  }
  for (Ref<GameObject>* extra : {&knob_, &tiltMarker_}) {
    if (GameObject* g = extra->get()) {
      g->setActive(false);
      world().destroy(g);
    }
    extra->reset();
  }
}

GameObject* OnScreenDrivingControls::makePart(Part part, const char* name, Vec2 anchor, Vec2 position,
                                              Vec2 size, const char* sprite, Color color, const char* label) {
  GameObject* g = world().createObject(name);
  g->transform().setParent(&transform(), false);
  auto* r = g->addComponent<RectTransform>();
  // Both anchors sit on one point, so the part keeps the fixed size given by sizeDelta instead of
  // stretching with its parent.
  r->setAnchors(anchor, anchor);
  // Pivot in the middle, so the wheel turns about its hub; `position` is
  // the offset of the corner nearest the anchor.
  r->pivot = Vec2(0.5f);
  r->sizeDelta = size;
  // For the gas pedal, anchor (1, 0), offset (-70, 70) and size (170, 250) give a centre at (-155,
  // 195), which leaves 70 units to the right and bottom edges.
  g->transform().setLocalPosition(Vec3(position + (Vec2(0.5f) - anchor) * size, 0.f));
  auto* im = g->addComponent<Image>();
  im->sprite = sprite;
  im->color = color;
  im->cornerRadius = 28.f;
  if (label) {
    GameObject* t = world().createObject("Label");
    t->transform().setParent(&g->transform(), false);
    t->addComponent<RectTransform>()->stretch();
    auto* text = t->addComponent<Text>();
    text->text = label;
    text->fontSize = 30;
    text->bold = true;
    text->alignment = TextAnchor::MiddleCenter;
    text->shadow = true;
  }
  // The idle colour is kept because update() recolours parts from it. Part::None gets no slot, so
  // such a piece cannot be found by partAt().
  if (part != Part::None) parts_[static_cast<int>(part)] = {g, color};
  return g;
}

void OnScreenDrivingControls::rebuild() {
  clearParts();
  // Holds refer to the parts just removed. A finger still down has to be lifted and pressed again
  // to take hold of a new one.
  held_.clear();
  std::fill(std::begin(heldCount_), std::end(heldCount_), 0);
  const VehicleSettings& vs = world().system<VehicleSettings>();
  // Remembered so update() can notice when the settings no longer match the widgets.
  builtMode_ = vs.effectiveControllerMode();
  builtLayout_ = vs.layout;
  // Fill the parent: the controls sit at the screen's corners.
  RectTransform* own = gameObject().getComponent<RectTransform>();
  if (!own) own = gameObject().addComponent<RectTransform>();
  own->stretch();

  // Canvas y grows upwards, so these are the lower corners of the screen.
  const Vec2 right(1.f, 0.f), left(0.f, 0.f);
  makePart(Part::Gas, "Accelerate", right, {-70, 70}, {170, 250}, "rounded", kGas, "GAS");
  makePart(Part::Brake, "Brake", right, {-270, 70}, {170, 190}, "rounded", kBrake, "BRAKE");
  // The gear buttons stack above the pedals with a gap of 30: gas ends at 70 + 250 = 320 and
  // GearUp starts at 350, brake ends at 260 and GearDown starts at 290.
  if (builtLayout_ == VehicleSettings::Layout::Manual) {
    makePart(Part::GearUp, "GearUp", right, {-70, 350}, {170, 110}, "rounded", kGear, "GEAR +");
    makePart(Part::GearDown, "GearDown", right, {-270, 290}, {170, 110}, "rounded", kGear, "GEAR -");
  }
  switch (builtMode_) {
    case VehicleSettings::kTouchButtons: {
      for (const auto& [part, name, x, arrow] :
           {std::tuple{Part::Left, "SteerLeft", 70.f, "arrow_left"},
            std::tuple{Part::Right, "SteerRight", 290.f, "arrow_right"}}) {
        GameObject* b = makePart(part, name, left, {x, 70}, {190, 190}, "circle", kPad, nullptr);
        GameObject* icon = world().createObject("Icon");
        icon->transform().setParent(&b->transform(), false);
        auto* ir = icon->addComponent<RectTransform>();
        ir->sizeDelta = {110, 110};
        auto* im = icon->addComponent<Image>();
        im->sprite = arrow;
        im->raycastTarget = false;
      }
      break;
    }
    case VehicleSettings::kTilt: {
      GameObject* bar = makePart(Part::None, "TiltBar", left, {70, 110}, {440, 28}, "rounded", kPad, nullptr);
      bar->getComponent<Image>()->raycastTarget = false;
      GameObject* marker = world().createObject("TiltMarker");
      marker->transform().setParent(&bar->transform(), false);
      marker->addComponent<RectTransform>()->sizeDelta = {52, 52};
      auto* m = marker->addComponent<Image>();
      m->sprite = "circle";
      m->color = kKnob;
      m->raycastTarget = false;
      tiltMarker_ = marker;
      GameObject* hint = world().createObject("TiltHint");
      hint->transform().setParent(&bar->transform(), false);
      auto* hr = hint->addComponent<RectTransform>();
      // Anchored along the bar's top edge with the pivot at its own bottom, so the hint is as wide
      // as the bar and floats 14 units above it.
      hr->setAnchors({0.f, 1.f}, {1.f, 1.f});
      hr->pivot = {0.5f, 0.f};
      hr->sizeDelta = {0.f, 50.f};
      hint->transform().setLocalPosition(Vec3(0.f, 14.f, 0.f));
      auto* ht = hint->addComponent<Text>();
      ht->text = "TILT TO STEER";
      ht->fontSize = 26;
      ht->bold = true;
      ht->alignment = TextAnchor::LowerCenter;
      ht->shadow = true;
      break;
    }
    case VehicleSettings::kJoystick: {
      // Half of this 300 unit base is the 150 that update() multiplies the stick by, so the two
      // numbers must change together.
      GameObject* base = makePart(Part::Stick, "Stick", left, {80, 70}, {300, 300}, "circle", kPad, nullptr);
      GameObject* knob = world().createObject("Knob");
      knob->transform().setParent(&base->transform(), false);
      knob->addComponent<RectTransform>()->sizeDelta = {130, 130};
      auto* k = knob->addComponent<Image>();
      k->sprite = "circle";
      k->color = kKnob;
      k->raycastTarget = false;
      knob_ = knob;
      break;
    }
    // Takes every mode not named above; update() has a matching default that steers by the wheel.
    default:  // steering wheel
      makePart(Part::Wheel, "SteeringWheel", left, {60, 50}, {340, 340}, "wheel", kWheel, nullptr);
      break;
  }
}

OnScreenDrivingControls::Part OnScreenDrivingControls::partAt(Vec2 p) const {
  // Goes from the highest part number down, so where two parts overlap the higher one wins.
  for (int i = static_cast<int>(Part::Count) - 1; i > 0; --i) {
    const GameObject* g = parts_[i].object.get();
    if (!g || !g->activeInHierarchy()) continue;
    const PlacedRect placed = g->getComponent<RectTransform>()->placeOnScreen();
    // A rectangle scaled to nothing has no inverse, so it is passed over.
    if (std::fabs(glm::determinant(placed.toParent)) < 1e-9f) continue;
    const Vec2 local = Vec2(glm::inverse(placed.toParent) * glm::vec3(p, 1.f));
    const Part part = static_cast<Part>(i);
    if (part == Part::Wheel || part == Part::Stick || part == Part::Left || part == Part::Right) {
      const Vec2 half = placed.size * 0.5f;
      // Scales the offset so the outline lies at length 1. On a 190 unit button a point 95 from
      // the centre still counts, while a corner of its square gives 2 and misses.
      const Vec2 d = (local - half) / glm::max(half, Vec2(1e-3f));
      if (glm::dot(d, d) <= 1.f) return part;
    } else if (local.x >= 0.f && local.y >= 0.f && local.x <= placed.size.x && local.y <= placed.size.y) {
      return part;
    }
  }
  return Part::None;
}

float OnScreenDrivingControls::screenAngle(Vec2 p) const {
  const GameObject* g = parts_[static_cast<int>(Part::Wheel)].object.get();
  if (!g) return 0.f;
  const PlacedRect placed = g->getComponent<RectTransform>()->placeOnScreen();
  // Transforming the middle of the rectangle gives the hub, which stays in place while the wheel
  // image turns about its pivot.
  const Vec2 centre = Vec2(placed.toParent * glm::vec3(placed.size * 0.5f, 1.f));
  // Screen y grows downwards, so this angle grows clockwise.
  return glm::degrees(std::atan2(p.y - centre.y, p.x - centre.x));
}

// Looks at the controls' own object and every ancestor; one enabled group that blocks is enough.
bool OnScreenDrivingControls::acceptsInput() const {
  // A canvas group that hides the controls (not interactable, or letting
  // touches through) switches them off as it does any widget.
  for (const Transform* t = &transform(); t; t = t->parent())
    for (const CanvasGroup* g : t->gameObject().getComponents<CanvasGroup>())
      if (g->enabled() && (!g->interactable || !g->blocksRaycasts)) return false;
  return true;
}

// Returns true only when a part was hit, and otherwise leaves all state untouched.
bool OnScreenDrivingControls::pointerDown(int id, Vec2 p) {
  if (!acceptsInput()) return false;
  const Part part = partAt(p);
  if (part == Part::None) return false;
  held_[id] = part;
  press(part, true);
  // Sets the angle that dragWheel() measures from, so gripping the rim at any point does not make
  // the wheel jump.
  if (part == Part::Wheel) lastPointerAngle_ = screenAngle(p);
  if (part == Part::Stick) dragStick(p);
  return true;
}

// The part was fixed at touch-down, so a finger that slides off the wheel or stick keeps moving
// it. Pointers that hold nothing are ignored.
void OnScreenDrivingControls::pointerMove(int id, Vec2 p) {
  const auto it = held_.find(id);
  if (it == held_.end()) return;
  if (it->second == Part::Wheel) dragWheel(p);
  if (it->second == Part::Stick) dragStick(p);
}

void OnScreenDrivingControls::pointerUp(int id, Vec2) {
  const auto it = held_.find(id);
  if (it == held_.end()) return;
  const Part part = it->second;
  held_.erase(it);
  press(part, false);
  // Tested after press() has lowered the count, so the stick centres only when the last finger has
  // left it.
  if (part == Part::Stick && heldCount_[static_cast<int>(Part::Stick)] == 0) stick_ = Vec2(0.f);
}

void OnScreenDrivingControls::mouseAt(Vec2 p) {
  if (builtMode_ != VehicleSettings::kTilt) return;
  const Vec2 screen = world().system<UiLayout>().screenSize();
  // tiltFullLock is a share of the screen width: at 0.25 on a screen 1000 pixels wide, full lock
  // lies 250 pixels from the middle. The floor of 1 prevents a division by zero.
  const float offset = (p.x - screen.x * 0.5f) / std::max(screen.x * tiltFullLock, 1.f);
  tilt_ = std::clamp(offset, -1.f, 1.f);
  mouseSeen_ = true;
}

void OnScreenDrivingControls::press(Part p, bool down) {
  int& n = heldCount_[static_cast<int>(p)];
  // Counts fingers, not a plain on or off, so lifting one of two leaves the part held. It does not
  // fall below zero.
  n = std::max(0, n + (down ? 1 : -1));
  // Gear buttons are written at once, so their press reaches this frame's
  // physics steps even when the finger is off again before the frame ends.
  if (p == Part::GearUp || p == Part::GearDown) {
    InputActions& a = world().system<InputActions>();
    const Action act = p == Part::GearUp ? Action::GearUp : Action::GearDown;
    if (down)
      a.press(act, kInputSource);
    else if (n == 0)
      a.release(act, kInputSource);
  }
}

void OnScreenDrivingControls::dragWheel(Vec2 p) {
  const float a = screenAngle(p);
  // Summing small steps lets the wheel turn past 180 degrees, which a bare pointer angle could not
  // express.
  wheelAngle_ = std::clamp(wheelAngle_ + wrapDegrees(a - lastPointerAngle_), -maxWheelAngle, maxWheelAngle);
  // Stored even when the wheel is at its stop, so turning back takes effect at once without first
  // undoing the excess.
  lastPointerAngle_ = a;
}

void OnScreenDrivingControls::dragStick(Vec2 p) {
  const GameObject* g = parts_[static_cast<int>(Part::Stick)].object.get();
  if (!g) return;
  const PlacedRect placed = g->getComponent<RectTransform>()->placeOnScreen();
  const Vec2 local = Vec2(glm::inverse(placed.toParent) * glm::vec3(p, 1.f));
  // Both axes are divided by half the width: on the 300 unit base, 75 units right of the centre
  // gives 0.5.
  Vec2 d = (local - placed.size * 0.5f) / std::max(placed.size.x * 0.5f, 1e-3f);  // y up
  // Past the rim the direction is kept and the length cut to 1.
  if (const float len = glm::length(d); len > 1.f) d /= len;
  stick_ = d;
}

void OnScreenDrivingControls::update() {
  const VehicleSettings& vs = world().system<VehicleSettings>();
  // The settings are shared and can be changed elsewhere, so they are compared on each update.
  if (vs.effectiveControllerMode() != builtMode_ || vs.layout != builtLayout_) rebuild();
  // Controls blocked in the middle of a press let go here; the later pointerUp() then finds no
  // hold and does nothing.
  if (!held_.empty() && !acceptsInput()) {
    held_.clear();
    std::fill(std::begin(heldCount_), std::end(heldCount_), 0);
    stick_ = Vec2(0.f);
  }
  // Interface time: the controls still ease back while the game is paused.
  const float dt = Time::unscaledDeltaTime();
  auto heldPart = [&](Part p) { return heldCount_[static_cast<int>(p)] > 0; };
  if (!heldPart(Part::Wheel)) {
    const float back = wheelReturnSpeed * dt;
    // Returns at a steady speed and stops at zero instead of swinging past it. With a step of 6
    // degrees, 10 becomes 4 and 4 becomes 0.
    wheelAngle_ = std::fabs(wheelAngle_) <= back ? 0.f : wheelAngle_ - std::copysign(back, wheelAngle_);
  }
  if (builtMode_ == VehicleSettings::kTilt) {
    // When an accelerometer reading exists it replaces the tilt set by mouseAt(); otherwise the
    // mouse value stands.
    if (const auto& acc = world().system<PointerRouter>().accelerometer)
      tilt_ = std::clamp(acc->x / std::max(accelerometerFullLock, 0.1f), -1.f, 1.f);
  }
  switch (builtMode_) {
    case VehicleSettings::kTouchButtons:
      // Holding both buttons cancels out to 0.
      steer_ = (heldPart(Part::Right) ? 1.f : 0.f) - (heldPart(Part::Left) ? 1.f : 0.f);
      break;
    case VehicleSettings::kTilt: steer_ = std::fabs(tilt_) < tiltDeadZone ? 0.f : tilt_; break;
    case VehicleSettings::kJoystick: steer_ = stick_.x; break;
    default: steer_ = maxWheelAngle > 0.f ? wheelAngle_ / maxWheelAngle : 0.f; break;
  }
  const bool stick = builtMode_ == VehicleSettings::kJoystick;
  // The stronger of pedal and stick wins. Stick up is throttle and stick down is brake, so the
  // stick alone cannot give both, though the pedals can.
  throttle_ = std::max(heldPart(Part::Gas) ? 1.f : 0.f, stick ? std::max(stick_.y, 0.f) : 0.f);
  brake_ = std::max(heldPart(Part::Brake) ? 1.f : 0.f, stick ? std::max(-stick_.y, 0.f) : 0.f);

  // What the player sees follows what the controls write.
  if (GameObject* w = parts_[static_cast<int>(Part::Wheel)].object.get())
    w->transform().setLocalRotation(eulerDegrees(0.f, 0.f, -wheelAngle_));
  if (GameObject* k = knob_.get()) k->transform().setLocalPosition(Vec3(stick_ * 150.f, 0.f));
  if (GameObject* m = tiltMarker_.get()) m->transform().setLocalPosition(Vec3(steer_ * 200.f, 0.f, 0.f));
  // Colours are worked out from the stored idle colour each time, so brightening does not build up
  // while a part is held.
  for (int i = 1; i < static_cast<int>(Part::Count); ++i)
    if (GameObject* g = parts_[i].object.get())
      if (Image* im = g->getComponent<Image>())
        im->color = heldCount_[i] > 0 ? brighter(parts_[i].idle) : parts_[i].idle;
  write();
}

// Runs on every update, held or not, so releasing a control sends its zero. The gear axes repeat
// what press() has already sent, keeping a held button at 1.
void OnScreenDrivingControls::write() {
  InputActions& a = world().system<InputActions>();
  a.setAxis(Action::Steer, steer_, kInputSource);
  a.setAxis(Action::Throttle, throttle_, kInputSource);
  a.setAxis(Action::Brake, brake_, kInputSource);
  a.setAxis(Action::GearUp, heldCount_[static_cast<int>(Part::GearUp)] > 0 ? 1.f : 0.f, kInputSource);
  a.setAxis(Action::GearDown, heldCount_[static_cast<int>(Part::GearDown)] > 0 ? 1.f : 0.f, kInputSource);
}

}  // namespace engine::ui
