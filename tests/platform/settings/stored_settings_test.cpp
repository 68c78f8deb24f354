// Stored settings: the file round trip, kinds, deletion, and damaged or
// unwritable files.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/engine.h"
#include "platform/support/temp_folder.h"

using namespace engine;
using namespace testing_support;

namespace {
// Runs the static StoredSettings store against a config folder made fresh for each test, and
// judges it mostly by what comes back after a save and a reload. Setters and deletions change
// memory only, save() writes the file, and after reload() the file is read again at the first
// access. Because the store outlives each test, SetUp and TearDown both call reload(). The
// damaged-file tests open a log capture before that first access, since the warning is raised
// there and not in reload().
struct Settings : ::testing::Test {
  AppFolders folders;
  fs::path file() const { return folders.config() / "settings.json"; }
  void SetUp() override {
    StoredSettings::setFilePath("");
    StoredSettings::reload();
  }
  // GoogleTest runs this before the fixture's members are destroyed, so the reload happens while
  // the config folder is still in place. Without it, values held in memory could carry over into
  // the next test.
  void TearDown() override { StoredSettings::reload(); }
};
}  // namespace

TEST_F(Settings, RoundTripThroughTheFileKeepsEachKind) {
  EXPECT_EQ(StoredSettings::filePath(), file().string());
  StoredSettings::setInt("PlayerControl", 2);
  // 0.1 has no exact binary form, so the exact comparison after the reload fails if the file keeps
  // too few digits.
  StoredSettings::setFloat("Volume", 0.1f);
  // The two escaped bytes are one letter in UTF-8, so the string also checks that text beyond
  // ASCII survives the JSON file.
  StoredSettings::setString("ConsentShown", "yes \xc3\xa9");
  StoredSettings::setInt("Negative", -7);
  EXPECT_FALSE(fs::exists(file())) << "nothing is written before a save";
  ASSERT_TRUE(StoredSettings::save());
  EXPECT_FALSE(StoredSettings::hasUnsavedChanges());

  StoredSettings::reload();
  EXPECT_EQ(StoredSettings::getInt("PlayerControl"), 2);
  EXPECT_EQ(StoredSettings::getFloat("Volume"), 0.1f) << "floats come back bit for bit";
  EXPECT_EQ(StoredSettings::getString("ConsentShown"), "yes \xc3\xa9");
  EXPECT_EQ(StoredSettings::getInt("Negative"), -7);
  EXPECT_EQ(StoredSettings::getInt("Missing", 42), 42);

  // No temporary files left beside the settings.
  int entries = 0;
  // Each entry that is not the settings file adds 1, so the sum stays 0 only if the save left
  // nothing else in the folder.
  for (const auto& e : fs::directory_iterator(folders.config())) entries += e.path() != file();
  EXPECT_EQ(entries, 0);
}

TEST_F(Settings, KindsAreSeparate) {
  // A getter of another kind returns its default and does not convert: the int 3 is neither 3.0
  // nor "3".
  StoredSettings::setInt("k", 3);
  EXPECT_EQ(StoredSettings::getFloat("k", -1.f), -1.f);
  EXPECT_EQ(StoredSettings::getString("k", "none"), "none");
  StoredSettings::setString("k", "3");
  EXPECT_EQ(StoredSettings::getInt("k", -1), -1) << "a setter of another kind replaces the key";
  StoredSettings::setFloat("f", 2.f);
  // The file keeps a section for each kind, so the kinds must hold after a reload too, even for a
  // string that looks like a number and a float with a whole value.
  ASSERT_TRUE(StoredSettings::save());
  StoredSettings::reload();
  EXPECT_EQ(StoredSettings::getString("k"), "3");
  EXPECT_EQ(StoredSettings::getInt("k", -1), -1);
  EXPECT_EQ(StoredSettings::getInt("f", -1), -1) << "a float of 2.0 stays a float";
  EXPECT_EQ(StoredSettings::getFloat("f"), 2.f);
}

TEST_F(Settings, DeleteKeyAndDeleteAll) {
  StoredSettings::setInt("a", 1);
  StoredSettings::setString("b", "x");
  EXPECT_TRUE(StoredSettings::hasKey("a"));
  StoredSettings::deleteKey("a");
  // Deleting a key that does not exist must neither throw nor disturb the other keys.
  StoredSettings::deleteKey("never there");
  EXPECT_FALSE(StoredSettings::hasKey("a"));
  ASSERT_TRUE(StoredSettings::save());
  StoredSettings::reload();
  EXPECT_FALSE(StoredSettings::hasKey("a"));
  EXPECT_TRUE(StoredSettings::hasKey("b"));
  // Clearing the store needs a save like any other change. That save has to replace the old
  // content, or "b" would come back with the reload.
  StoredSettings::deleteAll();
  EXPECT_FALSE(StoredSettings::hasKey("b"));
  ASSERT_TRUE(StoredSettings::save());
  StoredSettings::reload();
  EXPECT_FALSE(StoredSettings::hasKey("b"));
}

