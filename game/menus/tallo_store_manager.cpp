/*
 * Fills the item buttons once at start and then sells items by their position in VirtualItems.
 * Button presses arrive through handlers bound by name in awake and released in onDestroy. A
 * purchase changes the balance and the stock in the shared SaveData instance, saves, and then
 * refreshes the inventory and the labels; lateUpdate also rewrites the balance text every frame.
 * Showing and hiding the panel runs through onEnable and onDisable, which take the input focus and
 * hand it back.
 */
#include "game/menus/tallo_store_manager.h"

#include <algorithm>
#include <limits>

#include "game/menus/screen_start.h"
#include "game/persistence/save_data.h"
#include "game/persistence/tallo_save_load.h"
#include "game/services/log_events.h"
#include "game/session/game_manager.h"
#include "platform/core/game_object.h"
#include "platform/log/log.h"
#include "platform/math/math.h"  // before graphic.h, which uses Vec2 without including it
#include "platform/ui/graphic.h"
#include "platform/ui/selectable.h"

namespace {

// Null when the child or the widget on it is absent, so callers can skip a label the button does
// not have.
template <class W>
W* childWidget(const engine::ui::Button& button, std::string_view child) {
  engine::Transform* t = button.transform().find(child);
  return t ? t->gameObject().getComponent<W>() : nullptr;
}

// Adds in 64 bits so the sum cannot overflow, then clamps it: 2147483647 + 5 gives 2147483647, and
// 3 + -10 gives 0.
std::int32_t addClamped(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(sum, 0, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void Tallo_StoreManager::awake() {
  handlers_.bind(world(), "Tallo_StoreManager.PurchaseVirtualItem",
                 [this](int id) { PurchaseVirtualItem(id); });
  handlers_.bind(world(), "Tallo_StoreManager.CloseStore", [this] { CloseStore(); });
}

void Tallo_StoreManager::onDestroy() { handlers_.unbindAll(); }

void Tallo_StoreManager::start() { InitializeStore(); }

void Tallo_StoreManager::InitializeStore() {
  for (const VirtualItem& item : VirtualItems) {
    if (!item.ItemButton) continue;
    if (auto* name = childWidget<engine::ui::Text>(*item.ItemButton, "Name")) name->text = item.Name;
    if (auto* price = childWidget<engine::ui::Text>(*item.ItemButton, "Price"))
      price->text = std::to_string(item.Price);
    if (auto* icon = childWidget<engine::ui::Image>(*item.ItemButton, "Icon")) icon->sprite = item.Icon;
    showStock(item);
  }
}

void Tallo_StoreManager::showStock(const VirtualItem& item) {
  if (!item.ItemButton) return;
  if (auto* stock = childWidget<engine::ui::Text>(*item.ItemButton, "Stock"))
    stock->text = "Owned: " + std::to_string(stockOf(item.ItemKey));
}

void Tallo_StoreManager::onEnable() {
  LogEvents::screenEvent("store_opened", "started");
  focusBefore_ = focusPanel(world(), &gameObject());
}

void Tallo_StoreManager::onDisable() {
  LogEvents::screenEvent("store_closed", "completed");
  restoreFocus(world(), focusBefore_);
}

void Tallo_StoreManager::lateUpdate() { UpdateCoins(); }

void Tallo_StoreManager::UpdateCoins() {
  if (Coins && SaveData::Instance) Coins->text = std::to_string(SaveData::Instance->Coins);
}

bool Tallo_StoreManager::CoinsCheck(int amount) const {
  return SaveData::Instance && SaveData::Instance->Coins >= amount;
}

// A key without an entry counts as 0; find is used so that merely showing the stock adds no entry
// to the save.
std::int32_t Tallo_StoreManager::stockOf(const std::string& itemKey) {
  if (!SaveData::Instance) return 0;
  const auto it = SaveData::Instance->Stock.find(itemKey);
  return it == SaveData::Instance->Stock.end() ? 0 : it->second;
}

void Tallo_StoreManager::PurchaseVirtualItem(int id) {
  if (id < 0 || static_cast<std::size_t>(id) >= VirtualItems.size()) {
    engine::Debug::error("Store has no item " + std::to_string(id));
    return;
  }
  const VirtualItem& item = VirtualItems[static_cast<std::size_t>(id)];
  // A negative price would pay the player for buying.
  if (item.Price < 0 || !CoinsCheck(item.Price)) return;
  // CoinsCheck has passed, so the instance exists and the balance covers the price: the
  // subtraction cannot go below zero.
  SaveData& save = *SaveData::Instance;
  save.Coins -= item.Price;
  // A key bought for the first time gets an entry of 0 here, and the reference writes the new
  // total straight into the save.
  std::int32_t& stock = save.Stock[item.ItemKey];
  stock = addClamped(stock, item.AmountToGive);
  // Saved after both the coins and the stock have changed, so the stored progress carries both
  // sides of the purchase.
  Tallo_SaveLoad::SaveProgress();
  GameManager::Instance().UpdateInventory();
  showStock(item);
  UpdateCoins();
}

void Tallo_StoreManager::CloseStore() {
  resumeGameTime();
  // Deactivating the panel is what brings on onDisable, which logs the closing and returns the
  // focus.
  gameObject().setActive(false);
}
