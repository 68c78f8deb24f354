// The save file through the whole load (LoadProgress) and the vehicle
// reconciliation that follows a visit of the vehicle selection
// (CheckSaveDataPlayers). Whatever the file held, what the game stores
// afterwards must load back as the same progress.
#include "fuzz_support.h"
#include "game/persistence/player_data_handler.h"
#include "game/persistence/save_data.h"
#include "game/persistence/tallo_save_load.h"
#include "platform/app/application.h"

namespace {

struct Vehicle {
  std::string Name;
  bool Locked = true;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool setUp = [] {
    fuzz::quietLog();
    engine::Application::setDataDir(fuzz::scratch().string());
    return true;
  }();
  (void)setUp;
  fuzz::clearScratch();
  fuzz::writeFile(Tallo_SaveLoad::GetSavePath(), fuzz::asText(data, size));

  SaveData::Instance = std::make_shared<SaveData>();
  const bool stored = Tallo_SaveLoad::LoadProgress();
  fuzz::check(SaveData::Instance != nullptr);

  // The configuration varies with the input, so every branch of the reconciliation is reached.
  static const char* const kNames[] = {"Cab", "Van", "Bus", "Limousine", "Taxi"};
  std::vector<Vehicle> configured;
  for (std::size_t i = 0; i < size % 6; ++i) configured.push_back({kNames[i % 5], i % 2 == 0});
  std::vector<Vehicle>& returned = PlayerDataHandler::CheckSaveDataPlayers(configured);
  fuzz::check(&returned == &configured);

  if (stored) {
    const SaveData before = *SaveData::Instance;
    SaveData::Instance = std::make_shared<SaveData>();
    fuzz::check(Tallo_SaveLoad::LoadProgress());
    const SaveData& after = *SaveData::Instance;
    fuzz::check(after.RateUs == before.RateUs && after.Level == before.Level && after.Coins == before.Coins &&
                after.Players == before.Players);
  }
  return 0;
}