TEST_F(Settings, SaveBeforeAnyReadKeepsWhatIsStored) {
  writeText(file(), R"({"int": {"IsFirsttime": 1}})");
  StoredSettings::reload();
  // Nothing has been read since the reload, so memory holds no values yet. A save that simply
  // wrote out memory would wipe the stored key.
  ASSERT_TRUE(StoredSettings::save());
  StoredSettings::reload();
  EXPECT_EQ(StoredSettings::getInt("IsFirsttime"), 1);
}

TEST_F(Settings, CorruptFileIsReportedOnceTreatedAsEmptyAndKeptUntilASave) {
  struct Case {
    const char* name;
    const char* text;
  };
  // Numbers outside the double range make the JSON reader throw a range error, not a parse error.
  for (const Case& c : {Case{"truncated", R"({"int": {"a": 1)"}, Case{"not an object", "[1, 2]"},
                        Case{"garbage", "\x01\x02 binary"}, Case{"empty", ""},
                        Case{"huge float", R"({"float": {"a": 1e400}})"},
                        Case{"huge negative in another section", R"({"zzz": [-1e999], "int": {"a": 1}})"}}) {
    SCOPED_TRACE(c.name);
    writeText(file(), c.text);
    StoredSettings::reload();
    // The capture starts after reload() and before the first getter, which is where the file is
    // parsed. The accesses that follow must not parse it again, or the count of one warning would
    // not hold.
    ScopedCapture log;
    EXPECT_EQ(StoredSettings::getInt("a", -1), -1);
    EXPECT_FALSE(StoredSettings::hasKey("a"));
    StoredSettings::setInt("b", 5);
    EXPECT_EQ(StoredSettings::getInt("b"), 5);
    EXPECT_EQ(log->count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log->contains(file().string())) << "the message names the file";
    EXPECT_TRUE(log->contains("corrupt"));
    EXPECT_EQ(readText(file()), c.text) << "not overwritten before a save is asked for";

    ASSERT_TRUE(StoredSettings::save());
    // The save moves the damaged bytes aside before the new file takes their place. Each case
    // finds its own text here, so a copy left by the case before is replaced.
    EXPECT_EQ(readText(folders.config() / "settings.json.bad"), c.text) << "kept beside for repair";
    StoredSettings::reload();
    EXPECT_EQ(StoredSettings::getInt("b"), 5);
  }
}

TEST_F(Settings, EntriesOfTheWrongKindAreIgnoredAndReported) {
  // Three entries are dropped: "bad" is text in the int section, 99999999999 is above the int
  // limit of 2147483647, and the second "good" repeats a key already taken as an int. They share
  // one warning that gives the count.
  writeText(file(),
            R"({"int": {"good": 1, "bad": "x", "big": 99999999999}, "string": {"good": "twice", "s": "v"}})");
  ScopedCapture log;
  EXPECT_EQ(StoredSettings::getInt("good"), 1);
  EXPECT_FALSE(StoredSettings::hasKey("bad"));
  EXPECT_FALSE(StoredSettings::hasKey("big"));
  EXPECT_EQ(StoredSettings::getString("s"), "v");
  EXPECT_EQ(log->count(LogLevel::Warning), 1u);
  EXPECT_TRUE(log->contains("3 entries ignored"));
}

TEST_F(Settings, OutOfRangeNumbersAreWrongKinds) {
  // -2147483648 is the lowest 32-bit int and is kept, while 2147483648 is one above the highest.
  // 18446744073709551615 has all 64 bits set, so cutting it to 32 bits would give -1. 1e39 fits a
  // double but not a float, whose limit is about 3.4e38. With the null, that makes four ignored
  // entries.
  writeText(file(), R"({"int": {"ok": -2147483648, "wraps": 18446744073709551615, "above": 2147483648},
                        "float": {"f": 1.5, "inf": 1e39, "null": null, "tiny": 1e-50}})");
  ScopedCapture log;
  EXPECT_EQ(StoredSettings::getInt("ok"), -2147483648);
  EXPECT_FALSE(StoredSettings::hasKey("wraps")) << "must not read back as -1";
  EXPECT_FALSE(StoredSettings::hasKey("above"));
  EXPECT_EQ(StoredSettings::getFloat("f"), 1.5f);
  EXPECT_FALSE(StoredSettings::hasKey("inf")) << "must not read back as infinity";
  EXPECT_FALSE(StoredSettings::hasKey("null")) << "must not read back as NaN";
  EXPECT_EQ(StoredSettings::getFloat("tiny", 1.f), 0.f) << "an underflow is just small";
  EXPECT_EQ(log->count(LogLevel::Warning), 1u);
  EXPECT_TRUE(log->contains("4 entries ignored"));
}

