// The game's entry point run as a program: where the progress cannot be
// stored it says so plainly and exits with a failure, after the usual lines.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "platform/support/temp_folder.h"
#include "support/program_run.h"

namespace fs = std::filesystem;
using test_support::shellQuote;

namespace {

struct GameRun {
  int exitCode = -1;
  std::string out, err;
};

GameRun taxicity(const testing_support::TempFolder& tmp, const fs::path& dataDir) {
  const fs::path tool =
      fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "taxicity" / "taxicity";
  const std::string cmd = "env ASAN_OPTIONS=detect_leaks=0 " + shellQuote(tool.string()) +
                          " --no-graphics --frames 1 --data-dir " + shellQuote(dataDir.string()) + " --config-dir " +
                          shellQuote((tmp / "config").string()) + " >" + shellQuote((tmp / "out").string()) +
                          " 2>" + shellQuote((tmp / "err").string());
  const int status = std::system(cmd.c_str());
  GameRun r;
  if (status != -1 && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  r.out = test_support::readText(tmp / "out");
  r.err = test_support::readText(tmp / "err");
  return r;
}

}  // namespace

TEST(Taxicity, StoresTheProgressOrSaysPlainlyThatItCannot) {
  testing_support::TempFolder tmp;
  const fs::path data = tmp / "data";
  fs::create_directories(data);
  const GameRun fine = taxicity(tmp, data);
  EXPECT_EQ(fine.exitCode, 0) << fine.err;
  EXPECT_NE(fine.out.find("New Game Creation Successful"), std::string::npos) << fine.out;
  EXPECT_TRUE(fs::exists(data / "SavedGame.json"));

  struct Case {
    const char* what;
    const char* before;  // nullptr: no save yet
    const char* specText;
  };
  for (const Case& c : {Case{"new game", nullptr, "New Game Creation Successful"},
                        Case{"reset save", "edited", "Game Load Successful"}}) {
    SCOPED_TRACE(c.what);
    fs::remove(data / "SavedGame.json");
    if (c.before) testing_support::writeText(data / "SavedGame.json", c.before);
    GameRun r;
    {
      testing_support::ReadOnlyFolder readOnly(data);
      if (!readOnly.active()) GTEST_SKIP() << "this system cannot make a folder read-only";
      r = taxicity(tmp, data);
    }
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.specText), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Save failed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("taxicity: your progress could not be stored"), std::string::npos) << r.err;
  }
}
