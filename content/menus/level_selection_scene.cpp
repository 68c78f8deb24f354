/*
 * Builds the level selection screen over the street backdrop. The layout supplies the widgets, and
 * a separate "LevelSelection" object carries the logic, the click sound and a small label
 * component that copies the saved coin count to the screen.
 */
#include "content/menus/backdrop.h"
#include "content/menus/menu_layout.h"
#include "content/menus/menu_scenes.h"
#include "game/menus/tallo_level_selection.h"
#include "game/persistence/save_data.h"
#include "platform/audio/audio_source.h"
#include "platform/core/world.h"
#include "platform/math/math.h"  // before graphic.h, which uses Vec2 without including it
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"

namespace content {

namespace {

// Keeps the level selection's coin display current.
class CoinLabel : public engine::Component {
 public:
  engine::Ref<engine::ui::Text> text;
  void update() override {
    // Copied on every update, so a change of coins needs no notification. Either side may be
    // absent: the text when the layout lacks it, the save data when no instance exists.
    if (text && SaveData::Instance) text->text = std::to_string(SaveData::Instance->Coins);
  }
};

}  // namespace

void buildLevelSelection(engine::World& world) {
  ensureShellServices(world);
  buildStreetBackdrop(world);
  makeMenuCamera(world, {20.f, 30.f, -40.f}, {0.f, 0.f, 0.f});

  engine::GameObject* ui = loadMenuLayout(world, "level_selection.json");
  engine::GameObject* screen = world.createObject("LevelSelection");
  // Kept inactive until the fields below are set, so the components do not start with empty
  // references; activating it is the last step of the wiring.
  screen->setActive(false);
  auto* sel = screen->addComponent<Tallo_LevelSelection>();
  sel->Locked = true;
  sel->PlayableLevels = 6;
  sel->LevelsPanel = part(ui, "LevelsPanel/Grid");
  sel->ModePanel = part(ui, "ModePanel");
  auto* click = screen->addComponent<engine::AudioSource>();
  click->clip = engine::AudioClips::get("click");
  sel->ButtonClick = click;
  screen->addComponent<CoinLabel>()->text = widget<engine::ui::Text>(ui, "CoinBox/CoinText");
  screen->setActive(true);
  world.system<engine::ui::EventSystem>().setSelected(part(ui, "ModePanel/CareerBtn"));
}

}  // namespace content
