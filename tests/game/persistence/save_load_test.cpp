/*
 * Fixes the text layout of the save file, the SHA-256 digest stored in it, and what loading and
 * saving do when the file is edited, unreadable or cut off. The digest is taken over the record's
 * text with an empty hashOfSaveData and then written into that field, so expected files are made
 * by signedText from two constant texts. Tests that limit descriptors or file size do so in a
 * forked child, which keeps the limits out of the test process, and report back through the exit
 * status. Log messages tell a reset from a failed read or a failed save.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "game/persistence/save_json.h"
#include "platform/support/temp_folder.h"
#include "save_folder.h"

namespace {

using engine::LogLevel;

// Digests below were computed outside the game (sha256sum) over these texts.
const std::string kDefaultText =
    "{\n"
    "    \"RateUs\": 0,\n"
    "    \"Level\": 1,\n"
    "    \"Coins\": 0,\n"
    "    \"Players\": [],\n"
    "    \"hashOfSaveData\": \"\"\n"
    "}";
// Covers the exact bytes above, with no newline after the closing brace. A change to the layout or
// to a default value needs a new digest here.
const std::string kDefaultDigest = "4aa7f593dcef73b046f144e9ead3327d730f03c20bd34575bc09dbcc0bd23834";

// RateUs 1, Level 3, Coins 250, Cab unlocked, Van locked.
const std::string kProgressText =
    "{\n"
    "    \"RateUs\": 1,\n"
    "    \"Level\": 3,\n"
    "    \"Coins\": 250,\n"
    "    \"Players\": [\n"
    "        {\n"
    "            \"Name\": \"Cab\",\n"
    "            \"Lock\": false\n"
    "        },\n"
    "        {\n"
    "            \"Name\": \"Van\",\n"
    "            \"Lock\": true\n"
    "        }\n"
    "    ],\n"
    "    \"hashOfSaveData\": \"\"\n"
    "}";
const std::string kProgressDigest = "30a83a30ea62d36067be22df29028ddc772ee9c598777fc342dfc5c087e3a49d";

// Fills the empty digest field of a copy of the text. If the field is missing, find returns npos
// and replace throws.
std::string signedText(std::string text, const std::string& digest) {
  const std::string empty = "\"hashOfSaveData\": \"\"";
  return text.replace(text.find(empty), empty.size(), "\"hashOfSaveData\": \"" + digest + "\"");
}

// Changes the first match only, so "250" hits Coins, which comes before the digest. A `from` that
// does not occur makes replace throw, so a case cannot run on unedited text unnoticed.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

// Holds the same values as kProgressText, with the digest left empty. The two must be changed
// together.
SaveData progressRecord() {
  SaveData r;
  r.RateUs = 1;
  r.Level = 3;
  r.Coins = 250;
  r.Players = {{"Cab", false}, {"Van", true}};
  return r;
}

// The digest is not compared, because saving fills it in the record in memory as well.
void expectDefaults(const SaveData& r) {
  EXPECT_EQ(r.RateUs, 0);
  EXPECT_EQ(r.Level, 1);
  EXPECT_EQ(r.Coins, 0);
  EXPECT_TRUE(r.Players.empty());
}

// The empty text and "abc" are standard SHA-256 examples. If they pass while a record text fails,
// the text is at fault and not the hash.
TEST(SaveDigest, KnownValues) {
  struct Case {
    std::string text, digest;
  };
  for (const Case& c : {Case{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                        Case{"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                        Case{kDefaultText, kDefaultDigest}, Case{kProgressText, kProgressDigest}})
    EXPECT_EQ(Tallo_SaveLoad::HashGenerator(c.text), c.digest);
}

// The digest covers this text, so its layout must never drift.
TEST(SaveDigest, RecordTextLayoutIsFixed) {
  EXPECT_EQ(serializeSaveData(SaveData{}), kDefaultText);
  SaveData progress = progressRecord();
  EXPECT_EQ(serializeSaveData(progress), kProgressText);
  // A digest already in the record is written out as it stands; serializing does not compute one.
  // SaveProgress must therefore hash the text with the field empty.
  progress.hashOfSaveData = kProgressDigest;
  EXPECT_EQ(serializeSaveData(progress), signedText(kProgressText, kProgressDigest));
}

// With no file present, loading writes the defaults to disk at once, digest included, and does not
// treat the missing file as a modified one.
TEST_F(SaveFolder, FirstStartCreatesTheDefaultFile) {
  Tallo_SaveLoad::LoadProgress();
  EXPECT_EQ(readSave(), signedText(kDefaultText, kDefaultDigest));
  expectDefaults(*SaveData::Instance);
  EXPECT_EQ(log->countText("New Game Creation Successful --> " + savePath()), 1u);
  EXPECT_EQ(log->count(LogLevel::Warning), 0u);
}

TEST_F(SaveFolder, SaveThenLoadKeepsProgress) {
  *SaveData::Instance = progressRecord();
  ASSERT_TRUE(Tallo_SaveLoad::SaveProgress());
  EXPECT_EQ(readSave(), signedText(kProgressText, kProgressDigest));
  EXPECT_EQ(SaveData::Instance->hashOfSaveData, kProgressDigest);

  // A fresh record in the slot, so the 250 coins below can come only from the file.
  SaveData::Instance = std::make_shared<SaveData>();
  Tallo_SaveLoad::LoadProgress();
  EXPECT_EQ(SaveData::Instance->Coins, 250);
  EXPECT_EQ(SaveData::Instance->Players, progressRecord().Players);
  EXPECT_EQ(log->count(LogLevel::Warning), 0u);
}

// Files whose values match their digest load, however they are laid out.
TEST_F(SaveFolder, MatchingDigestLoadsWhateverTheLayout) {
  // Other member order, CRLF line ends and an unknown member, yet the same digest. Loading must
  // therefore hash the values it has read, not the bytes of the file.
  const std::string reindented =
      "{\"Coins\":250,\r\n  \"Level\" : 3, \"RateUs\": 1, \"Unknown\": [1, 2],\r\n  \"Players\": [ "
      "{\"Lock\": false, "
      "\"Name\": \"Cab\"}, {\"Name\": \"Van\", \"Lock\": true} ],\r\n  \"hashOfSaveData\": \"" +
      kProgressDigest + "\"}\r\n";
  // Members missing from the file keep their default values.
  const std::string partial =
      "{\"Level\": 3, \"Coins\": 250, \"RateUs\": 1, \"Players\": [{\"Name\": \"Cab\", "
      "\"Lock\": false}, {\"Name\": \"Van\"}], \"hashOfSaveData\": \"" +
      kProgressDigest + "\"}";
  // In the partial text Van has no Lock but is still expected to be locked. The digest matches
  // because the default for a missing Lock is true.
  for (const std::string& text : {signedText(kProgressText, kProgressDigest), reindented, partial}) {
    SCOPED_TRACE(text);
    writeSave(text);
    SaveData::Instance = std::make_shared<SaveData>();
    Tallo_SaveLoad::LoadProgress();
    const SaveData& r = *SaveData::Instance;
    EXPECT_EQ(r.RateUs, 1);
    EXPECT_EQ(r.Level, 3);
    EXPECT_EQ(r.Coins, 250);
    EXPECT_EQ(r.Players, progressRecord().Players);
    EXPECT_EQ(readSave(), text);  // not rewritten
  }
  EXPECT_EQ(log->count(LogLevel::Warning), 0u);
  EXPECT_EQ(log->countText("Game Load Successful --> " + savePath()), 3u);
}

// Edited, foreign, corrupt and unreadable files all reset to the defaults.
TEST_F(SaveFolder, EditedOrCorruptFileResetsProgress) {
  const std::string progress = signedText(kProgressText, kProgressDigest);
  const std::string defaults = signedText(kDefaultText, kDefaultDigest);
  struct Case {
    const char* what;
    std::string text;
  };
  // Several rows would match their digest if the loader converted values instead of refusing them.
  // 4294967546 is 2^32 + 250 and would wrap to 250 in 32 bits, 250.5 would be cut to 250, a Lock
  // of 1 would read as true, and an object for Players could pass as an empty list. The row in
  // capitals shows that digests are compared with case.
  const Case cases[] = {
      {"coins edited", replaced(progress, "250", "99999")},
      {"vehicle unlocked by hand", replaced(progress, "\"Lock\": true", "\"Lock\": false")},
      {"digest in capitals", replaced(progress, kProgressDigest,
                                      "30A83A30EA62D36067BE22DF29028DDC772EE9C598777FC342DFC5C087E3A49D")},
      {"digest removed, default values",
       replaced(defaults, ",\n    \"hashOfSaveData\": \"" + kDefaultDigest + "\"", "")},
      {"digest null", replaced(defaults, "\"" + kDefaultDigest + "\"", "null")},
      {"not JSON", "level=99"},
      {"empty file", ""},
      {"truncated", progress.substr(0, progress.size() / 2)},
      {"array at the top", "[" + progress + "]"},
      {"coins as text", replaced(progress, "250", "\"250\"")},
      {"coins beyond 32 bits", replaced(progress, "250", "4294967546")},
      {"coins as a fraction", replaced(progress, "250", "250.5")},
      {"lock as a number", replaced(progress, "\"Lock\": true", "\"Lock\": 1")},
      {"players as an object", replaced(defaults, "\"Players\": []", "\"Players\": {}")},
      {"invalid UTF-8", replaced(progress, "Cab", "C\xff")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeSave(c.text);
    SaveData::Instance = std::make_shared<SaveData>();
    // A digest left in memory by an earlier save must not vouch for the file.
    SaveData::Instance->hashOfSaveData = kDefaultDigest;
    // A capture for each case, so that the counts below start from zero every time.
    engine::ScopedCapture caseLog;
    Tallo_SaveLoad::LoadProgress();
    expectDefaults(*SaveData::Instance);
    // The file is replaced by signed defaults, so the next start finds one that matches its
    // digest.
    EXPECT_EQ(readSave(), defaults);
    EXPECT_EQ(caseLog->countText("Save file modification detected, Resetting your progress !"), 1u);
    // A reset still ends in the message for a successful load, so that message alone does not show
    // that progress was kept.
    EXPECT_EQ(caseLog->countText("Game Load Successful --> " + savePath()), 1u);
  }
}

// A read that fails is not a modified file: the save stays as it is, this run
// starts from the defaults and stores nothing over it.
TEST_F(SaveFolder, FailedReadKeepsTheSaveAndStoresNothingThisRun) {
  std::filesystem::create_directory(savePath());  // exists, but no file can be read from it
  EXPECT_FALSE(Tallo_SaveLoad::LoadProgress());
  expectDefaults(*SaveData::Instance);
  // The directory must still be there: a failed read neither removes nor replaces what is at the
  // path.
  EXPECT_TRUE(std::filesystem::is_directory(savePath()));
  EXPECT_EQ(log->countText("Save file modification detected, Resetting your progress !"), 0u);
  EXPECT_TRUE(log->contains("could not be read"));
}

TEST_F(SaveFolder, TooManyOpenFilesDoesNotCostTheSave) {
#if defined(__SANITIZE_ADDRESS__)
  // Their runtime needs descriptors of its own: with none left it reports faults that are not there.
  GTEST_SKIP() << "a process without a free descriptor cannot run under the sanitizers";
#endif
  const std::string progress = signedText(kProgressText, kProgressDigest);
  writeSave(progress);
  // The descriptor limit and the failed load stay inside the child. It leaves through _exit, which
  // skips TearDown; otherwise the folder would be deleted while the parent still needs it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Every descriptor in use, as in a process that leaks them.
    const rlimit few{32, 32};
    ::setrlimit(RLIMIT_NOFILE, &few);
    std::vector<int> held;
    // Opens until the call fails, which uses up the descriptors below the limit of 32.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) held.push_back(fd);
    engine::ScopedCapture childLog;
    // One bit for each failed check, since GoogleTest failures in the child would not reach the
    // parent. A status of 5, for example, is 1 + 4: the load claimed success and the read error
    // was not logged.
    int faults = 0;
    if (Tallo_SaveLoad::LoadProgress()) faults |= 1;
    if (SaveData::Instance->Coins != 0) faults |= 2;
    if (!childLog->contains("could not be read")) faults |= 4;
    if (childLog->contains("Resetting your progress")) faults |= 8;
    for (int fd : held) ::close(fd);
    // Descriptors are back, but this run's defaults must not replace the stored progress.
    SaveData::Instance->Coins = 5;
    if (Tallo_SaveLoad::SaveProgress()) faults |= 16;
    ::_exit(faults);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readSave(), progress);
  // The parent has its own memory and never saw the failed read, so this load behaves like a new
  // start.
  Tallo_SaveLoad::LoadProgress();
  EXPECT_EQ(SaveData::Instance->Coins, 250) << "the next start has the progress back";
}

TEST_F(SaveFolder, UnwritableFolderIsReportedToTheCaller) {
  struct Case {
    const char* what;
    std::string before;  // empty: no save yet
  };
  // Loading has to write in both rows, first to create the default file and then to replace one
  // that is not JSON. The empty text stands for no file at all.
  for (const Case& c : {Case{"new game", ""}, Case{"reset", "level=99"}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(savePath());
    if (!c.before.empty()) writeSave(c.before);
    engine::ScopedCapture caseLog;
    // Starts as true, so the false expected below must come from LoadProgress.
    bool loaded = true;
    {
      // The block ends before the next round, which has to remove and write files in this folder
      // again.
      testing_support::ReadOnlyFolder readOnly(dir);
      if (!readOnly.active()) GTEST_SKIP() << "this system cannot make a folder read-only";
      loaded = Tallo_SaveLoad::LoadProgress();
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(caseLog->count(LogLevel::Error), 2u) << "the failed save, and what it means";
    EXPECT_TRUE(caseLog->contains("Save failed"));
    EXPECT_TRUE(caseLog->contains("progress could not be stored"));
    EXPECT_EQ(caseLog->contains("previous save kept"), !c.before.empty())
        << "only a file that is still there was kept";
    if (!c.before.empty()) {
      EXPECT_EQ(readSave(), c.before);
    }
  }
}

TEST_F(SaveFolder, SaveWithEmptySlotKeepsTheFile) {
  const std::string progress = signedText(kProgressText, kProgressDigest);
  writeSave(progress);
  // With nothing to save, the call must fail with one error and leave the file alone, not write an
  // empty record over it.
  SaveData::Instance.reset();
  EXPECT_FALSE(Tallo_SaveLoad::SaveProgress());
  EXPECT_EQ(readSave(), progress);
  EXPECT_EQ(log->count(LogLevel::Error), 1u);
}

// A save that dies or runs out of space halfway through writing leaves the
// previous progress intact. The file-size limit stops the write after 64
// bytes; by default the process is killed there, as in a crash.
TEST_F(SaveFolder, InterruptedSaveKeepsPreviousProgress) {
  const std::string progress = signedText(kProgressText, kProgressDigest);
  for (const bool crash : {true, false}) {
    SCOPED_TRACE(crash ? "crash" : "disk full");
    writeSave(progress);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // No core file is wanted from the process that is about to be killed.
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      // SIGXFSZ kills the process by default. When it is ignored, a write past the limit fails
      // with an error instead, much as on a full disk.
      if (!crash) ::signal(SIGXFSZ, SIG_IGN);
      const rlimit small{64, 64};
      ::setrlimit(RLIMIT_FSIZE, &small);
      // Twenty vehicles make the text far longer than 64 bytes, so the limit is hit in the middle
      // of writing. Level 7 would show up in the parent's check if any of it were loaded.
      SaveData::Instance->Level = 7;
      SaveData::Instance->Players.assign(20, PlayerStats{"Limousine", false});
      engine::ScopedCapture childLog;
      // The child exits with 0 only if the save returned false and logged exactly one error. In
      // the crash round it never gets that far.
      const bool saved = Tallo_SaveLoad::SaveProgress();
      ::_exit(!saved && childLog->count(LogLevel::Error) == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (crash) {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save must report failure";
    }
    // Written straight over the old save, the text would be cut at 64 bytes here. The old file may
    // be replaced only once the new text is complete.
    EXPECT_EQ(readSave(), progress);

    // Whatever the broken save left in the folder must not disturb the next load, which finds
    // Level 3 and gives no warning.
    SaveData::Instance = std::make_shared<SaveData>();
    Tallo_SaveLoad::LoadProgress();
    EXPECT_EQ(SaveData::Instance->Level, 3);
    EXPECT_EQ(log->count(LogLevel::Warning), 0u);
  }
}

TEST_F(SaveFolder, DeleteProgressRemovesTheFile) {
  // The text has an empty digest, which does not matter here: the file is deleted before anything
  // loads it.
  writeSave(kDefaultText);
  Tallo_SaveLoad::DeleteProgress();
  EXPECT_FALSE(std::filesystem::exists(savePath()));
  Tallo_SaveLoad::DeleteProgress();  // nothing to delete
  Tallo_SaveLoad::LoadProgress();
  // The new-game message shows that loading found no file, as opposed to finding one and resetting
  // it.
  EXPECT_EQ(log->countText("New Game Creation Successful --> " + savePath()), 1u);
}

}  // namespace
