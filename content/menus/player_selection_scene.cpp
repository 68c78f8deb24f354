/*
 * Builds the vehicle selection screen. Vehicles are read from vehicles.json, compared with the
 * gameplay car catalogue, and each is given a model on a common stand. Their attributes then move
 * into the Tallo_PlayerSelection component, which is also wired to the layout's bars, buttons and
 * texts. The list's order matters throughout, because a vehicle's position is what selects the
 * gameplay car. The component's object stays inactive until everything is connected.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "content/menus/backdrop.h"
#include "content/menus/menu_layout.h"
#include "content/menus/menu_scenes.h"
#include "game/menus/loading_calculation.h"
#include "game/menus/tallo_player_selection.h"
#include "platform/core/world.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/log/log.h"
#include "platform/math/math.h"  // before graphic.h, which uses Vec2 without including it
#include "platform/resources/resources.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/selectable.h"

namespace content {

namespace {

struct VehicleEntry {
  // Moved into the selection component once the model exists, so it must not be read from this
  // entry after that.
  PlayerAttributes attributes;
  // Needed only to build the model; it stays white when the entry has no Color.
  engine::Color color = engine::Color::white();
};

// Falls back both when the key is absent and when the value has the wrong type: for Speed, 70 is
// taken, but 70.5 or "70" gives the fallback. A mistyped number is therefore not reported.
std::int32_t intOr(const nlohmann::json& e, const char* key, std::int32_t fallback) {
  const auto it = e.find(key);
  return it != e.end() && it->is_number_integer() ? it->get<std::int32_t>() : fallback;
}
bool boolOr(const nlohmann::json& e, const char* key, bool fallback) {
  const auto it = e.find(key);
  return it != e.end() && it->is_boolean() ? it->get<bool>() : fallback;
}
// An absent or non-text value reads as empty, which is how a missing Name is recognised below.
std::string textOr(const nlohmann::json& e, const char* key) {
  const auto it = e.find(key);
  return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The configured vehicles from vehicles.json, in the order of the gameplay
// scene's vehicle list; a vehicle without a name is left out (reported).
std::vector<VehicleEntry> readVehicles() {
  const std::string path = menuDataPath("vehicles.json");
  std::ifstream in(path);
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  std::vector<VehicleEntry> out;
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("vehicles") || !doc["vehicles"].is_array()) {
    engine::Debug::error("Vehicles not read: " + path + " is missing or not a JSON object with \"vehicles\"");
    return out;
  }
  for (const auto& e : doc["vehicles"]) {
    VehicleEntry v;
    // An entry that is not an object is given an empty name here, so it is left out by the same
    // check as a nameless vehicle.
    v.attributes.Name = e.is_object() ? textOr(e, "Name") : std::string();
    if (v.attributes.Name.empty()) {
      engine::Debug::error("Vehicle left out of " + path + ": it has no Name");
      continue;
    }
    PlayerAttributes& a = v.attributes;
    a.Info = textOr(e, "Info");
    // Ratings are held to 0 to 100, so 130 is stored as 100 and -5 as 0; a missing rating is 50.
    a.Speed = std::clamp(intOr(e, "Speed", 50), 0, 100);
    a.Handling = std::clamp(intOr(e, "Handling", 50), 0, 100);
    a.Acceleration = std::clamp(intOr(e, "Acceleration", 50), 0, 100);
    a.Locked = boolOr(e, "Locked", false);
    a.UnlockThroughCoins = boolOr(e, "UnlockThroughCoins", false);
    // A negative price becomes 0, so buying can never add coins through this value.
    a.CoinsPrice = std::max(0, intOr(e, "CoinsPrice", 0));
    if (const auto c = e.find("Color");
        c != e.end() && c->is_array() && c->size() == 3 && (*c)[0].is_number())
      v.color = {(*c)[0].get<float>(), (*c)[1].get<float>(), (*c)[2].get<float>(), 1.f};
    out.push_back(std::move(v));
  }
  return out;
}

// Never throws on bad JSON: an unreadable file gives a discarded value, which fails the callers'
// is_object checks.
nlohmann::json readJson(const std::filesystem::path& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in, nullptr, false);
}

// The chosen position selects the gameplay car, so the two lists must agree:
// each disagreement is reported (the screen still works with its own list).
void checkAgainstCarCatalogue(const std::vector<VehicleEntry>& vehicles) {
  const std::filesystem::path folder = engine::Resources::root().parent_path() / "vehicles";
  const nlohmann::json catalogue = readJson(folder / "cars.json");
  // Without a usable catalogue there is nothing to compare with, so the check ends without a
  // message.
  if (!catalogue.is_object() || !catalogue.contains("cars") || !catalogue["cars"].is_array()) return;
  const nlohmann::json& cars = catalogue["cars"];
  // Runs to the longer list's end so that extra entries on either side show up. With three
  // vehicles and two cars, position 2 compares the third name with an empty one and is reported.
  for (std::size_t i = 0; i < std::max(vehicles.size(), cars.size()); ++i) {
    std::string carName;
    if (i < cars.size() && cars[i].is_string()) {
      const nlohmann::json car = readJson(folder / cars[i].get<std::string>());
      if (car.is_object() && car.contains("name") && car["name"].is_string())
        carName = car["name"].get<std::string>();
    }
    // Positions are those left after nameless vehicles were dropped. If A, a nameless entry and C
    // face cars A, B and C, position 1 reports C against B and position 2 reports an empty name
    // against C.
    const std::string shown = i < vehicles.size() ? vehicles[i].attributes.Name : std::string();
    if (shown != carName)
      engine::Debug::error("vehicles.json position " + std::to_string(i) + " is \"" + shown +
                           "\" where content/vehicles/cars.json has \"" + carName + "\"");
  }
}

}  // namespace

void buildPlayerSelection(engine::World& world) {
  ensureShellServices(world);
  buildStreetBackdrop(world);
  engine::GameObject* stand = world.createObject("Stand");
  auto* disc = stand->addComponent<engine::MeshRenderer>();
  disc->shape = engine::PrimitiveShape::Cylinder;
  // The size is set on the renderer, not as a scale on the transform, so the cars parented to the
  // stand are not stretched by it.
  disc->size = {7.f, 0.2f, 7.f};
  disc->color = {0.85f, 0.85f, 0.88f, 1.f};
  // Looking below the stand puts the car above the panels at the bottom.
  makeMenuCamera(world, {0.f, 2.5f, -7.6f}, {0.f, -0.6f, 0.f});

  engine::GameObject* ui = loadMenuLayout(world, "player_selection.json");
  engine::GameObject* screen = world.createObject("PlayerSelection");
  screen->setActive(false);
  auto* sel = screen->addComponent<Tallo_PlayerSelection>();
  std::vector<VehicleEntry> vehicles = readVehicles();
  // Has to come before the loop below, which moves the names out of this list.
  checkAgainstCarCatalogue(vehicles);
  for (VehicleEntry& v : vehicles) {
    engine::GameObject* model = makeCarModel(world, v.attributes.Name.c_str(), v.color, &stand->transform());
    // The disc is 0.2 thick and centred on the stand's origin, so its top is at 0.1, where the
    // wheels rest. All the models share this one spot.
    model->transform().setLocalPosition({0.f, 0.1f, 0.f});
    // The camera is on the -z side; a turn of 150 degrees brings the car's +z end round towards it
    // at an angle.
    model->transform().setEulerAngles({0.f, 150.f, 0.f});
    // Set before the move on the next line, so the stored attributes carry their model with them.
    v.attributes.PlayerObject = model;
    sel->Players.push_back(std::move(v.attributes));
  }
  // A reference into the component, so the assignments below fill its own fields and not a copy.
  Selection_Elements& e = sel->Selection_UI;
  e.PurchaseDialog = part(ui, "PurchaseDialog");
  e.Speed_Bar = widget<engine::ui::Image>(ui, "Stats/Speed_Bar");
  e.Handling_Bar = widget<engine::ui::Image>(ui, "Stats/Handling_Bar");
  e.Acceleration_Bar = widget<engine::ui::Image>(ui, "Stats/Acceleration_Bar");
  e.InfoText = widget<engine::ui::Text>(ui, "Actions/InfoText");
  e.PlayBtn = widget<engine::ui::Button>(ui, "Actions/PlayBtn");
  e.BuyButton = widget<engine::ui::Button>(ui, "Actions/BuyButton");
  e.NextBtn = part(ui, "NextBtn");
  e.PrevBtn = part(ui, "PrevBtn");
  e.PurchaseButtonWithCoins = widget<engine::ui::Button>(ui, "PurchaseDialog/Box/PurchaseButtonWithCoins");
  sel->coinText = widget<engine::ui::Text>(ui, "CoinBox/CoinText");
  sel->purchaseText = widget<engine::ui::Text>(ui, "Actions/PurchaseText");
  sel->LoadingScreen = part(ui, "LoadingScreen");
  // The loading parts are added only if the layout has that screen. Both components get the same
  // Bar image, so the percentage and the bar describe one fill.
  if (engine::GameObject* loading = sel->LoadingScreen.get()) {
    auto* fill = loading->addComponent<FillWhileActive>();
    fill->image = widget<engine::ui::Image>(ui, "LoadingScreen/Bar");
    fill->seconds = 3.f;
    auto* percent = loading->addComponent<LoadingCalculation>();
    percent->Loading = fill->image;
    percent->LoadingText = widget<engine::ui::Text>(ui, "LoadingScreen/LoadingText");
  }
  // Comes after the players and widgets are set, so the component starts with its full list.
  screen->setActive(true);
  world.system<engine::ui::EventSystem>().setSelected(part(ui, "Actions/PlayBtn"));
}

}  // namespace content
