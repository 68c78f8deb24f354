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
  record->hashOfSaveData = digestOfRecord(*record);
  const std::string path = GetSavePath();
  std::string error;
  if (!engine::writeFileAtomically(path, serializeSaveData(*record), &error)) {
    engine::Debug::error("Save failed, previous save kept --> " + error);
    return false;
  }
  return true;
}

void Tallo_SaveLoad::LoadProgress() {
  if (!SaveData::Instance) SaveData::Instance = std::make_shared<SaveData>();
  const std::string path = GetSavePath();

  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    engine::Debug::log("New Game Creation Successful --> " + path);
    SaveProgress();
    return;
  }

  const std::optional<std::string> text = engine::readWholeFile(path);
  const bool parsed = text && overlaySaveData(*text, *SaveData::Instance);
  // Exact comparison: a digest is either the one of these values or it is not.
  if (!parsed || SaveData::Instance->hashOfSaveData != digestOfRecord(*SaveData::Instance)) {
    SaveData::Instance = std::make_shared<SaveData>();
    DeleteProgress();
    SaveProgress();
    engine::Debug::warning("Save file modification detected, Resetting your progress !");
  }
  engine::Debug::log("Game Load Successful --> " + path);
}

void Tallo_SaveLoad::DeleteProgress() {
  std::error_code ec;
  std::filesystem::remove(GetSavePath(), ec);
}
