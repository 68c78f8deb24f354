#pragma once
// Reconciles the vehicles stored in the save with the vehicles configured in
// the vehicle-selection scene, which may differ between versions of the game.
#include <algorithm>
#include <concepts>
#include <string>
#include <vector>

#include "game/persistence/save_data.h"

// What the reconciliation reads and writes of a configured vehicle.
template <class V>
concept ConfiguredVehicle = requires(V v) {
  { v.Name } -> std::convertible_to<std::string>;
  { v.Locked } -> std::convertible_to<bool>;
  v.Locked = true;
};

class PlayerDataHandler {
 public:
  // Reconciles and saves the stored list, then copies the stored lock state
  // into every configured vehicle whose name matches the stored entry at the
  // same position. Returns the array it was given. With no progress loaded
  // it leaves everything as configured and writes nothing.
  template <ConfiguredVehicle V>
  static std::vector<V>& CheckSaveDataPlayers(std::vector<V>& Players);

  // Copies of the entries of `Big` whose name is the name of no entry of
  // `Small`, in `Big`'s order.
  static std::vector<PlayerStats> giveUnique(const std::vector<PlayerStats>& Small,
                                             const std::vector<PlayerStats>& Big);

  // The stored-list half of CheckSaveDataPlayers, on the configured names and
  // lock states: false when no progress is loaded.
  static bool reconcileStoredPlayers(const std::vector<PlayerStats>& configured);
};

template <ConfiguredVehicle V>
std::vector<V>& PlayerDataHandler::CheckSaveDataPlayers(std::vector<V>& Players) {
  std::vector<PlayerStats> configured;
  configured.reserve(Players.size());
  for (const V& p : Players) configured.push_back(PlayerStats{p.Name, static_cast<bool>(p.Locked)});
  if (!reconcileStoredPlayers(configured)) return Players;

  const std::vector<PlayerStats>& stored = SaveData::Instance->Players;
  const std::size_t common = std::min(stored.size(), Players.size());
  for (std::size_t i = 0; i < common; ++i)
    if (stored[i].Name == Players[i].Name) Players[i].Locked = stored[i].Lock;
  return Players;
}
