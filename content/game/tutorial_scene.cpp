/*
 * Assembles a small free-driving scene in code: city, light, one car, a chase camera, and an
 * interface with a black cover and a menu button. tutorialSceneEntry only wraps the car's path in
 * a closure; the work happens in build when the scene is loaded. The car starts disabled, and the
 * GameController component receives both it and the black image, so that component controls the
 * opening. The button reaches the same component through the handler registry, by name.
 */
#include "content/game/tutorial_scene.h"

#include "content/city/city_builder.h"
#include "content/city/city_layout.h"
#include "content/gameplay/gameplay_widgets.h"
#include "game/missions/tutorial_opener.h"
#include "platform/core/world.h"
#include "platform/graphics/camera.h"
#include "platform/graphics/light.h"
#include "platform/log/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/handler_registry.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/chase_camera.h"

namespace content {
namespace {

namespace w = widgets;
using engine::GameObject;

// The button stores this name and the registry binds it, so both must use the same string or a
// press finds no handler.
constexpr const char* kRestart = "GameController.ReStart";

// At the kerb of the x = 70 street, facing north.
const engine::Vec3 kStart{72.f, 0.05f, -100.f};

// Each part copes with the one before it missing: without a city layout the city is skipped, and
// without a car the camera has no target and the opener no car, yet the menu button still works as
// the way out.
void build(engine::World& world, const std::filesystem::path& carFile) {
  if (const auto layout = loadDefaultCityLayout()) buildCity(world, *layout);
  GameObject* light = world.createObject("Directions");
  light->transform().setRotation(engine::eulerDegrees(50.f, -30.f, 0.f));
  light->addComponent<engine::DirectionalLight>();

  std::string error;
  engine::CarController* car = nullptr;
  // A zero turn about the up axis leaves the car facing +z, which is north here. A definition that
  // fails to load is logged and car stays null, which the later uses test for.
  if (const auto def = engine::loadCarDefinition(carFile.string(), &error))
    car = engine::CarController::spawn(world, *def, kStart, engine::angleAxisDegrees(0.f, engine::kUp));
  else
    engine::Debug::error(error);
  if (car) {
    car->gameObject().setTag("Player");
    car->setEnabled(false);  // the opener hands it over
  }

  GameObject* camera = world.createObject("VEHCamera");
  // This tag marks the camera whose view the window draws.
  camera->setTag("MainCamera");
  camera->addComponent<engine::Camera>();
  auto* chase = camera->addComponent<engine::ChaseCamera>();
  if (car) chase->target = &car->gameObject();

  GameObject* ui = world.createObject("TutorialInterface");
  ui->addComponent<engine::ui::Canvas>();
  ui->addComponent<engine::ui::RectTransform>()->stretch();
  // Created before the menu button: children draw in order, so the button lies over the black.
  engine::ui::Image& black =
      w::image(*ui, "BlackImage", {0.5f, 0.5f}, {1920.f, 1080.f}, engine::Color::black(), "rect");
  engine::ui::Image& menu = w::image(*ui, "Menu", {0.07f, 0.93f}, {220.f, 90.f}, {0.98f, 0.76f, 0.1f, 1.f});
  menu.gameObject().addComponent<engine::ui::Button>()->handler = kRestart;
  engine::ui::Text& caption = w::label(menu.gameObject(), "Text", "Menu", {0.5f, 0.5f}, {220.f, 90.f}, 34);
  caption.color = engine::Color::black();
  caption.shadow = false;

  GameObject* holder = world.createObject("GameController");
  auto* opener = holder->addComponent<GameController>();
  opener->BlackImage = &black.gameObject();
  if (car) opener->TutorialCar = &car->gameObject();
  // The handler keeps a Ref and tests it on each press, so a press after the component has gone
  // does nothing.
  engine::Ref<GameController> self = opener;
  world.system<engine::ui::HandlerRegistry>().bind(kRestart, [self] {
    if (self) self->ReStart();
  });
}

}  // namespace

// The path is moved into the closure, so the entry owns it and needs nothing from the caller
// later. The car file is read anew each time the scene is built.
engine::SceneEntry tutorialSceneEntry(std::filesystem::path carFile) {
  return {kTutorialSceneName,
          [carFile = std::move(carFile)](engine::World& world) { build(world, carFile); }};
}

}  // namespace content
