/*
 * Builds the main menu and the two panels that can be made separately, the store and the rating
 * prompt. The backdrop, taxi and camera come first, then the layouts, and finally one "MainMenu"
 * object whose components are pointed at the widgets. Store items are read from JSON and become
 * both data and buttons, tied together by their index. Layout parts that are missing leave their
 * references empty, and the optional features are added only when their panel exists.
 */
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "content/menus/backdrop.h"
#include "content/menus/menu_layout.h"
#include "content/menus/menu_scenes.h"
#include "game/menus/rate_us.h"
#include "game/menus/tallo_main_menu.h"
#include "game/menus/tallo_store_manager.h"
#include "game/menus/timed_reward_panel.h"
#include "game/services/tallo_cross_promotion.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/math/math.h"  // before graphic.h, which uses Vec2 without including it
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/selectable.h"

namespace content {

namespace {

// The store's items from store_items.json; none (reported) when it is bad.
std::vector<VirtualItem> readStoreItems() {
  const std::string path = menuDataPath("store_items.json");
  std::ifstream in(path);
  // With exceptions turned off, bad JSON gives a discarded value instead of throwing. A file that
  // cannot be opened reads as empty input and ends up the same way, so one check below covers
  // both.
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  std::vector<VirtualItem> items;
  if (doc.is_discarded() || !doc.contains("items") || !doc["items"].is_array()) {
    engine::Debug::error("Store items not read: " + path + " is missing or not a JSON object with \"items\"");
    return items;
  }
  for (const auto& e : doc["items"]) {
    VirtualItem item;
    // Only the key and the price are required. A price written as 100 passes, while 100.0 or "100"
    // drops that item and reading goes on with the next.
    if (!e.is_object() || !e.contains("ItemKey") || !e["ItemKey"].is_string() || !e.contains("Price") ||
        !e["Price"].is_number_integer()) {
      engine::Debug::error("Store item left out of " + path +
                           ": needs an ItemKey text and a whole-number Price");
      continue;
    }
    item.ItemKey = e["ItemKey"].get<std::string>();
    item.Price = e["Price"].get<std::int32_t>();
    const auto amount = e.find("AmountToGive");
    // Optional fields never reject an item: a missing or wrongly typed amount counts as 1, the
    // icon becomes "circle" and the name falls back to the key.
    item.AmountToGive = amount != e.end() && amount->is_number_integer() ? amount->get<std::int32_t>() : 1;
    const auto icon = e.find("Icon");
    item.Icon = icon != e.end() && icon->is_string() ? icon->get<std::string>() : "circle";
    const auto name = e.find("Name");
    item.Name = name != e.end() && name->is_string() ? name->get<std::string>() : item.ItemKey;
    items.push_back(std::move(item));
  }
  return items;
}

std::shared_ptr<engine::TimedRewards> dailyPrizes() {
  std::vector<engine::TimedPrize> prizes = {
      {"Day 1", 50}, {"Day 2", 75}, {"Day 3", 100}, {"Day 4", 150}, {"Day 5", 200}};
  // The interval is in seconds: 24 * 60 * 60 = 86400, one day between prizes.
  return std::make_shared<engine::TimedRewards>(std::move(prizes), 24 * 60 * 60);
}

}  // namespace

engine::GameObject* buildStorePanel(engine::World& world, engine::Transform* parent) {
  engine::GameObject* panel = loadMenuLayout(world, "store.json", parent);
  if (!panel) return nullptr;
  // Wired while inactive: it opens (and logs "store_opened") only when asked.
  panel->setActive(false);
  auto* store = panel->addComponent<Tallo_StoreManager>();
  store->Coins = widget<engine::ui::Text>(panel, "Box/CoinBox/Coins");
  // Filled before the buttons are made, since each button refers to an item by its position in
  // this list. Items left out while reading take no position.
  store->VirtualItems = readStoreItems();
  engine::GameObject* shelf = part(panel, "Box/Items");
  const float step = 340.f;
  // Centres the row on the shelf: the first item sits half the row's span to the left. Three items
  // give -340, 0 and 340; a single one gives 0.
  const float first = -0.5f * step * static_cast<float>(store->VirtualItems.size() - 1);
  for (std::size_t i = 0; i < store->VirtualItems.size() && shelf; ++i) {
    engine::GameObject* button = loadMenuLayout(world, "store_item.json", &shelf->transform());
    // Each button comes from the same layout file, so after one failure the rest are not tried and
    // the error is not repeated for every item.
    if (!button) break;
    button->setName("Item" + std::to_string(i));
    button->transform().setLocalPosition({first + step * static_cast<float>(i), 0.f, 0.f});
    auto* b = button->getComponent<engine::ui::Button>();
    // The number after the colon is the item's index in VirtualItems. Reordering or removing items
    // after this point would make the buttons buy the wrong ones.
    b->handler = "Tallo_StoreManager.PurchaseVirtualItem:" + std::to_string(i);
    store->VirtualItems[i].ItemButton = b;
  }
  return panel;
}

engine::GameObject* buildRateUsPanel(engine::World& world, engine::Transform* parent) {
  engine::GameObject* root = loadMenuLayout(world, "rate_us.json", parent);
  if (!root) return nullptr;
  auto* rate = root->addComponent<RateUs>();
  rate->TweenPanel = part(root, "Prompt/TweenPanel");
  rate->DarkImage = part(root, "Prompt/DarkImage");
  // Star1 to Star5 go in as indexes 0 to 4. A star the layout lacks still adds an empty reference,
  // so the later ones keep their positions.
  for (int i = 1; i <= 5; ++i)
    rate->Stars.push_back(
        widget<engine::ui::Image>(root, "Prompt/TweenPanel/StarRow/Star" + std::to_string(i)));
  rate->_RateUs = part(root, "Prompt/TweenPanel/_RateUs");
  rate->_ThankYou = part(root, "Prompt/TweenPanel/_ThankYou");
  return root;
}

void buildMainMenu(engine::World& world) {
  ensureShellServices(world);
  buildStreetBackdrop(world);
  engine::GameObject* taxi = makeCarModel(world, "MenuTaxi", {1.f, 0.76f, 0.1f, 1.f});
  taxi->transform().setEulerAngles({0.f, 35.f, 0.f});
  // The menu turns a rig at the taxi, so the camera on it circles the car;
  // it looks past the car's left so the car stands right of the menu buttons.
  engine::GameObject* cam = world.createObject("MenuCameraRig");
  // The camera is placed in world space first and then attached with its world pose kept. The rig
  // stands at the origin, as the taxi does, so turning the rig carries the camera around the car.
  makeMenuCamera(world, {0.f, 2.4f, -9.5f}, {-3.2f, 1.1f, 0.f})
      ->transform()
      .setParent(&cam->transform(), true);

  engine::GameObject* ui = loadMenuLayout(world, "main_menu.json");
  engine::GameObject* splash = loadMenuLayout(world, "splash_overlay.json");
  // The store hangs under the menu's own layout, so without that layout it is not built; the
  // rating prompt has its own root and does not depend on it.
  engine::GameObject* store = ui ? buildStorePanel(world, &ui->transform()) : nullptr;
  engine::GameObject* rate = buildRateUsPanel(world, nullptr);

  engine::GameObject* menuObject = world.createObject("MainMenu");
  // Wired before its creation calls run: the splash routine starts on creation.
  menuObject->setActive(false);
  auto* menu = menuObject->addComponent<Tallo_MainMenu>();
  menu->ExitPanel = part(ui, "ExitPanel");
  menu->StorePanel = store;
  menu->coinText = widget<engine::ui::Text>(ui, "CoinBox/CoinText");
  menu->splashPanel = part(splash, "Splash");
  menu->splashIcon = part(splash, "Splash/Icon");
  menu->cam = cam;
  menu->timeReward = part(ui, "TimeReward");

  // The reward panel's logic is added to the layout's own object, so it exists only when the
  // layout has a TimeReward part.
  if (engine::GameObject* reward = menu->timeReward.get()) {
    auto* panel = reward->addComponent<TimedRewardPanel>();
    panel->rewards = dailyPrizes();
    panel->statusText = widget<engine::ui::Text>(ui, "TimeReward/Status");
    panel->claimButton = widget<engine::ui::Button>(ui, "TimeReward/ClaimBtn");
  }
  if (rate) {
    // The prompt comes from its own layout but its opening button belongs to the main menu's, so
    // this link can only be made here, where both are at hand.
    if (auto* prompt = rate->getComponent<RateUs>()) prompt->rateUsBtn = part(ui, "RateBtn");
  }
  if (engine::GameObject* promo = part(ui, "PromotionPanel")) {
    // Added to the menu object while that is still inactive, so its references are also in place
    // before it starts.
    auto* cross = menuObject->addComponent<Tallo_CrossPromotion>();
    cross->PromotionPanel = promo;
    cross->BannerPanel = part(ui, "PromotionPanel/BannerPanel");
    cross->FramePanel = part(ui, "PromotionPanel/FramePanel");
    cross->Icon_banner = widget<engine::ui::Image>(ui, "PromotionPanel/BannerPanel/Icon");
    cross->Icon_frame = widget<engine::ui::Image>(ui, "PromotionPanel/FramePanel/Icon");
    cross->Name_banner = widget<engine::ui::Text>(ui, "PromotionPanel/BannerPanel/Name");
  }
  // Must stay after all the wiring above: from here on the components on this object run.
  menuObject->setActive(true);
  world.system<engine::ui::EventSystem>().setSelected(part(ui, "Menu/PlayBtn"));
}

}  // namespace content
