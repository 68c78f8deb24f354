#include "content/game/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "content/gameplay/gameplay_widgets.h"
#include "content/gameplay/tutorial_steps.h"
#include "game/missions/game_tutorial.h"
#include "game/session/bill_format.h"
#include "game/session/tallo_game_controller.h"
#include "platform/core/world.h"
#include "platform/graphics/camera.h"
#include "platform/loop/time.h"
#include "platform/ui/graphic.h"
#include "platform/ui/handler_registry.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/vehicle/car_controller.h"

namespace content {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
namespace w = widgets;

constexpr const char* kShowHelp = "GameplayHud.ShowHelp";
constexpr const char* kHideHelp = "GameplayHud.HideHelp";
constexpr float kMapSize = 260.f;     // canvas units, the controller's Map object
constexpr float kMarkerEdge = 0.44f;  // of the map's size from its centre: a target beyond sits on the rim

constexpr float kArrived = 4.f;  // m from the finish point: inside a bay, about

const Color kPanel{0.08f, 0.1f, 0.14f, 0.8f};
const Color kTargetGreen{0.25f, 0.9f, 0.35f, 1.f};

bool shown(const engine::Ref<GameObject>& g) { return g && g->activeInHierarchy(); }

// Degrees counter-clockwise (seen from above) from `from` to `to`, both on the ground.
float turnDegrees(Vec2 from, Vec2 to) {
  const float cross = from.x * to.y - from.y * to.x;
  const float dot = from.x * to.x + from.y * to.y;
  return std::atan2(cross, dot) * 180.f / 3.14159265f;
}

// A button that calls the handler registered under `handler` when pressed.
GameObject& button(GameObject& parent, const std::string& name, const std::string& caption,
                   const std::string& handler, Vec2 anchor, Vec2 size) {
  engine::ui::Image& face = w::image(parent, name, anchor, size, {0.98f, 0.76f, 0.1f, 1.f});
  face.gameObject().addComponent<engine::ui::Button>()->handler = handler;
  engine::ui::Text& text = w::label(face.gameObject(), "Text", caption, {0.5f, 0.5f}, size, 34);
  text.color = Color::black();
  text.shadow = false;
  return face.gameObject();
}

void setRotationZ(GameObject& g, float degrees) {
  g.transform().setLocalRotation(engine::eulerDegrees(0.f, 0.f, degrees));
}

}  // namespace

bool GameplayHud::menuOpen() const {
  if (!controller) return true;
  const Game_Dialogues& d = controller->Game_Elements;
  for (const engine::Ref<GameObject>* panel : std::initializer_list<const engine::Ref<GameObject>*>{
           &d.LevelComplete, &d.FinalComplete, &d.LevelFailed, &d.GameExit, &d.PauseMenu, &d.HelpScreen,
           &d.LoadingScreen, &controller->BillCaluclationPanel, &controller->SettingPanel})
    if (shown(*panel)) return true;
  return false;
}

std::optional<Vec3> GameplayHud::currentTarget() const {
  if (!controller || controller->levelEnded()) return std::nullopt;
  const Level_Data* level = controller->level();
  const int current = controller->FinishCount - 1;  // the objective whose instruction shows
  if (!level || current < 0 || current >= static_cast<int>(level->Objectives.size())) return std::nullopt;
  const engine::Ref<GameObject>& finish = level->Objectives[static_cast<std::size_t>(current)].FinishPoint;
  if (!finish || !finish->activeInHierarchy()) return std::nullopt;
  const GameTutorial* tutorial = finish->getComponent<GameTutorial>();
  if (!tutorial) return finish->transform().position();
  if (!tutorial->nextMsg) return std::nullopt;  // between steps
  for (const TutorialPointStep* step : finish->getComponentsInChildren<TutorialPointStep>())
    if (step->step == tutorial->x) return step->transform().position();
  return std::nullopt;  // an action step
}

std::string GameplayHud::gearLabel() const {
  const GameObject* car = controller ? controller->PlayerMain.get() : nullptr;
  const engine::CarController* c = car ? car->getComponent<engine::CarController>() : nullptr;
  if (!c) return "";
  if (c->NGear || c->gear() == 0) return "N";
  if (c->gear() < 0) return "R";
  return std::to_string(c->gear());
}

