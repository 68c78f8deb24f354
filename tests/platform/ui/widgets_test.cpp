// Widgets as data: layout from the reference resolution, hit testing in
// draw order, canvas groups, buttons, sliders, focus moves and handlers.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/input/input_actions.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/handler_registry.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_layout.h"

using namespace engine;
using namespace engine::ui;

namespace {

GameObject* widget(World& w, const char* name, Transform* parent, Vec2 size, Vec2 position) {
  GameObject* g = w.createObject(name);
  if (parent) g->transform().setParent(parent, false);
  auto* r = g->addComponent<RectTransform>();
  r->sizeDelta = size;
  g->transform().setLocalPosition(Vec3(position, 0.f));
  return g;
}

Button* button(World& w, const char* name, Transform* parent, Vec2 size, Vec2 position, int* clicks) {
  GameObject* g = widget(w, name, parent, size, position);
  g->addComponent<Image>()->sprite = "rounded";
  auto* b = g->addComponent<Button>();
  if (clicks) b->addListener([clicks] { ++*clicks; });
  return b;
}

Canvas* canvas(World& w, int sortOrder = 0) {
  auto* c = w.createObject("Canvas")->addComponent<Canvas>();
  c->sortOrder = sortOrder;
  return c;
}

// The screen pixel of a canvas-unit point (y up from the bottom) for a 16:9 reference canvas.
Vec2 pixelOf(Vec2 canvasUnits, Vec2 screen) {
  const float s = screen.x / 1920.f;
  return Vec2(canvasUnits.x * s, screen.y - canvasUnits.y * s);
}

}  // namespace

TEST(CanvasScaling, ReferencePositionsMeanTheSameAtEverySize) {
  World w;
  Transform& root = canvas(w)->transform();
  // A tick mark in a centred panel, placed as written for 1920x1080.
  GameObject* panel = widget(w, "SettingPanel", &root, {800, 400}, {0, 0});
  GameObject* tick = widget(w, "Tick", &panel->transform(), {40, 40}, {-175, 45});
  for (const Vec2 screen : {Vec2(1920, 1080), Vec2(1280, 720), Vec2(3840, 2160)}) {
    w.system<UiLayout>().setScreenSize(screen);
    const Rect r = tick->getComponent<RectTransform>()->screenRect();
    const Vec2 expected = pixelOf(Vec2(960 - 175, 540 + 45), screen);
    EXPECT_NEAR(r.center().x, expected.x, 0.01f) << screen.x;
    EXPECT_NEAR(r.center().y, expected.y, 0.01f) << screen.x;
    EXPECT_NEAR(r.size().x, 40.f * screen.x / 1920.f, 0.01f);
  }
}

TEST(CanvasScaling, ExpandKeepsTheReferenceAreaOnScreenAndAnchorsFollowTheEdges) {
  World w;
  Canvas* c = canvas(w);
  // Top-right corner button, 20 units in from both edges.
  GameObject* g = widget(w, "Pause", &c->transform(), {100, 100}, {-20, -20});
  auto* r = g->getComponent<RectTransform>();
  r->setAnchors(Vec2(1.f), Vec2(1.f));
  r->pivot = Vec2(1.f);
  // A wide window: scaled by height, the canvas is wider than 1920 units.
  w.system<UiLayout>().setScreenSize({2560, 1080});
  EXPECT_FLOAT_EQ(c->scaleFactor({2560, 1080}), 1.f);
  Rect rect = r->screenRect();
  EXPECT_NEAR(rect.max.x, 2540.f, 0.01f);
  EXPECT_NEAR(rect.min.y, 20.f, 0.01f);
  // A tall window: scaled by width.
  w.system<UiLayout>().setScreenSize({960, 1080});
  EXPECT_FLOAT_EQ(c->scaleFactor({960, 1080}), 0.5f);
  rect = r->screenRect();
  EXPECT_NEAR(rect.max.x, 950.f, 0.01f);
  EXPECT_NEAR(rect.size().y, 50.f, 0.01f);
}

TEST(Clicks, TheTopmostInteractableWidgetTakesItAtTwoWindowSizes) {
  for (const Vec2 screen : {Vec2(1280, 720), Vec2(1920, 1080)}) {
    World w;
    w.system<UiLayout>().setScreenSize(screen);
    Transform& low = canvas(w, 0)->transform();
    Transform& high = canvas(w, 5)->transform();
    int under = 0, over = 0, sibling = 0, onTopCanvas = 0;
    // Created first on the higher canvas, but that canvas draws last: it is on top.
    button(w, "TopCanvas", &high, {200, 100}, {400, 0}, &onTopCanvas);
    button(w, "Under", &low, {300, 200}, {0, 0}, &under);
    button(w, "Over", &low, {200, 100}, {0, 0}, &over);  // later sibling: drawn over Under
    button(w, "Right", &low, {200, 100}, {400, 0}, &sibling);
    auto& events = w.system<EventSystem>();
    EXPECT_TRUE(events.click(pixelOf({960, 540}, screen)));
    EXPECT_EQ(over, 1);
    EXPECT_EQ(under, 0);
    EXPECT_TRUE(events.click(pixelOf({960 + 130, 540 + 80}, screen)));  // Under's corner, outside Over
    EXPECT_EQ(under, 1);
    EXPECT_TRUE(events.click(pixelOf({1360, 540}, screen)));
    EXPECT_EQ(onTopCanvas, 1);
    EXPECT_EQ(sibling, 0);
    EXPECT_FALSE(events.click(pixelOf({100, 100}, screen)));  // nothing there
  }
}

