#pragma once
// The driving aids over the gameplay scene: the active car's speed and gear,
// an arrow towards the current finish point with its distance, and the
// mini-map (the scene's map camera, above the car, drawn into a picture in
// the controller's "Map" object, with the car and the finish point marked).
// Everything but the map hides while a menu or panel is open; the map
// follows the controller's Map object, which the controller hides when a
// result panel opens. Also a help button for the level's help screen, the
// one button the level's interface lacks.
#include <optional>
#include <string>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/math/math.h"

class Tallo_GameController;

namespace engine {
class World;
namespace ui {
class Text;
class RenderTextureImage;
}  // namespace ui
}  // namespace engine

namespace content {

class GameplayHud : public engine::Component {
 public:
  static constexpr float kMapHeight = 90.f;  // m above the car, about 100 m of city across

  engine::Ref<Tallo_GameController> controller;
  engine::Ref<engine::GameObject> aids;  // speed, gear and the arrow: hidden in menus
  engine::Ref<engine::ui::Text> speedText, gearText, distanceText;
  engine::Ref<engine::GameObject> arrow;  // "arrow_up" turned towards the finish point
  engine::Ref<engine::ui::RenderTextureImage> mapPicture;
  engine::Ref<engine::GameObject> mapCar, mapTarget;  // markers on the picture

  void lateUpdate() override;

  // Metres the active car has driven in this level (level ground, resets and
  // teleports left out). On an untimed level the bill shows this distance,
  // since its time-derived figure would read zero for any trip.
  float tripMetres() const { return tripMetres_; }

  // Where the current objective sends the car: its bay, or the point of the
  // tutorial step being shown; none for an action step, between steps, in a
  // free drive and once the level has ended.
  std::optional<engine::Vec3> currentTarget() const;
  // A menu, panel or loading screen covers the game.
  bool menuOpen() const;
  // "R", "N", "1".. of the active car; "" without one.
  std::string gearLabel() const;

  void ShowHelp();
  void HideHelp();

 private:
  void placeMap(const engine::GameObject& car, const std::optional<engine::Vec3>& target);
  void measureTrip(const engine::GameObject& car);
  void billDistance();

  float tripMetres_ = 0.f;
  std::optional<engine::Vec3> lastCarPosition_;
  bool billWritten_ = false;
};

// "dd.dd Km", as the bill writes its distance.
std::string billKilometres(float metres);

// Builds the HUD on the scene's canvas and binds "GameplayHud.ShowHelp" and
// "GameplayHud.HideHelp". Call after buildGameplayScene.
GameplayHud& buildHud(engine::World& world, Tallo_GameController& controller);

}  // namespace content