void GameplayHud::lateUpdate() {
  const GameObject* car = controller ? controller->PlayerMain.get() : nullptr;
  const engine::CarController* drive = car ? car->getComponent<engine::CarController>() : nullptr;
  const bool visible = drive && car->activeInHierarchy() && !menuOpen();
  if (aids && aids->activeSelf() != visible) aids->setActive(visible);
  if (!drive) return;
  measureTrip(*car);
  billDistance();
  const std::optional<Vec3> target = currentTarget();
  if (visible) {
    if (speedText)
      speedText->text = std::to_string(static_cast<int>(std::lround(std::abs(drive->speedKmh()))));
    if (gearText) gearText->text = gearLabel();
    if (arrow) {
      const Vec3 to = target ? *target - car->transform().position() : Vec3(0.f);
      const float metres = std::hypot(to.x, to.z);
      // At the point itself a direction means nothing: the arrow goes while the car is there.
      const bool pointing = target && metres >= kArrived;
      arrow->setActive(pointing);
      if (distanceText)
        distanceText->text = pointing ? std::to_string(static_cast<int>(std::lround(metres))) + " m" : "";
      if (pointing) {
        const Vec3 f = car->transform().forward();
        setRotationZ(*arrow, turnDegrees({f.x, f.z}, {to.x, to.z}));
      }
    }
  }
  placeMap(*car, target);
}

void GameplayHud::measureTrip(const GameObject& car) {
  // One frame never covers more than this: beyond it the car was reset or placed.
  constexpr float kTeleport = 8.f;
  const Vec3 at = car.transform().position();
  const bool running = !controller->levelEnded() && engine::Time::timeScale() > 0.f;
  if (running && lastCarPosition_) {
    const float step = std::hypot(at.x - lastCarPosition_->x, at.z - lastCarPosition_->z);
    if (step < kTeleport) tripMetres_ += step;
  }
  lastCarPosition_ = at;
}

void GameplayHud::billDistance() {
  const Level_Data* level = controller->level();
  GameObject* bill = controller->BillCaluclationPanel.get();
  if (billWritten_ || !level || level->isTimeBased || !bill || !bill->activeInHierarchy()) return;
  billWritten_ = true;
  if (controller->DistanceText) controller->DistanceText->text = billKilometres(tripMetres_);
}

std::string billKilometres(float metres) {
  const std::int64_t hundredths = std::llround(std::max(0.f, metres) / 10.f);
  return twoDigit(hundredths / 100) + "." + twoDigit(hundredths % 100) + " Km";
}

void GameplayHud::placeMap(const GameObject& car, const std::optional<Vec3>& target) {
  if (!mapPicture) return;
  engine::Camera* camera = mapPicture->camera.get();
  // A device with little memory goes without the map camera: no picture then.
  const bool live = camera && camera->gameObject().activeInHierarchy();
  if (mapPicture->gameObject().activeSelf() != live) mapPicture->gameObject().setActive(live);
  if (!live) return;
  const Vec3 at = car.transform().position();
  camera->transform().setPositionAndRotation({at.x, at.y + kMapHeight, at.z},
                                             engine::eulerDegrees(90.f, 0.f, 0.f));
  const engine::CameraView view = camera->view();
  const Vec2 size = mapPicture->textureSize;
  // A world point as an offset from the picture's centre, canvas units.
  auto onMap = [&](const Vec3& p) -> std::optional<Vec2> {
    const std::optional<Vec2> px = view.worldToScreenPoint(p, size);
    if (!px) return std::nullopt;
    return Vec2((px->x / size.x - 0.5f) * kMapSize, (0.5f - px->y / size.y) * kMapSize);
  };
  if (mapCar) {
    const std::optional<Vec2> c = onMap(at), nose = onMap(at + car.transform().forward() * 5.f);
    if (c && nose) {
      mapCar->transform().setLocalPosition({c->x, c->y, 0.f});
      const Vec2 d = *nose - *c;
      setRotationZ(*mapCar, turnDegrees({0.f, 1.f}, d));
    }
  }
  if (mapTarget) {
    const std::optional<Vec2> onPicture = target ? onMap(*target) : std::nullopt;
    mapTarget->setActive(onPicture.has_value());
    if (onPicture) {
      Vec2 t = *onPicture;
      const float reach = kMarkerEdge * kMapSize, length = std::hypot(t.x, t.y);
      if (length > reach) t *= reach / length;  // beyond the map: on its rim, in its direction
      mapTarget->transform().setLocalPosition({t.x, t.y, 0.f});
    }
  }
}

void GameplayHud::ShowHelp() {
  if (!controller || !controller->Game_Elements.HelpScreen) return;
  controller->Game_Elements.HelpScreen->setActive(true);
  engine::Time::setTimeScale(0.f);  // the game waits while the player reads
}

void GameplayHud::HideHelp() {
  if (!controller || !controller->Game_Elements.HelpScreen) return;
  controller->Game_Elements.HelpScreen->setActive(false);
  engine::Time::setTimeScale(1.f);
}