TEST(Clicks, PanelsBlockButtonsBelowUnlessTheirGroupLetsClicksThrough) {
  World w;
  Transform& root = canvas(w)->transform();
  int clicks = 0;
  button(w, "Play", &root, {300, 120}, {0, 0}, &clicks);
  GameObject* overlay = widget(w, "Overlay", &root, {1920, 1080}, {0, 0});
  overlay->addComponent<Image>()->color = Color{0, 0, 0, 0.5f};
  auto& events = w.system<EventSystem>();
  const Vec2 centre(960, 540);
  EXPECT_FALSE(events.click(centre));
  EXPECT_TRUE(events.isPointerOverUi(centre));
  auto* group = overlay->addComponent<CanvasGroup>();
  group->blocksRaycasts = false;
  EXPECT_TRUE(events.click(centre));
  EXPECT_EQ(clicks, 1);
  // An image that is no raycast target never blocks either.
  group->blocksRaycasts = true;
  overlay->getComponent<Image>()->raycastTarget = false;
  EXPECT_TRUE(events.click(centre));
  EXPECT_EQ(clicks, 2);
  // Hidden panels take nothing.
  overlay->getComponent<Image>()->raycastTarget = true;
  overlay->setActive(false);
  EXPECT_TRUE(events.click(centre));
  EXPECT_EQ(clicks, 3);
}

TEST(Clicks, ANonInteractableButtonTakesNoClickAndStillCoversWhatIsBelow) {
  World w;
  Transform& root = canvas(w)->transform();
  int below = 0, disabled = 0;
  button(w, "Below", &root, {400, 200}, {0, 0}, &below);
  Button* b = button(w, "Buy", &root, {200, 100}, {0, 0}, &disabled);
  b->interactable = false;
  auto& events = w.system<EventSystem>();
  EXPECT_FALSE(events.click({960, 540}));
  EXPECT_FALSE(b->click());
  EXPECT_EQ(disabled, 0);
  EXPECT_EQ(below, 0);
  EXPECT_EQ(events.stateOf(*b), SelectionState::Disabled);
  // A group that is not interactable disables the buttons inside it.
  b->interactable = true;
  auto* group = b->gameObject().addComponent<CanvasGroup>();
  group->interactable = false;
  EXPECT_FALSE(events.click({960, 540}));
  group->interactable = true;
  EXPECT_TRUE(events.click({960, 540}));
  EXPECT_EQ(disabled, 1);
}

TEST(Clicks, APressThatLeavesTheButtonBeforeReleaseDoesNotClick) {
  World w;
  int clicks = 0;
  Button* b = button(w, "Play", &canvas(w)->transform(), {200, 100}, {0, 0}, &clicks);
  auto& events = w.system<EventSystem>();
  events.pointerDown({960, 540});
  EXPECT_EQ(events.stateOf(*b), SelectionState::Pressed);
  events.pointerMove({100, 100});
  events.pointerUp({100, 100});
  EXPECT_EQ(clicks, 0);
  events.pointerMove({960, 540});
  EXPECT_EQ(events.stateOf(*b), SelectionState::Highlighted);
}

TEST(Sliders, PressAndDragSetTheValueAlongTheBar) {
  World w;
  GameObject* g = widget(w, "Loading", &canvas(w)->transform(), {1000, 40}, {0, 0});
  auto* s = g->addComponent<Slider>();
  s->minValue = 0.f;
  s->maxValue = 10.f;
  float heard = -1.f;
  s->onValueChanged = [&](float v) { heard = v; };
  auto& events = w.system<EventSystem>();
  events.pointerDown({960 - 250, 540});  // a quarter along
  EXPECT_NEAR(s->value, 2.5f, 1e-3f);
  EXPECT_NEAR(heard, 2.5f, 1e-3f);
  events.pointerMove({5000, 540});  // dragged past the end: clamped
  EXPECT_FLOAT_EQ(s->value, 10.f);
  events.pointerUp({5000, 540});
  events.pointerMove({960, 540});
  EXPECT_FLOAT_EQ(s->value, 10.f);  // released: moving no longer drags
  s->wholeNumbers = true;
  s->setValue(3.6f);
  EXPECT_FLOAT_EQ(s->value, 4.f);
}

