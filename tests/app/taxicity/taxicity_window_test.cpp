// The game in a window as a player walks it, from a fresh data and config
// folder: timed keys on the focused buttons, with a state dump and a
// screenshot of every screen. Frames are a fixed 1/60 s, so the times below
// are the game's own; under llvmpipe a frame takes tens of milliseconds of
// wall time, which is why the walk is split in two runs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/support/temp_folder.h"
#include "support/program_run.h"
#include "support/virtual_display.h"

namespace fs = std::filesystem;

// A level played in a window takes minutes of wall time, far more under the
// address sanitizer.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_A_PLAYED_LEVEL_UNDER_THE_SANITIZERS() \
  GTEST_SKIP() << "a played level in a window is too slow under the sanitizers"
#else
#define SKIP_A_PLAYED_LEVEL_UNDER_THE_SANITIZERS() (void)0
#endif

using nlohmann::json;
using test_support::shellQuote;

namespace {

// One look at the game: a state dump and a screenshot at `seconds`.
struct Look {
  double seconds;
  const char* name;
};

struct Walk {
  std::vector<Look> looks;
  std::vector<std::string> steps;  // other script lines: keys, presses, quit
};

struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

Outcome runTaxicity(const testing_support::TempFolder& tmp, const test_support::VirtualDisplay& display,
                    const Walk& walk, const std::string& size, const std::string& args) {
  std::ostringstream script;
  for (const Look& l : walk.looks) {
    script << l.seconds << " state " << (tmp / l.name).string() << ".json\n";
    script << l.seconds << " screenshot " << (tmp / l.name).string() << ".png\n";
  }
  for (const std::string& s : walk.steps) script << s << '\n';
  testing_support::writeText(tmp / "walk.txt", script.str());

  const fs::path tool =
      fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "taxicity" / "taxicity";
  const std::string cmd = "env " + display.environment() + " ASAN_OPTIONS=detect_leaks=0 " +
                          shellQuote(tool.string()) + " --data-dir " + shellQuote((tmp / "data").string()) +
                          " --config-dir " + shellQuote((tmp / "config").string()) +
                          " --windowed --screensize " + size + " --seed 7 --script " +
                          shellQuote((tmp / "walk.txt").string()) + " " + args + " >" +
                          shellQuote((tmp / "out").string()) + " 2>" + shellQuote((tmp / "err").string());
  const int status = std::system(cmd.c_str());
  Outcome r;
  if (status != -1 && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  r.out = test_support::readText(tmp / "out");
  r.err = test_support::readText(tmp / "err");
  return r;
}

json readState(const fs::path& p) {
  const json j = json::parse(test_support::readText(p), nullptr, false);
  EXPECT_TRUE(j.is_object()) << "no state in " << p;
  return j.is_object() ? j : json::object();
}

// The run's --json line, the last one it printed.
json summaryOf(const Outcome& r) {
  const auto line = r.out.rfind('{');
  EXPECT_NE(line, std::string::npos) << r.out;
  const json j = line == std::string::npos ? json() : json::parse(r.out.substr(line), nullptr, false);
  return j.is_object() ? j : json::object();
}

bool hasPanel(const json& state, const std::string& panel) {
  const json& panels = state.value("panels", json::array());
  return std::find(panels.begin(), panels.end(), panel) != panels.end();
}

unsigned rgb(const unsigned char* p) { return unsigned{p[0]} << 16 | unsigned{p[1]} << 8 | p[2]; }

// A real picture of the whole window: the right size and far from one flat colour.
void expectPicture(const fs::path& png, int width = 1280, int height = 720) {
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(png.string().c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr) << png << " is not a PNG";
  EXPECT_EQ(w, width) << png;
  EXPECT_EQ(h, height) << png;
  std::set<unsigned> colours;
  std::size_t same = 0, samples = 0;
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  for (std::size_t i = 0; i < count; i += 7) {
    const unsigned c = rgb(px + 3 * i);
    colours.insert(c);
    ++samples;
    same += c == rgb(px);
  }
  stbi_image_free(px);
  EXPECT_GE(colours.size(), 16u) << png << ": too few colours";
  EXPECT_LT(same * 100, samples * 99) << png << ": nearly all one colour";
}

#define NEED_DISPLAY(display) \
  if (!(display).running()) GTEST_SKIP() << "no X server: " << (display).problem()

}  // namespace

// Consent, splash, main menu, vehicle, loading, level selection and into level 1,
// every press an Enter on the button the screen focused.
TEST(TaxicityWindow, AFirstPlayerWalksTheMenusIntoLevelOneByKeyboard) {
  test_support::VirtualDisplay display("1280x720");
  NEED_DISPLAY(display);
  testing_support::TempFolder tmp;
  // The main menu is looked at once the advert splash over it has gone.
  const Walk walk{{{1.0, "consent"},
                   {2.5, "splash"},
                   {8.0, "main_menu"},
                   {10.0, "vehicle"},
                   {11.0, "loading"},
                   {13.4, "loading_late"},
                   {14.5, "level_mode"},
                   {16.0, "levels"},
                   {23.0, "level_start"}},
                  {"1.5 key Return", "8.5 key Return", "10.5 key Return", "15.0 key Return",
                   "16.5 key Return", "23.5 quit"}};
  const Outcome r = runTaxicity(tmp, display, walk, "1280x720", "--autoplay");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  struct Expect {
    const char* look;
    const char* scene;
    const char* panel;    // open then; nullptr: none asked
    const char* focused;  // nullptr: not asked
  };
  for (const Expect& e : {Expect{"consent", "Consent", "ConsentPanel", "Yes"},
                          Expect{"splash", "SplashScreen", "Loading", nullptr},
                          Expect{"main_menu", "MainMenu", "Menu", "PlayBtn"},
                          Expect{"vehicle", "PlayerSelection", "Actions", "PlayBtn"},
                          Expect{"loading", "PlayerSelection", "LoadingScreen", nullptr},
                          Expect{"loading_late", "PlayerSelection", "LoadingScreen", nullptr},
                          Expect{"level_mode", "LevelSelection", "ModePanel", "CareerBtn"},
                          Expect{"levels", "LevelSelection", "LevelsPanel", "1"},
                          Expect{"level_start", "GamePlay", "InstructionBar", nullptr}}) {
    SCOPED_TRACE(e.look);
    const json s = readState(tmp / (std::string(e.look) + ".json"));
    EXPECT_EQ(s.value("scene", ""), e.scene) << s.dump();
    if (e.panel) {
      EXPECT_TRUE(hasPanel(s, e.panel)) << s.dump();
    }
    if (e.focused) {
      EXPECT_EQ(s.value("focused", json()), e.focused) << s.dump();
    }
    expectPicture(tmp / (std::string(e.look) + ".png"));
  }
  const json start = readState(tmp / "level_start.json");
  EXPECT_EQ(start.value("current_level", 0), 1) << start.dump();
  EXPECT_EQ(start.value("free_mode", true), false) << start.dump();
  EXPECT_EQ(start.value("level_ended", true), false) << start.dump();
  EXPECT_FALSE(hasPanel(start, "LoadingPanel")) << start.dump();
  EXPECT_FALSE(hasPanel(readState(tmp / "main_menu.json"), "Splash"));
  EXPECT_FALSE(hasPanel(readState(tmp / "levels.json"), "ModePanel"));
}

// Playing the level takes 75 seconds of city with its crowd: minutes of wall
// time in a window, far more under the sanitizers. A smaller window than the
// menus' keeps it within the test's time.
TEST(TaxicityWindow, LevelOneAutoplayedShowsTheBillTheResultAndReturnsToTheMainMenu) {
  SKIP_A_PLAYED_LEVEL_UNDER_THE_SANITIZERS();
  test_support::VirtualDisplay display("1280x720");
  NEED_DISPLAY(display);
  testing_support::TempFolder tmp;
  // The script's clock stands while it awaits a panel, so the looks keep step
  // with the drive however long the crowd holds the car up.
  const Walk walk{{{30.0, "driving"}, {31.0, "bill"}, {33.0, "result"}, {38.0, "back_in_menu"}},
                  {"30.1 await BillCaluclationPanel", "31.1 await LevelComplete",
                   "33.5 press Tallo_GameController.MainMenu", "38.5 quit"}};
  const Outcome r = runTaxicity(tmp, display, walk, "640x360", "--level 1 --autoplay");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  const json driving = readState(tmp / "driving.json");
  EXPECT_EQ(driving.value("scene", ""), "GamePlay") << driving.dump();
  EXPECT_EQ(driving.value("level_ended", true), false) << driving.dump();
  EXPECT_EQ(driving.value("coins", -1), 0) << driving.dump();

  const json bill = readState(tmp / "bill.json");
  EXPECT_TRUE(hasPanel(bill, "BillCaluclationPanel")) << bill.dump();
  EXPECT_EQ(bill.value("objectives_left", -1), 0) << bill.dump();

  const json result = readState(tmp / "result.json");
  EXPECT_TRUE(hasPanel(result, "LevelComplete")) << result.dump();
  EXPECT_FALSE(hasPanel(result, "BillCaluclationPanel")) << result.dump();
  EXPECT_EQ(result.value("level_ended", false), true) << result.dump();
  EXPECT_EQ(result.value("lost", true), false) << result.dump();

  const json menu = readState(tmp / "back_in_menu.json");
  EXPECT_EQ(menu.value("scene", ""), "MainMenu") << menu.dump();
  // The first level played asks for a rating once, and the prompt takes the focus.
  EXPECT_TRUE(hasPanel(menu, "Prompt")) << menu.dump();
  EXPECT_EQ(menu.value("focused", json()), "Star1") << menu.dump();
  EXPECT_EQ(menu.value("level_unlocked", 0), 2) << menu.dump();
  EXPECT_GT(menu.value("coins", 0), 0) << menu.dump();
  EXPECT_EQ(menu.value("time_scale", 0.0), 1.0) << "the menu must not stay frozen: " << menu.dump();

  for (const char* look : {"driving", "bill", "result", "back_in_menu"}) {
    SCOPED_TRACE(look);
    expectPicture(tmp / (std::string(look) + ".png"), 640, 360);
  }
}

namespace {

// The lines of a shipped keyboard script (comments and blank lines left out).
std::vector<std::string> keyboardScript(const char* name) {
  std::vector<std::string> lines;
  std::istringstream in(test_support::readText(fs::path(TAXI_CONTENT_DIR) / "scripts" / name));
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(" \t") != std::string::npos && line[line.find_first_not_of(" \t")] != '#')
      lines.push_back(line);
  EXPECT_FALSE(lines.empty()) << "no script content/scripts/" << name;
  return lines;
}

}  // namespace

