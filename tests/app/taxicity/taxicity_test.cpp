// The game's entry point run as a program: where the progress cannot be
// stored it says so plainly and exits with a failure, after the usual lines.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/support/temp_folder.h"
#include "support/program_run.h"
#include "support/sanitizers.h"

namespace fs = std::filesystem;
using test_support::shellQuote;

namespace {

// Runs the built game as a child process and judges it from outside, by its exit code, its
// captured output and the files it leaves behind. Every run goes through runTaxicity; taxicity and
// autoplay add fixed flags to it, and expectWon and expectSaved then check the summary and the
// save. The TempFolder a test passes in is the state its runs share: a second run in the same
// folder starts from the save of the first, while the captured output is overwritten. Tests that
// need a fresh start therefore use a new folder or remove the save first.
struct Output {
  int exitCode = -1;
  std::string out, err;
};

// Blocks until the program ends, then reads back the two files its streams were sent to. The paths
// are quoted here but args and env go to the shell as they are, so a caller must quote any path
// inside them. An empty dataDir means the data folder under tmp.
Output runTaxicity(const testing_support::TempFolder& tmp, const std::string& args,
                   const std::string& env = "", const fs::path& dataDir = {}) {
  // Found relative to the test binary, so the working directory does not matter: from
  // <build>/tests/x the two parent_path calls give <build>, and the game is app/taxicity/taxicity
  // below it.
  const fs::path tool =
      fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "taxicity" / "taxicity";
  // The caller's env text comes straight after the env command because options such as -u must
  // stand before the first NAME=value.
  const std::string cmd = "env " + env + " ASAN_OPTIONS=detect_leaks=0 " + shellQuote(tool.string()) +
                          " --data-dir " + shellQuote((dataDir.empty() ? tmp / "data" : dataDir).string()) +
                          " --config-dir " + shellQuote((tmp / "config").string()) + " " + args + " >" +
                          shellQuote((tmp / "out").string()) + " 2>" + shellQuote((tmp / "err").string());
  const int status = std::system(cmd.c_str());
  Output r;
  // The wait status is not the exit code: an exit with 1 arrives as 256 and has to be unpacked. If
  // no child could be started or the shell did not exit normally, exitCode stays -1, which matches
  // none of the codes the tests expect.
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
  // The second case starts from a file that is not JSON, yet the load line is still expected; only
  // storing the progress may fail.
  for (const Case& c : {Case{"new game", nullptr, "New Game Creation Successful"},
                        Case{"reset save", "edited", "Game Load Successful"}}) {
    SCOPED_TRACE(c.what);
    // The earlier run leaves a save in this folder, and with it the "new game" case would not be
    // new.
    fs::remove(data / "SavedGame.json");
    if (c.before) testing_support::writeText(data / "SavedGame.json", c.before);
    Output r;
    {
      // The inner block ends the read-only state before the next case removes and rewrites the
      // save in the same folder.
      testing_support::ReadOnlyFolder readOnly(data);
      // Permission bits do not stop every user, root for one, and the run would then store its
      // progress and prove nothing.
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
  // One newline in all of stderr means the message stands alone, with no library noise around it.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(Taxicity, BadFlagsAreRefusedAndHelpListsThem) {
  testing_support::TempFolder tmp;
  // Refused flags exit with 2, which keeps them apart from the 1 of a run that started and failed.
  EXPECT_EQ(runTaxicity(tmp, "--level 2 --free-mode --no-graphics").exitCode, 2);
  EXPECT_EQ(runTaxicity(tmp, "--tutorial --free-mode --no-graphics").exitCode, 2);
  EXPECT_EQ(runTaxicity(tmp, "--level 0 --no-graphics").exitCode, 2);
  EXPECT_EQ(runTaxicity(tmp, "--no-graphics --screenshot x.png").exitCode, 2);
  const Output help = runTaxicity(tmp, "--help");
  EXPECT_EQ(help.exitCode, 0);
  for (const char* flag :
       {"--no-graphics", "--level", "--free-mode", "--vehicle", "--autoplay", "--json", "--tutorial",
        "--seconds", "--screenshot", "--script", "--state", "--windowed", "--fullscreen", "--screensize",
        "--seed", "--data-dir", "--config-dir", "--version"})
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
}

namespace {

// One headless level played by the game itself, from a fresh data folder.
nlohmann::json autoplay(const testing_support::TempFolder& tmp, const std::string& args) {
  const Output r = runTaxicity(tmp, "--no-graphics --autoplay --json --seed 7 --seconds 400 " + args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The summary is taken from the last opening brace, so log lines before it do no harm. This
  // holds only while the summary is a flat object: with a nested one the cut would start at the
  // inner brace.
  const auto line = r.out.rfind('{');
  if (line == std::string::npos) {
    ADD_FAILURE() << "no summary line in: " << r.out << r.err;
    return {};
  }
  // With exceptions turned off, bad text gives a discarded value instead of a throw, and the
  // callers' is_object checks catch it.
  return nlohmann::json::parse(r.out.substr(line), nullptr, false);
}

// The ASSERT leaves only this function, so a caller carries on after a failure here.
void expectWon(const nlohmann::json& s, int level) {
  ASSERT_TRUE(s.is_object());
  EXPECT_EQ(s["result"], "won") << s.dump();
  EXPECT_EQ(s["level"], level);
  EXPECT_EQ(s["objectives_done"], s["objectives_total"]) << s.dump();
  EXPECT_GT(s["coins_after"].get<int>(), s["coins_before"].get<int>()) << s.dump();
  EXPECT_EQ(s["log_errors"], 0) << s.dump();
}

// What the save file holds, not just what the run says.
void expectSaved(const fs::path& save, int level, int coins) {
  const std::string text = test_support::readText(save);
  const auto saved = nlohmann::json::parse(text, nullptr, false);
  ASSERT_TRUE(saved.is_object()) << text;
  EXPECT_EQ(saved.value("Level", 0), level) << text;
  EXPECT_EQ(saved.value("Coins", -1), coins) << text;
}

}  // namespace

TEST(Taxicity, TheFirstCarWinsEveryLevelInTurnFromAFreshSave) {
  SKIP_LONG_RUN_UNDER_SANITIZERS();
  testing_support::TempFolder tmp;
  // A fresh save holds no coins; from then on each level must start with what the one before ended
  // with.
  int coins = 0;
  for (int level = 1; level <= 6; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const nlohmann::json s = autoplay(tmp, "--level " + std::to_string(level) + " --vehicle 0");
    expectWon(s, level);
    EXPECT_EQ(s["coins_before"], coins);
    // Winning level 1 unlocks 2, and so on up to 7 after level 6; the save must hold that same
    // number.
    EXPECT_EQ(s["level_unlocked"], level + 1) << s.dump();
    coins = s.value("coins_after", coins);
    expectSaved(tmp / "data" / "SavedGame.json", level + 1, coins);
  }
}

TEST(Taxicity, TheSecondCarWinsLevelThree) {
  testing_support::TempFolder tmp;
  SKIP_LONG_RUN_UNDER_SANITIZERS();
  const nlohmann::json s = autoplay(tmp, "--level 3 --vehicle 1");
  expectWon(s, 3);
  EXPECT_EQ(s["vehicle"], 1);
}

TEST(Taxicity, AFreeDriveRunsTwoMinutesWithoutALossOrAnError) {
  SKIP_LONG_RUN_UNDER_SANITIZERS();
  testing_support::TempFolder tmp;
  const Output r = runTaxicity(tmp, "--no-graphics --autoplay --json --seed 3 --free-mode --seconds 120");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto s = nlohmann::json::parse(r.out.substr(r.out.rfind('{')), nullptr, false);
  ASSERT_TRUE(s.is_object()) << r.out;
  EXPECT_EQ(s["result"], "timeout") << s.dump();
  EXPECT_EQ(s["free_mode"], true);
  EXPECT_EQ(s["log_errors"], 0) << r.err;
  // Allows the simulated clock to stop up to a tenth of a second short of the 120 asked for.
  EXPECT_GE(s["sim_seconds"].get<double>(), 119.9);
}

TEST(Taxicity, TheSameSeedGivesTheSameRun) {
  SKIP_LONG_RUN_UNDER_SANITIZERS();
  // Two folders, so the second run does not start from the progress the first one saved.
  testing_support::TempFolder a, b;
  nlohmann::json first = autoplay(a, "--level 2");
  nlohmann::json second = autoplay(b, "--level 2");
  ASSERT_TRUE(first.is_object() && second.is_object());
  // Real time differs from run to run even when the simulation is identical, so it is left out
  // before the whole summaries are compared as text.
  first.erase("wall_seconds");
  second.erase("wall_seconds");
  EXPECT_EQ(first.dump(), second.dump());
}

// The tutorial scene, last in the build: black while it opens, the car held
// until the screen clears five seconds in, then the player's.
TEST(Taxicity, TheTutorialSceneOpensBlackAndThenHandsOverTheCar) {
  testing_support::TempFolder tmp;
  // One look on either side of the five-second mark: at 3 the black panel is listed and the car is
  // not, at 6 it is the other way round.
  for (const int seconds : {3, 6}) {
    SCOPED_TRACE(seconds);
    const fs::path state = tmp / ("state" + std::to_string(seconds) + ".json");
    const Output r = runTaxicity(tmp, "--no-graphics --tutorial --json --seconds " + std::to_string(seconds) +
                                          " --state " + test_support::shellQuote(state.string()));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto s = nlohmann::json::parse(test_support::readText(state), nullptr, false);
    ASSERT_TRUE(s.is_object()) << r.out;
    EXPECT_EQ(s["scene"], "Tutorial");
    const auto& panels = s["panels"];
    const bool black = std::find(panels.begin(), panels.end(), "BlackImage") != panels.end();
    EXPECT_EQ(black, seconds < 5) << s.dump();
    EXPECT_EQ(s.contains("car"), seconds > 5) << "only an enabled car is listed: " << s.dump();
  }
}
