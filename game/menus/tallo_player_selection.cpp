/*
 * Lets the player step through vehicles, buy one with coins and carry the choice to the next
 * screen. `current` is the shared position: Previous and Next move it, GetPlayerInfo clamps it and
 * redraws the panel from that entry, and purchase and play act on it. A purchase unlocks the
 * vehicle in the save and in the Players list, writes the save and redraws. Play puts the position
 * into the session and starts the loading routine.
 */
#include "game/menus/tallo_player_selection.h"

#include <algorithm>

#include "game/menus/popup_control.h"
#include "game/menus/progress.h"
#include "game/menus/screen_start.h"
#include "game/persistence/player_data_handler.h"
#include "game/persistence/save_data.h"
#include "game/persistence/tallo_save_load.h"
#include "game/services/ads_manager.h"
#include "game/services/log_events.h"
#include "game/session/game_manager.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/math/math.h"  // before graphic.h, which uses Vec2 without including it
#include "platform/ui/graphic.h"
#include "platform/ui/selectable.h"

namespace {

void show(const engine::Ref<engine::GameObject>& object, bool visible) {
  if (object) object->setActive(visible);
}
// For widgets the switch goes to the game object that holds them, so a button disappears with its
// children and not just as a component. As above, an unset reference is skipped.
template <class W>
void show(const engine::Ref<W>& widget, bool visible) {
  if (widget) widget->gameObject().setActive(visible);
}
// A stat of 100 fills the bar; 65 gives 0.65.
void fill(const engine::Ref<engine::ui::Image>& bar, std::int32_t stat) {
  if (bar) bar->fillAmount = static_cast<float>(stat) / 100.f;
}

}  // namespace

void Tallo_PlayerSelection::awake() {
  handlers_.bind(world(), "Tallo_PlayerSelection.Previous", [this] { Previous(); });
  handlers_.bind(world(), "Tallo_PlayerSelection.Next", [this] { Next(); });
  handlers_.bind(world(), "Tallo_PlayerSelection.Buy", [this] { Buy(); });
  handlers_.bind(world(), "Tallo_PlayerSelection.pruchaseCarCoin", [this] { pruchaseCarCoin(); });
  handlers_.bind(world(), "Tallo_PlayerSelection.ClosePurchase", [this] { closePurchaseDialog(); });
  handlers_.bind(world(), "Tallo_PlayerSelection.PlayLevel", [this] { PlayLevel(); });
  handlers_.bind(world(), "Tallo_PlayerSelection.BackBtn", [this] { BackBtn(); });
}

void Tallo_PlayerSelection::onDestroy() {
  handlers_.unbindAll();
  clearBackKey(world());
}

void Tallo_PlayerSelection::start() {
  LogEvents::screenEvent("player_selection_started", "started");
  resumeGameTime();
  InitializeGame();
  // Comes after InitializeGame, so the save record is in its slot, and before GetPlayerInfo, which
  // draws from the same Players list.
  CheckSaveDataPlayers();
  GetPlayerInfo();
  if (PopupControl* popups = PopupControl::instance.get()) popups->PopupShow();
  CoinUpdate();
  if (purchaseText) purchaseText->text.clear();
  if (AdsManager* ads = AdsManager::instance.get()) ads->HideMerc();
  // The open purchase dialog closes first; otherwise back leaves the screen.
  setBackKey(world(), [this] {
    if (Selection_UI.PurchaseDialog && Selection_UI.PurchaseDialog->activeSelf())
      closePurchaseDialog();
    else
      BackBtn();
  });
}

void Tallo_PlayerSelection::update() { CoinUpdate(); }

void Tallo_PlayerSelection::CoinUpdate() {
  if (coinText && SaveData::Instance) coinText->text = std::to_string(SaveData::Instance->Coins);
}

void Tallo_PlayerSelection::CheckSaveDataPlayers() { PlayerDataHandler::CheckSaveDataPlayers(Players); }

void Tallo_PlayerSelection::GetPlayerInfo() {
  if (Players.empty()) return;
  // Keeps the index valid for the lookups here and in the purchase and play code. With 4 vehicles,
  // 7 becomes 3 and -2 becomes 0. The empty list has to be turned away first, since its upper
  // bound would be -1.
  current = std::clamp<std::int32_t>(current, 0, static_cast<std::int32_t>(Players.size()) - 1);
  const PlayerAttributes& p = Players[static_cast<std::size_t>(current)];
  for (std::size_t i = 0; i < Players.size(); ++i)
    show(Players[i].PlayerObject, i == static_cast<std::size_t>(current));

  fill(Selection_UI.Speed_Bar, p.Speed);
  fill(Selection_UI.Handling_Bar, p.Handling);
  fill(Selection_UI.Acceleration_Bar, p.Acceleration);
  // Stepping to another vehicle thereby also closes a purchase dialog opened for the previous one.
  show(Selection_UI.PurchaseDialog, false);

  show(Selection_UI.PurchaseButtonWithCoins, p.UnlockThroughCoins);
  if (p.UnlockThroughCoins && Selection_UI.PurchaseButtonWithCoins) {
    // The price label is looked for on the button's first child; without a text there, nothing is
    // written.
    engine::Transform& button = Selection_UI.PurchaseButtonWithCoins->transform();
    if (button.childCount() > 0)
      if (auto* price = button.child(0).gameObject().getComponent<engine::ui::Text>())
        price->text = std::to_string(p.CoinsPrice);
  }

  // A sale needs both flags. A vehicle that is locked but not sold for coins gets the play button,
  // and PlayLevel applies the same test, so panel and action agree.
  const bool forSale = p.Locked && p.UnlockThroughCoins;
  if (Selection_UI.InfoText) Selection_UI.InfoText->text = forSale ? p.Info : std::string();
  show(Selection_UI.PlayBtn, !forSale);
  show(Selection_UI.BuyButton, forSale);

  show(Selection_UI.PrevBtn, current != 0);
  show(Selection_UI.NextBtn, static_cast<std::size_t>(current) + 1 < Players.size());
}

