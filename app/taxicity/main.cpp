// The game's entry point. The game shell's scenes are not built yet, so for
// now it loads (or creates) the player's progress, reports it, and runs the
// engine headless for a moment so the set-up can be checked end to end.
#include <cstdio>

#include "game/persistence/save_data.h"
#include "game/persistence/tallo_save_load.h"
#include "game/session/game_manager.h"
#include "platform/app/command_line.h"
#include "platform/engine.h"
#include "platform/settings/stored_settings.h"

int main(int argc, char** argv) {
  engine::CommandLine cl(engine::withEngineFlags({
      {"frames", engine::FlagKind::Int, "headless frames to run (default 60)", 0, 1e9},
      {"help", engine::FlagKind::Switch, "show the flags"},
  }));
  if (!cl.parse(argc, argv)) {
    std::fprintf(stderr, "taxicity: %s\n%s", cl.error().c_str(), cl.usage().c_str());
    return 2;
  }
  if (cl.has("help")) {
    std::printf("usage: taxicity [flags]\n%s", cl.usage().c_str());
    return 0;
  }
  const auto seed = engine::applyEngineFlags(cl);
  std::printf("taxicity: seed %llu\n", static_cast<unsigned long long>(seed));

  engine::World world;
  bool stored = true;
  if (!GameManager::Instance().Initialized) {
    SaveData::Instance = std::make_shared<SaveData>();
    stored = Tallo_SaveLoad::LoadProgress();
    GameManager::Instance().Initialized = true;
  }
  if (!stored)
    std::fprintf(stderr,
                 "taxicity: your progress could not be stored in %s; nothing won this run will be kept\n",
                 Tallo_SaveLoad::GetSavePath().c_str());
  const SaveData& progress = *SaveData::Instance;
  std::printf("taxicity: progress from %s: level %d unlocked, %d coins\n",
              Tallo_SaveLoad::GetSavePath().c_str(), progress.Level, progress.Coins);

  const int frames = cl.getInt("frames", 60);
  engine::HeadlessRunner runner(world);
  const auto ran = runner.runFrames(frames);
  std::printf("taxicity: ran %lld headless frames (%.2f s of game time)\n", static_cast<long long>(ran),
              engine::Time::time());
  if (!engine::StoredSettings::save()) {
    std::fprintf(stderr, "taxicity: the settings could not be stored in %s\n",
                 engine::StoredSettings::filePath().c_str());
    stored = false;
  }
  return stored ? 0 : 1;
}
