/*
 * Gathers one moment of a running world into a flat JSON object, reading the session singletons,
 * the save data and whichever gameplay components the scene holds. Facts that exist in every scene
 * go in first, and openPanels supplies the panel list among them. Each later block looks up its
 * source and adds its keys only when that source is found. A reader must therefore treat an absent
 * key as "not in this scene", not as zero.
 */
#include "content/game/game_state.h"

#include <cmath>

#include "content/game/hud.h"
#include "game/missions/game_tutorial.h"
#include "game/missions/parking_controller.h"
#include "game/persistence/save_data.h"
#include "game/session/free_mode.h"
#include "game/session/game_manager.h"
#include "game/session/tallo_game_controller.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/loop/time.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/vehicle/car_controller.h"

namespace content {

// Looks one level deep, so a panel's own children are not listed. The test is activeInHierarchy,
// so a child left active under an inactive canvas object does not count. Names can repeat when two
// canvases have children of the same name.
std::vector<std::string> openPanels(engine::World& world) {
  std::vector<std::string> panels;
  for (const engine::ui::Canvas* canvas : world.findObjectsOfType<engine::ui::Canvas>()) {
    const engine::Transform& t = canvas->transform();
    for (std::size_t i = 0; i < t.childCount(); ++i)
      if (t.child(i).gameObject().activeInHierarchy()) panels.push_back(t.child(i).gameObject().name());
  }
  return panels;
}

nlohmann::json gameState(engine::World& world) {
  const GameManager& session = GameManager::Instance();
  const nlohmann::json panels = openPanels(world);
  nlohmann::json j = {
      {"scene", world.scenes().activeSceneName()}, {"time", engine::Time::time()},
      {"time_scale", engine::Time::timeScale()},   {"panels", panels},
      {"current_level", session.CurrentLevel},     {"current_player", session.CurrentPlayer},
      {"free_mode", FreeModeFlag::isFreeMode},     {"objectives_left", session.Objectives},
      {"lost", session.GameStatus.has_value()},
  };
  const auto* events = world.findSystem<engine::ui::EventSystem>();
  // This key is present in every snapshot: without an event system or a selection it is JSON null.
  j["focused"] = events && events->selected() ? nlohmann::json(events->selected()->name()) : nlohmann::json();
  if (SaveData::Instance) {
    j["coins"] = SaveData::Instance->Coins;
    j["level_unlocked"] = SaveData::Instance->Level;
  }
  // The HUD takes objective FinishCount - 1 as the current one, so finish_count 1 means that the
  // first objective's instruction is showing.
  if (const auto* c = world.findObjectOfType<Tallo_GameController>()) {
    j["finish_count"] = c->FinishCount;
    j["time_used"] = c->TimeUsed;
    j["level_ended"] = c->levelEnded();
  }
  if (const auto* t = world.findObjectOfType<GameTutorial>()) j["tutorial_step"] = t->x;
  if (const auto* hud = world.findObjectOfType<GameplayHud>()) j["trip_metres"] = hud->tripMetres();
  // Only the first active bay is reported, hence the break; bays stay inactive until their
  // objective shows them. Nose and tail are statics shared by all bays, while the other values
  // belong to this bay.
  for (const ParkingController* bay : world.findObjectsOfType<ParkingController>())
    if (bay->isActiveAndEnabled()) {
      j["parking"] = {{"percent", bay->myBlubb},
                      {"right", bay->isright},
                      {"left", bay->isleft},
                      {"front", bay->isfront},
                      {"back", bay->isback},
                      {"nose", ParkingController::isfrontparking},
                      {"tail", ParkingController::isbackparking}};
      break;
    }
  for (const engine::CarController* car : world.findObjectsOfType<engine::CarController>()) {
    // A car that is switched off is passed over, so "car" is absent while the tutorial scene still
    // holds its car disabled.
    if (!car->isActiveAndEnabled()) continue;
    const engine::Vec3 p = car->transform().position();
    const engine::Vec3 f = car->transform().forward();
    // Heading is in degrees from +z towards +x, between -180 and 180: forward (1, 0, 0) gives
    // atan2(1, 0), which is 90, and (-1, 0, 0) gives -90.
    j["car"] = {{"position", {p.x, p.y, p.z}},
                {"heading", std::atan2(f.x, f.z) * 57.29578f},
                {"speed_kmh", car->speedKmh()},
                {"gear", car->gear()},
                {"kinematic", car->isKinematic()}};
    break;
  }
  return j;
}

}  // namespace content
