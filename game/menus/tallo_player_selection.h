#pragma once
// The vehicle selection: the configured vehicles one at a time on a stand
// with their stat bars, bought with coins while locked, chosen for play.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/services/handler_bindings.h"
#include "game/session/scenes.h"
#include "platform/core/component.h"

namespace engine {
class AsyncLoad;
namespace ui {
class Button;
class Image;
class Text;
}  // namespace ui
}  // namespace engine

// One configured vehicle.
struct PlayerAttributes {
  std::string Name;  // identifies the vehicle in the save file (unique)
  std::string Info;  // shown while it is locked
  engine::Ref<engine::GameObject> PlayerObject;
  std::int32_t Speed = 0, Handling = 0, Acceleration = 0;  // 0..100
  bool Locked = false;  // as configured; overwritten from the save on entry
  bool UnlockThroughCoins = false;
  std::int32_t CoinsPrice = 0;
};

struct Selection_Elements {
  engine::Ref<engine::GameObject> PurchaseDialog;
  engine::Ref<engine::ui::Image> Speed_Bar, Handling_Bar, Acceleration_Bar;
  engine::Ref<engine::ui::Text> InfoText;
  engine::Ref<engine::ui::Button> PlayBtn;
  engine::Ref<engine::GameObject> NextBtn, PrevBtn;
  engine::Ref<engine::ui::Button> BuyButton;
  engine::Ref<engine::ui::Button> PurchaseButtonWithCoins;  // its first child carries the price text
};

class Tallo_PlayerSelection : public engine::Component {
 public:
  static constexpr const char* PurchaseSuccessful = "Purchase Successful";
  static constexpr const char* NeedMoreCoins = "Need More Coins";

  Scenes PreviousScene = Scenes::MainMenu;
  Scenes NextScene = Scenes::LevelSelection;
  Selection_Elements Selection_UI;
  engine::Ref<engine::ui::Text> coinText, purchaseText;
  std::vector<PlayerAttributes> Players;
  std::int32_t current = 0;  // index of the vehicle shown
  engine::Ref<engine::GameObject> LoadingScreen;
  std::shared_ptr<engine::AsyncLoad> async;

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;

  void Previous();
  void Next();
  void Buy();
  void pruchaseCarCoin();
  void PlayLevel();
  void BackBtn();

  void GetPlayerInfo();
  void CoinUpdate();

 private:
  void CheckSaveDataPlayers();
  engine::Routine LevelStart();

  void closePurchaseDialog();

  HandlerBindings handlers_;
  bool loading_ = false;
  engine::Ref<engine::GameObject> focusBeforeDialog_;  // given back when the dialog closes
};