TEST(Focus, KeysMoveBetweenButtonsAndEnterPresses) {
  World w;
  Transform& root = canvas(w)->transform();
  int play = 0, store = 0, quit = 0;
  Button* bPlay = button(w, "Play", &root, {300, 100}, {0, 150}, &play);
  Button* bStore = button(w, "Store", &root, {300, 100}, {0, 0}, &store);
  Button* bQuit = button(w, "Quit", &root, {300, 100}, {0, -150}, &quit);
  Button* bOff = button(w, "Off", &root, {300, 100}, {400, 0}, nullptr);
  bOff->interactable = false;
  auto& events = w.system<EventSystem>();
  auto& in = w.system<InputActions>();
  auto tap = [&](Action a) {
    in.press(a);
    w.frame(1.f / 60.f);
    in.release(a);
    in.endFrame();
  };
  tap(Action::FocusNext);
  EXPECT_EQ(events.selected(), &bPlay->gameObject());
  EXPECT_EQ(events.stateOf(*bPlay), SelectionState::Selected);
  tap(Action::FocusDown);
  EXPECT_EQ(events.selected(), &bStore->gameObject());
  tap(Action::FocusRight);  // the only button to the right cannot be pressed
  EXPECT_EQ(events.selected(), &bStore->gameObject());
  tap(Action::FocusDown);
  tap(Action::Confirm);
  EXPECT_EQ(quit, 1);
  tap(Action::FocusNext);  // wraps round, skipping the disabled one
  EXPECT_EQ(events.selected(), &bPlay->gameObject());
  tap(Action::FocusPrev);
  EXPECT_EQ(events.selected(), &bQuit->gameObject());
  tap(Action::FocusUp);
  tap(Action::Confirm);
  EXPECT_EQ(store, 1);
  EXPECT_EQ(play, 0);
  bool back = false;
  events.onBack = [&] { back = true; };
  tap(Action::Back);
  EXPECT_TRUE(back);
  // A hidden panel's buttons are out of reach.
  bStore->gameObject().setActive(false);
  events.setSelected(&bPlay->gameObject());
  tap(Action::FocusDown);
  EXPECT_EQ(events.selected(), &bQuit->gameObject());
}

TEST(Handlers, ButtonsCallTheirNamedHandlersWithOrWithoutAnArgument) {
  World w;
  Transform& root = canvas(w)->transform();
  auto& handlers = w.system<HandlerRegistry>();
  int played = 0, level = 0;
  handlers.bind("Tallo_MainMenu.PlayBtn", std::function<void()>([&] { ++played; }));
  handlers.bind("Tallo_LevelSelection.LevelBtn", std::function<void(int)>([&](int n) { level = n; }));
  button(w, "PlayBtn", &root, {200, 100}, {0, 0}, nullptr)->handler = "Tallo_MainMenu.PlayBtn";
  Button* l3 = button(w, "Level3", &root, {200, 100}, {300, 0}, nullptr);
  l3->handler = "Tallo_LevelSelection.LevelBtn:3";
  EXPECT_TRUE(w.system<EventSystem>().click({960, 540}));
  EXPECT_EQ(played, 1);
  EXPECT_TRUE(HandlerRegistry::invoke(w, "Tallo_LevelSelection.LevelBtn:3"));
  EXPECT_EQ(level, 3);
  // Pressed by name as a player would: a hidden button cannot be.
  l3->gameObject().setActive(false);
  level = 0;
  EXPECT_FALSE(HandlerRegistry::invoke(w, "Tallo_LevelSelection.LevelBtn:3"));
  EXPECT_EQ(level, 0);
  // With no button naming it, the bound function is called directly.
  EXPECT_TRUE(HandlerRegistry::invoke(w, "Tallo_LevelSelection.LevelBtn:7"));
  EXPECT_EQ(level, 7);
  EXPECT_FALSE(HandlerRegistry::invoke(w, "Tallo_LevelSelection.LevelBtn:x"));
  EXPECT_FALSE(HandlerRegistry::invoke(w, "Nobody.Home"));
}

TEST(Clicks, HitsFollowTheScaleAndTurnOfTheWidgetsAbove) {
  World w;
  int clicks = 0;
  GameObject* panel = widget(w, "TweenPanel", &canvas(w)->transform(), {800, 400}, {0, 0});
  button(w, "Ok", &panel->transform(), {200, 100}, {300, 0}, &clicks);  // centre at x 960 + 300
  auto& events = w.system<EventSystem>();
  // Popping in from nothing: a panel scaled to zero takes no clicks.
  panel->transform().setLocalScale(Vec3(0.f));
  EXPECT_FALSE(events.click({1260, 540}));
  panel->transform().setLocalScale(Vec3(0.5f));  // half way: the button sits at 960 + 150, half as big
  EXPECT_FALSE(events.click({1260, 540}));
  EXPECT_TRUE(events.click({1110 + 45, 540}));
  // Turned a quarter about its centre (counter-clockwise on screen): the button is now above it.
  panel->transform().setLocalScale(Vec3(1.f));
  panel->transform().setLocalRotation(eulerDegrees(0.f, 0.f, 90.f));
  EXPECT_FALSE(events.click({1260, 540}));
  EXPECT_TRUE(events.click({960, 540 - 300}));
  EXPECT_EQ(clicks, 2);
}