GameplayHud& buildHud(engine::World& world, Tallo_GameController& c) {
  GameObject* holder = world.createObject("HUD");
  auto& hud = *holder->addComponent<GameplayHud>();
  hud.controller = &c;
  // The parking bar shows only while a bay fills it: a level that opens with
  // its tutorial would show "0 %" from the start.
  if (GameObject* progress = world.find("ProgressImage")) progress->setActive(false);
  // The level interface's canvas, whatever it is called: the map lives on it.
  GameObject* canvas = c.Map ? &c.Map->transform().root().gameObject() : nullptr;
  if (!canvas) return hud;

  // Speed and gear, top left under the settings button.
  GameObject& aids = w::rect(*canvas, "DrivingAids", {0.5f, 0.5f}, {1920.f, 1080.f});
  aids.getComponent<engine::ui::RectTransform>()->stretch();
  hud.aids = &aids;
  GameObject& gauge = w::image(aids, "Speedometer", {0.1f, 0.76f}, {300.f, 130.f}, kPanel).gameObject();
  hud.speedText = &w::label(gauge, "Speed", "0", {0.36f, 0.58f}, {190.f, 80.f}, 64);
  w::label(gauge, "Unit", "km/h", {0.36f, 0.18f}, {190.f, 40.f}, 26);
  w::image(gauge, "GearFrame", {0.8f, 0.5f}, {90.f, 90.f}, Color::white(), "frame");
  hud.gearText = &w::label(gauge, "Gear", "N", {0.8f, 0.5f}, {90.f, 90.f}, 56);

  // The arrow towards the finish point, between the messages and the car, its distance beside it.
  GameObject& arrow =
      w::image(aids, "TargetArrow", {0.5f, 0.59f}, {90.f, 90.f}, kTargetGreen, "arrow_up").gameObject();
  arrow.getComponent<engine::ui::Image>()->raycastTarget = false;
  hud.arrow = &arrow;
  hud.distanceText = &w::label(aids, "TargetDistance", "", {0.575f, 0.59f}, {140.f, 44.f}, 32);

  // The mini-map in the controller's Map object.
  if (c.Map) {
    // Under the speedometer, clear of the on-screen wheel in the bottom corner.
    if (auto* rect = c.Map->getComponent<engine::ui::RectTransform>()) {
      rect->setAnchors({0.1f, 0.5f}, {0.1f, 0.5f});
      rect->sizeDelta = {kMapSize, kMapSize};
    }
    GameObject& frame =
        w::image(*c.Map, "MapFrame", {0.5f, 0.5f}, {kMapSize + 12.f, kMapSize + 12.f}, kPanel, "circle")
            .gameObject();
    frame.getComponent<engine::ui::Image>()->raycastTarget = false;
    GameObject& picture = w::rect(*c.Map, "MapPicture", {0.5f, 0.5f}, {kMapSize, kMapSize});
    auto* rt = picture.addComponent<engine::ui::RenderTextureImage>();
    rt->round = true;
    rt->raycastTarget = false;
    if (c.MapCam) {
      if (auto* cam = c.MapCam->getComponent<engine::Camera>()) {
        rt->camera = cam;
        cam->farClip = GameplayHud::kMapHeight * 2.f;
      }
    }
    hud.mapPicture = rt;
    hud.mapTarget =
        &w::image(picture, "MapTarget", {0.5f, 0.5f}, {30.f, 30.f}, kTargetGreen, "circle").gameObject();
    hud.mapCar = &w::image(picture, "MapCar", {0.5f, 0.5f}, {34.f, 34.f}, {1.f, 0.8f, 0.1f, 1.f}, "arrow_up")
                      .gameObject();
  }

  // Help: the level's help screen had no button to open it.
  button(aids, "Help", "?", kShowHelp, {0.95f, 0.6f}, {110.f, 90.f});
  if (GameObject* help = c.Game_Elements.HelpScreen.get()) {
    w::label(*help, "Title", "How to drive", {0.5f, 0.88f}, {1000.f, 90.f}, 56);
    w::label(*help, "Keys",
             "W or the pedal: accelerate    S or the brake: brake, then reverse\n"
             "A and D or the wheel: steer    Space: handbrake    C: camera    R: reset the car\n\n"
             "Follow the green arrow and the map to the bay. Park inside it the way it asks\n"
             "(some bays are backed into) and hold still until the bar is full.",
             {0.5f, 0.52f}, {1120.f, 420.f}, 32);
    button(*help, "Close", "Close", kHideHelp, {0.5f, 0.12f}, {300.f, 90.f});
  }
  auto& registry = world.system<engine::ui::HandlerRegistry>();
  engine::Ref<GameplayHud> self = &hud;
  registry.bind(kShowHelp, [self] {
    if (self) self->ShowHelp();
  });
  registry.bind(kHideHelp, [self] {
    if (self) self->HideHelp();
  });
  return hud;
}

}  // namespace content
