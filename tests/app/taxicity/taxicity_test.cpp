// The game's entry point run as a program: where the progress cannot be
// stored it says so plainly and exits with a failure, after the usual lines.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include "platform/support/temp_folder.h"
#include "support/program_run.h"

namespace fs = std::filesystem;
using test_support::shellQuote;

namespace {

struct Output {
  int exitCode = -1;
  std::string out, err;
};

Output runTaxicity(const testing_support::TempFolder& tmp, const std::string& args,
                   const std::string& env = "", const fs::path& dataDir = {}) {
  const fs::path tool =
      fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "taxicity" / "taxicity";
  const std::string cmd = "env " + env + " ASAN_OPTIONS=detect_leaks=0 " + shellQuote(tool.string()) +
                          " --data-dir " + shellQuote((dataDir.empty() ? tmp / "data" : dataDir).string()) +
                          " --config-dir " + shellQuote((tmp / "config").string()) + " " + args + " >" +
                          shellQuote((tmp / "out").string()) + " 2>" + shellQuote((tmp / "err").string());
  const int status = std::system(cmd.c_str());
  Output r;
  if (status != -1 && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  r.out = test_support::readText(tmp / "out");
  r.err = test_support::readText(tmp / "err");
  return r;
}

// The headless game for one frame: what a start does with the save.
Output taxicity(const testing_support::TempFolder& tmp, const fs::path& dataDir) {
  return runTaxicity(tmp, "--no-graphics --frames 1", "", dataDir);
}

}  // namespace

TEST(Taxicity, StoresTheProgressOrSaysPlainlyThatItCannot) {
  testing_support::TempFolder tmp;
  const fs::path data = tmp / "data";
  fs::create_directories(data);
  const Output fine = taxicity(tmp, data);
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
    Output r;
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

TEST(Taxicity, WithoutADisplayTheWindowSaysSoInOneLineAndFails) {
  testing_support::TempFolder tmp;
  const Output r = runTaxicity(tmp, "--frames 5", "-u DISPLAY -u WAYLAND_DISPLAY");
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("taxicity: no usable display"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(Taxicity, BadFlagsAreRefusedAndHelpListsThem) {
  testing_support::TempFolder tmp;
  EXPECT_EQ(runTaxicity(tmp, "--level 2 --free-mode --no-graphics").exitCode, 2);
  EXPECT_EQ(runTaxicity(tmp, "--level 0 --no-graphics").exitCode, 2);
  EXPECT_EQ(runTaxicity(tmp, "--no-graphics --screenshot x.png").exitCode, 2);
  const Output help = runTaxicity(tmp, "--help");
  EXPECT_EQ(help.exitCode, 0);
  for (const char* flag : {"--no-graphics", "--level", "--free-mode", "--vehicle", "--autoplay", "--json",
                           "--seconds", "--screenshot", "--script", "--state", "--windowed", "--fullscreen",
                           "--screensize", "--seed", "--data-dir", "--config-dir", "--version"})
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
}
