#pragma once
// The player's progress as one record, held in a process-wide slot and kept
// in the save file by Tallo_SaveLoad.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One vehicle known to the save. Names identify vehicles.
struct PlayerStats {
  std::string Name;
  bool Lock = true;  // still locked

  friend bool operator==(const PlayerStats&, const PlayerStats&) = default;
};

struct SaveData {
  // Empty until the first scene of the process loads the save file.
  static inline std::shared_ptr<SaveData> Instance;

  std::int32_t RateUs = 0;  // 0 no level started, 1 prompt due at the next menu, 2 prompt shown
  std::int32_t Level = 1;   // highest level unlocked, from 1
  std::int32_t Coins = 0;
  std::vector<PlayerStats> Players;           // in the order of the vehicle-selection configuration
  std::optional<std::string> hashOfSaveData;  // digest of the other members; none until saved

  // Store items bought with coins: count per item key. Files written before
  // the store had effects lack the member and load with an empty stock.
  std::map<std::string, std::int32_t> Stock;
};