void Tallo_PlayerSelection::Previous() {
  if (current <= 0) return;
  --current;
  GetPlayerInfo();
}

void Tallo_PlayerSelection::Next() {
  // Adding 1 to the position, rather than taking 1 from the unsigned size, keeps an empty list
  // from wrapping round. With 3 vehicles, position 2 gives 3 >= 3 and stays.
  if (static_cast<std::size_t>(current) + 1 >= Players.size()) return;
  ++current;
  GetPlayerInfo();
}

void Tallo_PlayerSelection::Buy() {
  show(Selection_UI.PurchaseDialog, true);
  focusBeforeDialog_ = focusPanel(world(), Selection_UI.PurchaseDialog.get());
}

void Tallo_PlayerSelection::closePurchaseDialog() {
  show(Selection_UI.PurchaseDialog, false);
  restoreFocus(world(), focusBeforeDialog_);
}

// Makes its checks before changing anything: too few coins, or a vehicle absent from the save,
// leaves the record as it was. A balance equal to the price is enough, so 500 coins at a price of
// 500 leave 0.
void Tallo_PlayerSelection::pruchaseCarCoin() {
  if (Players.empty() || !SaveData::Instance) return;
  PlayerAttributes& p = Players[static_cast<std::size_t>(current)];
  SaveData& save = *SaveData::Instance;
  if (save.Coins < p.CoinsPrice) {
    if (purchaseText) purchaseText->text = NeedMoreCoins;
    return;
  }
  // The stored entry of this vehicle: the one at the same position when the
  // lists agree there, else the one of the same name, so that a save whose
  // order differs never unlocks another vehicle for these coins.
  auto stored = save.Players.end();
  if (static_cast<std::size_t>(current) < save.Players.size() &&
      save.Players[static_cast<std::size_t>(current)].Name == p.Name)
    stored = save.Players.begin() + current;
  else
    stored = std::find_if(save.Players.begin(), save.Players.end(),
                          [&](const PlayerStats& s) { return s.Name == p.Name; });
  if (stored == save.Players.end()) {
    engine::Debug::error("Purchase refused: vehicle \"" + p.Name + "\" is not in the save");
    return;
  }
  save.Coins -= p.CoinsPrice;
  // Both copies are unlocked: the save entry is what gets stored, the list entry is what the
  // redraw below and PlayLevel read.
  stored->Lock = false;
  p.Locked = false;
  Tallo_SaveLoad::SaveProgress();
  // The redraw closes the dialog and shows the play button. It has to come before the focus
  // change, because restoreFocus ignores an object that is not active.
  GetPlayerInfo();
  if (Selection_UI.PlayBtn) restoreFocus(world(), &Selection_UI.PlayBtn->gameObject());
  if (purchaseText) purchaseText->text = PurchaseSuccessful;
}

void Tallo_PlayerSelection::PlayLevel() {
  // A press during the loading wait ends here, so a second routine is not started and the chosen
  // vehicle is not written again.
  if (loading_ || Players.empty()) return;
  const PlayerAttributes& p = Players[static_cast<std::size_t>(current)];
  if (p.Locked && p.UnlockThroughCoins) {
    engine::Debug::warning("Vehicle \"" + p.Name + "\" is locked: buy it before playing");
    return;
  }
  loading_ = true;
  LogEvents::screenEvent("player_selection_to_level_selection", "completed");
  GameManager::Instance().CurrentPlayer = current;
  startRoutine(LevelStart());
}

// Shows the loading screen for 3 seconds before the load begins, so that time comes on top of the
// load itself. If no load starts, `loading_` is cleared and play can be pressed again; otherwise
// it stays set.
engine::Routine Tallo_PlayerSelection::LevelStart() {
  show(LoadingScreen, true);
  if (AdsManager* ads = AdsManager::instance.get()) ads->showMerc();
  co_await engine::WaitSeconds{3.0};
  async = world().scenes().loadSceneAsync(std::string(sceneName(NextScene)));
  if (!async) {
    loading_ = false;
    co_return;
  }
  co_await *async;
}

void Tallo_PlayerSelection::BackBtn() {
  LogEvents::screenEvent("player_selection_to_main_menu", "completed");
  world().scenes().loadScene(std::string(sceneName(PreviousScene)));
}
