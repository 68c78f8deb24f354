/*
 * Loads the demo layout and, once that has succeeded, adds the mini-map camera, the driving
 * controls and a set of handlers bound by name. Presses change world settings or widgets directly
 * and report through setStatus, while the volume readout is polled in update. Widgets are looked
 * up by path from the layout's root.
 */
#include "content/ui/demo_screen.h"

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/graphics/camera.h"
#include "platform/log/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/driving_controls.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/handler_registry.h"
#include "platform/ui/layout_loader.h"
#include "platform/ui/selectable.h"
#include "platform/vehicle/vehicle_settings.h"

namespace content {
namespace {

// A missing object and a missing component both give null, so callers need only one test.
template <class T>
T* componentAt(engine::GameObject& root, const char* path) {
  engine::Transform* t = root.transform().find(path);
  return t ? t->gameObject().getComponent<T>() : nullptr;
}

const char* modeName(int mode) {
  switch (mode) {
    case engine::VehicleSettings::kTouchButtons: return "touch buttons";
    case engine::VehicleSettings::kTilt: return "tilt";
    case engine::VehicleSettings::kJoystick: return "stick";
    default: return "steering wheel";
  }
}

}  // namespace

std::filesystem::path defaultDemoLayoutPath() {
  return std::filesystem::path(TAXI_CONTENT_DIR) / "ui" / "demo.json";
}

// The message is logged even when the layout has no status text, so presses can still be followed.
void UiDemoScreen::setStatus(const std::string& text) {
  if (engine::ui::Text* t = status.get()) t->text = text;
  engine::Debug::log("uidemo: " + text);
}

// Polls the slider, so no change handler is needed. The cast drops the fraction: 79.9 shows as 79.
void UiDemoScreen::update() {
  if (engine::ui::Slider* s = volume.get())
    if (engine::ui::Text* t = volumeValue.get()) t->text = std::to_string(static_cast<int>(s->value));
}

engine::GameObject* buildUiDemo(engine::World& world, const std::filesystem::path& layout,
                                const DemoOptions& options, std::string& error) {
  using namespace engine;
  GameObject* root = ui::loadLayout(world, layout.string(), &error);
  if (!root) return nullptr;
  auto* screen = root->addComponent<UiDemoScreen>();
  screen->status = componentAt<ui::Text>(*root, "TopBar/Status");
  screen->volumeValue = componentAt<ui::Text>(*root, "LevelPanel/VolumeValue");
  screen->volume = componentAt<ui::Slider>(*root, "LevelPanel/Volume");

  // The mini-map: a camera high above the city, looking down.
  GameObject* mapCam = world.createObject("MapCam");
  // The step of -1 in z keeps the view from being exactly vertical, where a look-at with a
  // vertical up vector has no defined roll. At the default height of 260 the tilt is only about
  // 0.2 degrees.
  mapCam->transform().setPosition(options.mapCentre + Vec3(0.f, options.mapHeight, -1.f));
  mapCam->transform().lookAt(options.mapCentre);
  auto* cam = mapCam->addComponent<Camera>();
  cam->fieldOfView = 50.f;
  if (auto* picture = componentAt<ui::RenderTextureImage>(*root, "Map/MapPicture")) picture->camera = cam;

  // The driving controls, under everything else of the layout.
  GameObject* controls = world.createObject("Mobile_btnObj");
  controls->transform().setParent(&root->transform(), false);
  controls->addComponent<ui::OnScreenDrivingControls>();

  auto& handlers = world.system<ui::HandlerRegistry>();
  // The handlers sit in a world system and can be called after the screen is gone, so they hold a
  // Ref and test it on each call. The world itself is captured by reference and must outlive them.
  Ref<UiDemoScreen> s = screen;
  handlers.bind("UiDemo.Play", std::function<void()>([s] {
                  if (!s) return;
                  s->setStatus("PLAY pressed (" + std::to_string(++s->presses) + ")");
                }));
  handlers.bind("UiDemo.Store", std::function<void()>([s, &world] {
                  auto& vs = world.system<VehicleSettings>();
                  vs.layout = vs.layout == VehicleSettings::Layout::Manual
                                  ? VehicleSettings::Layout::Automatic
                                  : VehicleSettings::Layout::Manual;
                  if (s)
                    s->setStatus(vs.layout == VehicleSettings::Layout::Manual ? "Gearbox: manual"
                                                                              : "Gearbox: automatic");
                }));
  handlers.bind(
      "UiDemo.Garage", std::function<void()>([s, root = Ref<GameObject>(root)] {
        // Tip is looked up again on each press; if it or the root is gone, the press does nothing.
        if (!root) return;
        Transform* tip = root->transform().find("Tip");
        if (!tip) return;
        auto* g = tip->gameObject().getComponent<ui::CanvasGroup>();
        // Toggles between two levels: 1 is not below 0.9, so it becomes 0.6, and 0.6 goes back to
        // 1.
        g->alpha = g->alpha < 0.9f ? 1.f : 0.6f;
        if (s)
          s->setStatus("Tip opacity " + std::to_string(static_cast<int>(g->alpha * 100.f + 0.5f)) + " %");
      }));
  handlers.bind("UiDemo.Controls", std::function<void()>([s, &world] {
                  auto& vs = world.system<VehicleSettings>();
                  // Steps on from the mode in effect, not the stored one, and wraps within 0 to 3:
                  // 2 gives 3, 3 gives 0.
                  vs.controllerMode = (vs.effectiveControllerMode() + 1) % 4;
                  if (s) s->setStatus(std::string("Steering: ") + modeName(vs.controllerMode));
                }));
  world.system<ui::EventSystem>().onBack = [s] {
    if (s) s->setStatus("Back (Esc)");
  };

  if (options.previewLooks) {
    if (auto* b = componentAt<ui::Button>(*root, "Buttons/StoreBtn"))
      b->previewState = ui::SelectionState::Highlighted;
    if (auto* b = componentAt<ui::Button>(*root, "Buttons/GarageBtn"))
      b->previewState = ui::SelectionState::Pressed;
    if (auto* b = componentAt<ui::Button>(*root, "Buttons/SettingsBtn"))
      b->previewState = ui::SelectionState::Selected;
  }
  return root;
}

}  // namespace content
