#pragma once
// The coin store panel of the main menu: items bought with coins earned in
// play. A bought item adds its amount to the stock kept for its key in the
// save, which the store shows on the item's button.
#include <cstdint>
#include <string>
#include <vector>

#include "game/services/handler_bindings.h"
#include "platform/core/component.h"

namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui

struct VirtualItem {
  std::string Name;     // shown on the item's button
  std::string ItemKey;  // identifies the item ("Bullets")
  std::int32_t Price = 0;
  std::int32_t AmountToGive = 0;
  std::string Icon;  // sprite shown on the button
  // Has children "Name" and "Price" (texts), "Icon" (image), and optionally
  // "Stock" (text) for what the player holds.
  engine::Ref<engine::ui::Button> ItemButton;
};

class Tallo_StoreManager : public engine::Component {
 public:
  engine::Ref<engine::ui::Text> Coins;    // the balance display
  std::vector<VirtualItem> VirtualItems;  // an item's position is its id

  void awake() override;
  void start() override;
  void onEnable() override;
  void onDisable() override;
  void lateUpdate() override;
  void onDestroy() override;

  void PurchaseVirtualItem(int id);
  void CloseStore();

  bool CoinsCheck(int amount) const;
  // What the player holds of an item key.
  static std::int32_t stockOf(const std::string& itemKey);

 private:
  void InitializeStore();
  void UpdateCoins();
  void showStock(const VirtualItem& item);

  HandlerBindings handlers_;
  engine::Ref<engine::GameObject> focusBefore_;  // given back when the panel closes
};
