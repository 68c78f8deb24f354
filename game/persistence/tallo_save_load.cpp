#include "game/persistence/tallo_save_load.h"

#include <openssl/evp.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "game/persistence/save_json.h"
#include "platform/app/application.h"
#include "platform/files/atomic_file.h"
#include "platform/log/log.h"

namespace {

constexpr const char* kSaveFileName = "SavedGame.json";

std::string digestOfRecord(const SaveData& record) {
  SaveData bare = record;
  bare.hashOfSaveData.reset();
  return Tallo_SaveLoad::HashGenerator(serializeSaveData(bare));
}

// Set when the file could not be read this run: what is in memory is then
// not the player's progress, and writing it would replace theirs.
bool savesHeldBack = false;

}  // namespace

std::string Tallo_SaveLoad::GetSavePath() {
  return (std::filesystem::path(engine::Application::persistentDataPath()) / kSaveFileName).string();
}

std::string Tallo_SaveLoad::HashGenerator(std::string_view saveContent) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // An empty result never equals a stored digest, so a failure resets rather than trusts.
  if (EVP_Digest(saveContent.data(), saveContent.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0x0f];
  }
  return text;
}

SaveData Tallo_SaveLoad::SaveObjectCreator() {
  SaveData copy = SaveData::Instance ? *SaveData::Instance : SaveData{};
  copy.hashOfSaveData.reset();
  return copy;
}

bool Tallo_SaveLoad::SaveProgress() {
  const std::shared_ptr<SaveData> record = SaveData::Instance;
  if (!record) {
    // Writing defaults here would overwrite the stored progress.
    engine::Debug::error("Save skipped: no progress record has been loaded");
    return false;
  }
  const std::string path = GetSavePath();
  if (savesHeldBack) {
    engine::Debug::error("Save skipped: the save file could not be read this run and is kept as it is --> " +
                         path);
    return false;
  }
  record->hashOfSaveData = digestOfRecord(*record);
  std::error_code ec;
  const bool previous = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
  std::string error;
  if (!engine::writeFileAtomically(path, serializeSaveData(*record), &error)) {
    engine::Debug::error(std::string(previous ? "Save failed, previous save kept --> "
                                              : "Save failed, no save file was written --> ") +
                         error);
    return false;
  }
  return true;
}

bool Tallo_SaveLoad::LoadProgress() {
  if (!SaveData::Instance) SaveData::Instance = std::make_shared<SaveData>();
  savesHeldBack = false;
  const std::string path = GetSavePath();
  auto reportUnstored = [&] {
    engine::Debug::error("The progress could not be stored: what is won this run will be lost --> " + path);
  };

  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    engine::Debug::log("New Game Creation Successful --> " + path);
    if (SaveProgress()) return true;
    reportUnstored();
    return false;
  }

  std::string readError;
  const std::optional<std::string> text = engine::readWholeFile(path, &readError);
  if (!text) {
    // Not a modified file: the read itself failed (no descriptor left, an I/O
    // error). The file may well be fine, so it is left alone and nothing is
    // written over it this run.
    SaveData::Instance = std::make_shared<SaveData>();
    savesHeldBack = true;
    engine::Debug::error("The save file could not be read (" + readError +
                         "); starting from the defaults for this run only, the file is kept and nothing "
                         "is saved over it --> " +
                         path);
    return false;
  }
  bool stored = true;
  const bool parsed = overlaySaveData(*text, *SaveData::Instance);
  // Exact comparison: a digest is either the one of these values or it is not.
  if (!parsed || SaveData::Instance->hashOfSaveData != digestOfRecord(*SaveData::Instance)) {
    SaveData::Instance = std::make_shared<SaveData>();
    // No delete first: the atomic write replaces the file only once the new one is safely written.
    stored = SaveProgress();
    engine::Debug::warning("Save file modification detected, Resetting your progress !");
    if (!stored) reportUnstored();
  }
  engine::Debug::log("Game Load Successful --> " + path);
  return stored;
}

void Tallo_SaveLoad::DeleteProgress() {
  std::error_code ec;
  std::filesystem::remove(GetSavePath(), ec);
}
