/*
 * Brings the stored vehicle list in line with the configured one and saves it. The lengths decide
 * what happens, and names are compared only when a non-empty stored list differs in length.
 * giveUnique supplies the difference in either direction, depending on which list is passed as
 * Big.
 */
#include "game/persistence/player_data_handler.h"

#include <algorithm>

#include "game/persistence/tallo_save_load.h"
#include "platform/log/log.h"

namespace {
bool hasName(const std::vector<PlayerStats>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&](const PlayerStats& p) { return p.Name == name; });
}
}  // namespace

std::vector<PlayerStats> PlayerDataHandler::giveUnique(const std::vector<PlayerStats>& Small,
                                                       const std::vector<PlayerStats>& Big) {
  std::vector<PlayerStats> unique;
  // Only Small is searched, so a name that occurs twice in Big is copied twice.
  for (const PlayerStats& p : Big)
    if (!hasName(Small, p.Name)) unique.push_back(PlayerStats{p.Name, p.Lock});
  return unique;
}

bool PlayerDataHandler::reconcileStoredPlayers(const std::vector<PlayerStats>& configured) {
  if (!SaveData::Instance) {
    engine::Debug::error("Vehicle locks left as configured: no progress record has been loaded");
    return false;
  }
  std::vector<PlayerStats> list = SaveData::Instance->Players;
  const std::size_t n = list.size();
  const std::size_t m = configured.size();

  if (n == 0) {
    list = configured;
  } else if (m > n) {
    // Vehicles added by a newer version join with their configured lock state.
    for (PlayerStats& p : giveUnique(list, configured)) list.push_back(std::move(p));
  } else if (m < n) {
    // With A, B, C stored and A, C configured, the difference is B, and A, C remain in their
    // stored order.
    for (const PlayerStats& gone : giveUnique(configured, list)) {
      const auto it =
          std::find_if(list.begin(), list.end(), [&](const PlayerStats& p) { return p.Name == gone.Name; });
      if (it != list.end()) list.erase(it);
    }
  }
  // Equal lengths: kept as stored, without comparing names.

  SaveData::Instance->Players = std::move(list);
  Tallo_SaveLoad::SaveProgress();
  // True means a record was there to reconcile; the result of the save is not passed on.
  return true;
}
