// Whole-file writes that never leave a half-written file behind.
#include "platform/files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "platform/support/temp_folder.h"

using namespace engine;
using namespace testing_support;

namespace {
// Counts direct entries only, links and folders included, so a leftover temporary shows up as one
// too many.
int entriesIn(const fs::path& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}
}  // namespace

TEST(AtomicFile, WritesReplacesAndCreatesFolders) {
  TempFolder tmp;
  const fs::path target = tmp / "a/b/SavedGame.json";
  ASSERT_TRUE(writeFileAtomically(target.string(), "first"));
  EXPECT_EQ(readWholeFile(target.string()).value_or(""), "first");
  // The length is given because the literal holds a NUL: 6 + 1 + 6 = 13 bytes. Without it the
  // string would end after "second".
  ASSERT_TRUE(writeFileAtomically(target.string(), std::string("second\0binary", 13)));
  EXPECT_EQ(readWholeFile(target.string()).value_or(""), std::string("second\0binary", 13));
  EXPECT_EQ(entriesIn(target.parent_path()), 1) << "no temporary file left";
  ASSERT_TRUE(writeFileAtomically(target.string(), ""));
  // The fallback differs from the expected text, so a failed read cannot pass for an empty file.
  EXPECT_EQ(readWholeFile(target.string()).value_or("x"), "");
}

TEST(AtomicFile, KeepsTheOldFileWhenTheFolderIsNotWritable) {
  TempFolder tmp;
  const fs::path target = tmp / "SavedGame.json";
  ASSERT_TRUE(writeFileAtomically(target.string(), "old"));
  ReadOnlyFolder readOnly(tmp.path());
  // Folder permissions do not hold back every process; one running as root can usually still
  // write.
  if (!readOnly.active()) GTEST_SKIP() << "this system cannot make a folder read-only";
  std::string error;
  EXPECT_FALSE(writeFileAtomically(target.string(), "new", &error));
  EXPECT_NE(error.find("SavedGame.json"), std::string::npos) << error;
  EXPECT_EQ(readWholeFile(target.string()).value_or(""), "old");
  EXPECT_EQ(entriesIn(tmp.path()), 1);
}

TEST(AtomicFile, KeepsTheOldFileWhenTheDiskFillsMidWrite) {
  TempFolder tmp;
  const fs::path target = tmp / "SavedGame.json";
  ASSERT_TRUE(writeFileAtomically(target.string(), "old"));
  // A file size limit makes write() fail part way, like a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again afterwards.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  // Of the 65536 bytes only the first 4096 fit. The result is kept in a variable so that nothing
  // is checked or printed under the limit.
  const bool ok = writeFileAtomically(target.string(), std::string(64 * 1024, 'x'), &error);
  // The limit holds for the whole process, so it is lifted before any check can write output or
  // end the test.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_EQ(readWholeFile(target.string()).value_or(""), "old");
  EXPECT_EQ(entriesIn(tmp.path()), 1) << "the partial temporary is removed";
}

TEST(AtomicFile, StaleTemporaryAndPlantedLinkAreNotWrittenThrough) {
  TempFolder tmp, elsewhere;
  const fs::path target = tmp / "settings.json";
  const fs::path victim = elsewhere / "victim";
  writeText(victim, "untouched");
  // Names an older scheme used (path + ".tmp" + pid): one a link, one stale.
  fs::create_symlink(victim, tmp / ("settings.json.tmp" + std::to_string(::getpid())));
  writeText(tmp / "settings.json.tmp1", "stale");
  ASSERT_TRUE(writeFileAtomically(target.string(), "fresh"));
  EXPECT_EQ(readWholeFile(target.string()).value_or(""), "fresh");
  EXPECT_EQ(readText(victim), "untouched");
}

TEST(AtomicFile, ReadReportsMissingFilesAndFolders) {
  TempFolder tmp;
  std::string error;
  EXPECT_FALSE(readWholeFile((tmp / "none").string(), &error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  // A folder can be opened for reading on POSIX systems and fails only when read, so a successful
  // open does not prove there is a file to return.
  EXPECT_FALSE(readWholeFile(tmp.path().string(), &error));
  EXPECT_NE(error.find("directory"), std::string::npos) << error;
}

// Saves killed between creating and renaming their temporary leave it behind;
// the next successful write of the same file clears them, and only them.
TEST(AtomicFile, SuccessfulWriteRemovesStaleTemporariesOfTheSameFile) {
  TempFolder tmp;
  const fs::path target = tmp / "SavedGame.json";
  // Both names match the pattern that gets cleared: the target's name, ".tmp" and six letters or
  // digits.
  for (const char* stale : {"SavedGame.json.tmpAbC123", "SavedGame.json.tmpzz9XY0"})
    writeText(tmp / stale, "{\"Coins\": 1");
  // The link matches the pattern but points at nothing. The final count shows that the link itself
  // is removed.
  fs::create_symlink(tmp / "elsewhere", tmp / "SavedGame.json.tmpLnK000");
  // Each name misses the pattern in one way: another file's name, one character, seven characters,
  // a hyphen among the six, and a different ending.
  const char* kept[] = {"Other.json.tmpAbC123", "SavedGame.json.tmp1", "SavedGame.json.tmpAbC1234",
                        "SavedGame.json.tmpAb-123", "SavedGame.json.bak"};
  for (const char* name : kept) writeText(tmp / name, "mine");
  // The name matches, but a folder is not a leftover of a save and must stay.
  fs::create_directory(tmp / "SavedGame.json.tmpDiR000");
  ASSERT_TRUE(writeFileAtomically(target.string(), "fresh"));
  EXPECT_EQ(readWholeFile(target.string()).value_or(""), "fresh");
  for (const char* name : kept) EXPECT_TRUE(fs::exists(tmp / name)) << name;
  EXPECT_TRUE(fs::is_directory(tmp / "SavedGame.json.tmpDiR000"));
  // The target, the five kept files and the folder make 7; the two stale files and the link are
  // gone.
  EXPECT_EQ(entriesIn(tmp.path()), 1 + static_cast<int>(std::size(kept)) + 1);
}