TEST_F(Settings, NonFiniteFloatsAreRefusedWhenSet) {
  StoredSettings::setFloat("v", 0.5f);
  ScopedCapture log;
  for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()})
    StoredSettings::setFloat("v", bad);
  StoredSettings::setFloat("w", std::numeric_limits<float>::infinity());
  // Three refusals for "v" and one for "w". The refused "w" had no earlier value, so it must not
  // come into being either.
  EXPECT_EQ(log->count(LogLevel::Warning), 4u);
  EXPECT_EQ(StoredSettings::getFloat("v"), 0.5f) << "the previous value stays";
  EXPECT_FALSE(StoredSettings::hasKey("w"));
  ASSERT_TRUE(StoredSettings::save());
  StoredSettings::reload();
  EXPECT_EQ(StoredSettings::getFloat("v"), 0.5f);
  // JSON has no form for infinity or NaN, and a writer may put null in their place, so a null here
  // would betray a value that slipped through.
  EXPECT_EQ(readText(file()).find("null"), std::string::npos);
}

TEST_F(Settings, UnreadableFileIsReportedAndTreatedAsEmpty) {
  // A folder at this path cannot be read as a file even by root, who would pass a permission
  // check.
  fs::create_directories(file());  // a folder where the file should be
  ScopedCapture log;
  EXPECT_EQ(StoredSettings::getInt("a", 9), 9);
  EXPECT_FALSE(StoredSettings::hasKey("a"));
  EXPECT_EQ(log->count(LogLevel::Warning), 1u);
  EXPECT_TRUE(log->contains("cannot be read"));
}

TEST_F(Settings, FailedSaveLeavesThePreviousFileAndIsReported) {
  StoredSettings::setInt("level", 1);
  ASSERT_TRUE(StoredSettings::save());
  const std::string before = readText(file());
  StoredSettings::setInt("level", 2);
  {
    // The folder is locked and not the file, because a save writes a temporary and renames it over
    // the old file, which needs write access to the folder. The closing brace unlocks it again,
    // and so does leaving through the skip.
    ReadOnlyFolder readOnly(folders.config());
    if (!readOnly.active()) GTEST_SKIP() << "this system cannot make a folder read-only";
    ScopedCapture log;
    EXPECT_FALSE(StoredSettings::save());
    EXPECT_EQ(log->count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log->contains("could not be saved"));
    EXPECT_EQ(readText(file()), before);
    EXPECT_EQ(StoredSettings::getInt("level"), 2) << "the values in memory are kept";
    EXPECT_TRUE(StoredSettings::hasUnsavedChanges());
  }
  ASSERT_TRUE(StoredSettings::save()) << "a later save succeeds";
  StoredSettings::reload();
  EXPECT_EQ(StoredSettings::getInt("level"), 2);
}

TEST_F(Settings, StaleTemporaryFromACrashedSaveIsIgnored) {
  StoredSettings::setInt("level", 3);
  ASSERT_TRUE(StoredSettings::save());
  // What a save killed between writing and renaming leaves behind.
  writeText(folders.config() / "settings.json.tmpAbC123", R"({"int": {"level": 99}})");
  // One leftover is complete and one is cut short. Neither may be taken for the settings, and
  // neither may get in the way of the next save.
  writeText(folders.config() / "settings.json.tmp4242", "{\"int\": {\"lev");
  StoredSettings::reload();
  EXPECT_EQ(StoredSettings::getInt("level"), 3);
  StoredSettings::setInt("level", 4);
  ASSERT_TRUE(StoredSettings::save());
  StoredSettings::reload();
  EXPECT_EQ(StoredSettings::getInt("level"), 4);
}

TEST_F(Settings, TheFileFollowsTheConfigFolderOrAnExplicitPath) {
  StoredSettings::setInt("where", 1);
  ASSERT_TRUE(StoredSettings::save());
  TempFolder other;
  StoredSettings::setFilePath((other / "custom.json").string());
  // Changing the path is enough to drop the values of the old file; no reload() is needed.
  EXPECT_FALSE(StoredSettings::hasKey("where"));
  StoredSettings::setInt("where", 2);
  ASSERT_TRUE(StoredSettings::save());
  EXPECT_TRUE(fs::exists(other / "custom.json"));
  StoredSettings::setFilePath("");
  // The value is 1 and not 2, so the save to the other path left the file in the config folder
  // alone.
  EXPECT_EQ(StoredSettings::getInt("where"), 1);
}
