#include <gtest/gtest.h>

#include "game/persistence/save_folder.h"
#include "game/persistence/save_json.h"

namespace {

// A record with stock keeps it through a save and a load, and its members
// are covered by the digest like every other value.
TEST_F(SaveFolder, StockSurvivesASaveAndIsCoveredByTheDigest) {
  SaveData::Instance->Coins = 40;
  SaveData::Instance->Stock = {{"Bullets", 25}, {"Fuel \"Max\"", 2}};
  ASSERT_TRUE(Tallo_SaveLoad::SaveProgress());
  const std::string written = readSave();
  EXPECT_NE(written.find("\"Stock\": {"), std::string::npos);

  SaveData::Instance = std::make_shared<SaveData>();
  Tallo_SaveLoad::LoadProgress();
  EXPECT_EQ(SaveData::Instance->Stock,
            (std::map<std::string, std::int32_t>{{"Bullets", 25}, {"Fuel \"Max\"", 2}}));
  EXPECT_EQ(log->count(engine::LogLevel::Warning), 0u);

  std::string edited = written;
  edited.replace(edited.find("25"), 2, "99");
  writeSave(edited);
  SaveData::Instance = std::make_shared<SaveData>();
  Tallo_SaveLoad::LoadProgress();
  EXPECT_TRUE(SaveData::Instance->Stock.empty());
  EXPECT_EQ(SaveData::Instance->Coins, 0);
  EXPECT_EQ(log->countText("Save file modification detected, Resetting your progress !"), 1u);
}

// Without stock the text is exactly the one written before stock existed,
// so every older save keeps its digest.
TEST(StoreStockText, EmptyStockAddsNothingAndBadStockIsRejected) {
  SaveData record;
  record.Coins = 7;
  EXPECT_EQ(serializeSaveData(record).find("Stock"), std::string::npos);

  for (const char* bad :
       {R"({"Stock": [1]})", R"({"Stock": {"Bullets": "many"}})", R"({"Stock": {"Bullets": 3000000000}})"}) {
    SCOPED_TRACE(bad);
    SaveData r;
    EXPECT_FALSE(overlaySaveData(bad, r));
  }
}

}  // namespace