// A player's keys alone, no self-driving: the tutorial's steps, the pick-up
// with its five seconds held still, the drop-off and the bill's OK. The run
// fails when a change to the cars, the level or the camera's input makes the
// level unwinnable by the same hands.
TEST(TaxicityWindow, LevelOneIsWonByAKeyboardScript) {
  SKIP_A_PLAYED_LEVEL_UNDER_THE_SANITIZERS();
  test_support::VirtualDisplay display("1280x720");
  NEED_DISPLAY(display);
  testing_support::TempFolder tmp;
  const Walk walk{{{47.0, "picked_up"}, {82.0, "bill"}}, keyboardScript("level1_keyboard.txt")};
  const Outcome r = runTaxicity(tmp, display, walk, "640x360", "--level 1 --json");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  const json picked = readState(tmp / "picked_up.json");
  EXPECT_EQ(picked.value("objectives_left", -1), 1) << picked.dump();
  const json bill = readState(tmp / "bill.json");
  EXPECT_TRUE(hasPanel(bill, "BillCaluclationPanel")) << bill.dump();
  EXPECT_GT(bill.value("trip_metres", 0.0), 300.0) << "the bill of an untimed level shows what was driven";

  const json summary = summaryOf(r);
  EXPECT_EQ(summary.value("result", ""), "won") << summary.dump();
  EXPECT_EQ(summary.value("objectives_done", 0), 3) << summary.dump();
  EXPECT_EQ(summary.value("level_unlocked", 0), 2) << summary.dump();
  EXPECT_EQ(summary.value("coins_after", 0), 150) << summary.dump();
  EXPECT_EQ(summary.value("log_errors", -1), 0) << r.err;
  for (const char* look : {"picked_up", "bill"}) {
    SCOPED_TRACE(look);
    expectPicture(tmp / (std::string(look) + ".png"), 640, 360);
  }
}

