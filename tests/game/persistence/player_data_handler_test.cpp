/*
 * Checks how the saved vehicle list and the configured one are brought into line when they differ.
 * Each table row puts a list into SaveData::Instance, runs CheckSaveDataPlayers and compares both
 * lists with the expected ones. The slot is then replaced and loaded again, which shows that the
 * result also reached the disk. Two separate tests cover giveUnique and a slot without a record.
 */
#include "game/persistence/player_data_handler.h"

#include <gtest/gtest.h>

#include "game/persistence/save_json.h"
#include "save_folder.h"

namespace {

// The parts of a configured vehicle the reconciliation touches.
struct Vehicle {
  std::string Name;
  bool Locked;
  friend bool operator==(const Vehicle&, const Vehicle&) = default;
};

using Stored = std::vector<PlayerStats>;
using Configured = std::vector<Vehicle>;

// Both lists before and after one reconciliation, since the call may change either of them.
struct Case {
  const char* what;
  Stored storedBefore;
  Configured configured;
  Stored storedAfter;
  Configured configuredAfter;
};
// GoogleTest finds this by argument lookup and prints the description when a row fails, instead of
// the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// SaveFolder already derives from testing::Test, so just the parameter interface is added.
// TestWithParam would bring in a second Test base.
class Reconciliation : public SaveFolder, public ::testing::WithParamInterface<Case> {};

TEST_P(Reconciliation, StoresListSavesAndCopiesMatchingLocks) {
  const Case& c = GetParam();
  SaveData::Instance->Players = c.storedBefore;
  // A copy, because the parameter is const and the call edits the list in place.
  Configured configured = c.configured;

  Configured& returned = PlayerDataHandler::CheckSaveDataPlayers(configured);

  // Compares addresses: the caller gets its own list back, not a copy.
  EXPECT_EQ(&returned, &configured);
  EXPECT_EQ(SaveData::Instance->Players, c.storedAfter);
  EXPECT_EQ(configured, c.configuredAfter);
  // The reconciled list is on disk and verifies.
  SaveData::Instance = std::make_shared<SaveData>();
  // The slot now holds a fresh record, so the list can come only from the file. A file that failed
  // its digest would leave the list empty, which no row expects.
  Tallo_SaveLoad::LoadProgress();
  EXPECT_EQ(SaveData::Instance->Players, c.storedAfter);
  EXPECT_EQ(log->count(engine::LogLevel::Warning), 0u);
}

// A stored lock is copied only where both lists have the same name at the same position. In
// "removed from the middle", B is dropped first, C moves from position 2 to 1, and its stored
// false then replaces the configured true. In "added and replaced at once", position 1 holds B
// against C, so C keeps its own lock. Test names use the row index because GoogleTest does not
// accept spaces or punctuation in them.
INSTANTIATE_TEST_SUITE_P(
    PlayerDataHandler, Reconciliation,
    ::testing::Values(Case{"first visit fills the save from the configuration",
                           {},
                           {{"A", false}, {"B", true}},
                           {{"A", false}, {"B", true}},
                           {{"A", false}, {"B", true}}},
                      Case{"same vehicles: stored locks win",
                           {{"A", false}, {"B", false}},
                           {{"A", false}, {"B", true}},
                           {{"A", false}, {"B", false}},
                           {{"A", false}, {"B", false}}},
                      Case{"new vehicle appended locked",
                           {{"A", false}, {"B", false}},
                           {{"A", true}, {"B", true}, {"C", true}},
                           {{"A", false}, {"B", false}, {"C", true}},
                           {{"A", false}, {"B", false}, {"C", true}}},
                      Case{"vehicle no longer configured removed",
                           {{"A", false}, {"B", false}},
                           {{"A", true}},
                           {{"A", false}},
                           {{"A", false}}},
                      Case{"same length, other order: nothing merged",
                           {{"A", false}, {"B", true}},
                           {{"B", false}, {"A", true}},
                           {{"A", false}, {"B", true}},
                           {{"B", false}, {"A", true}}},
                      // Only additions: the stale B stays and shifts C and D off their positions.
                      Case{"added and replaced at once",
                           {{"A", false}, {"B", false}},
                           {{"A", true}, {"C", false}, {"D", true}},
                           {{"A", false}, {"B", false}, {"C", false}, {"D", true}},
                           {{"A", false}, {"C", false}, {"D", true}}},
                      Case{"removed from the middle",
                           {{"A", false}, {"B", true}, {"C", false}},
                           {{"A", true}, {"C", true}},
                           {{"A", false}, {"C", false}},
                           {{"A", false}, {"C", false}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return "Case" + std::to_string(info.index); });

// Entries are matched by name alone: B counts as known although its locks differ. Swapping the
// arguments gives nothing, as the single name in the small list also occurs in the big one.
TEST_F(SaveFolder, GiveUniqueCopiesUnknownNamesInBigOrder) {
  const Stored small{{"B", true}};
  const Stored big{{"C", false}, {"B", false}, {"A", true}};
  EXPECT_EQ(PlayerDataHandler::giveUnique(small, big), (Stored{{"C", false}, {"A", true}}));
  EXPECT_TRUE(PlayerDataHandler::giveUnique(big, small).empty());
}

TEST_F(SaveFolder, ReconciliationWithoutLoadedProgressWritesNothing) {
  // With no record in the slot, the call must leave the configured locks alone and create neither
  // a record nor a file.
  SaveData::Instance.reset();
  Configured configured{{"A", true}};
  PlayerDataHandler::CheckSaveDataPlayers(configured);
  EXPECT_EQ(configured, (Configured{{"A", true}}));
  EXPECT_FALSE(std::filesystem::exists(savePath()));
  EXPECT_FALSE(SaveData::Instance);
}

}  // namespace