// Level 2 by keys alone: round the barrier in the other lane, into the
// pick-up bay and held still, left at the junction and into the drop-off bay.
// People walk round the car while it stands: it must not be shoved or
// turned, or the bay's markers leave the bay and the level is lost.
TEST(TaxicityWindow, LevelTwoIsWonByAKeyboardScriptWithTheCarStandingItsGround) {
  SKIP_A_PLAYED_LEVEL_UNDER_THE_SANITIZERS();
  test_support::VirtualDisplay display("1280x720");
  NEED_DISPLAY(display);
  testing_support::TempFolder tmp;
  const Walk walk{{{35.0, "parked"}, {38.5, "holding"}, {40.5, "picked_up"}, {82.0, "bill"}},
                  keyboardScript("level2_keyboard.txt")};
  const Outcome r = runTaxicity(tmp, display, walk, "640x360", "--level 2 --json");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  const json parked = readState(tmp / "parked.json");
  const json holding = readState(tmp / "holding.json");
  const json picked = readState(tmp / "picked_up.json");
  EXPECT_EQ(picked.value("objectives_left", -1), 1) << picked.dump();
  // The five seconds in the bay, before the car is frozen for the passenger.
  const json& from = parked["car"];
  const json& to = holding["car"];
  ASSERT_TRUE(from.is_object() && to.is_object()) << parked.dump() << holding.dump();
  for (int axis : {0, 2})
    EXPECT_NEAR(from["position"][axis].get<double>(), to["position"][axis].get<double>(), 0.05);
  EXPECT_NEAR(from["heading"].get<double>(), to["heading"].get<double>(), 0.5);
  EXPECT_TRUE(hasPanel(readState(tmp / "bill.json"), "BillCaluclationPanel"));

  const json summary = summaryOf(r);
  EXPECT_EQ(summary.value("result", ""), "won") << summary.dump();
  EXPECT_EQ(summary.value("objectives_done", 0), 2) << summary.dump();
  EXPECT_EQ(summary.value("coins_after", 0), 225) << summary.dump();
  EXPECT_EQ(summary.value("log_errors", -1), 0) << r.err;
  for (const char* look : {"parked", "bill"}) {
    SCOPED_TRACE(look);
    expectPicture(tmp / (std::string(look) + ".png"), 640, 360);
  }
}
