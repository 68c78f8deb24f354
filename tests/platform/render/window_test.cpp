// The window front end, run for real: the city viewer renders a tiny city
// under a private virtual display (Xvfb) and its screenshot must show the
// pieces' colours; without a display it must fail cleanly.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/program_run.h"
#include "support/virtual_display.h"

namespace fs = std::filesystem;

namespace {

// Two blocks of red buildings, a green park, a plaza and the quay on blue water.
constexpr const char* kTinyCity = R"({
  "name": "Tiny",
  "bounds": { "min": [-60, -60], "max": [60, 60] },
  "streets": { "x": [0], "z": [-20, 25], "roadWidth": 8, "pavementWidth": 4, "kerbHeight": 0.15,
               "crossingWidth": 4, "laneDash": [3, 4] },
  "harbour": { "edge": 40, "waterLevel": -1.2, "depth": 4, "colliders": 2 },
  "blocks": ["QQ", "PK", "BB"],
  "buildings": { "seed": 3, "lotSize": 20, "gap": 1, "height": [6, 20] },
  "park": { "treeSpacing": 8, "pathWidth": 3 },
  "plaza": { "stallsPerSide": 2, "stallSize": [3, 2.4, 2], "fountainDiameter": 4 },
  "colors": { "ground": "#505050", "road": "#202020", "laneMarking": "#ffffff", "crossing": "#804030",
              "crossingStripe": "#ffffff", "pavement": "#a0a0a0", "plaza": "#d0b080", "park": "#10c010",
              "parkPath": "#c0b090", "quay": "#909090", "tree": "#604020", "treeCrown": "#108010",
              "stall": "#ffff00", "fountain": "#80a0c0", "water": "#0010e0", "buildings": ["#e01010"] }
})";

// What one run of the viewer left behind; output holds standard output and standard error
// together.
struct ViewerRun {
  int exitCode = -1;  // -1 when the process did not exit normally (a crash)
  std::string output;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    dir = fs::temp_directory_path() / ("render_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a viewer can read it.
    std::ofstream(dir / "tiny.json") << kTinyCity;
    // The viewer is found relative to the running test binary: up from its folder to the parent,
    // then down into app/cityview. A change to the build tree's layout has to be followed here.
    viewer = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "cityview" / "cityview";
    // A fatal failure in SetUp makes googletest pass over the test body, so no test tries to run a
    // missing program.
    ASSERT_TRUE(fs::exists(viewer)) << "build the cityview target first: " << viewer;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the viewer on the tiny city; `env` goes before it, after the
  // virtual display when Xvfb is installed.
  ViewerRun view(const std::string& screenshot, const std::string& env = "", const std::string& extra = "",
                 int frames = 3, const std::string& place = "0,5,150,0,50") {
    // Assignments given to env apply from left to right, so a value in `env` overrides the same
    // variable set for the display. Leak detection is off because leaks found by AddressSanitizer
    // would change the exit code, which the tests compare with 0 and 1.
    std::string cmd = "env ASAN_OPTIONS=detect_leaks=0 " + display.environment() + " " + env + " ";
    // Paths are quoted for the shell, but `extra` and `place` go in as they are, so `extra` can
    // carry several options at once. The fixed seed gives repeated runs the same one.
    cmd += test_support::shellQuote(viewer.string()) + " --seed 5 --layout " +
           test_support::shellQuote((dir / "tiny.json").string()) + " --size 480x320 --frames " +
           std::to_string(frames) + " --view " + place + " --no-panels " + extra + " --screenshot " +
           test_support::shellQuote(screenshot);
    const fs::path log = dir / "run.log";
    // The log is truncated by each run, so the output belongs to this run only. Standard error is
    // redirected after standard output and therefore joins it in the log.
    const int status = std::system((cmd + " >" + test_support::shellQuote(log.string()) + " 2>&1").c_str());
    ViewerRun r;
    // system() returns an encoded wait status, not the exit code itself, and -1 when no child
    // could be started. Without the unpacking, an exit code of 1 would read as 256 on Linux.
    if (status != -1 && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    r.output = test_support::readText(log);
    return r;
  }

  // As a member it is constructed before SetUp and lasts for the whole test, so several runs share
  // one display. It is larger than the 480x320 window.
  test_support::VirtualDisplay display{"800x600"};
  fs::path dir;
  fs::path viewer;
};

}  // namespace

TEST_F(WindowTest, ScreenshotShowsTheCitysPiecesInTheirColours) {
  const fs::path png = dir / "shot.png";
  const ViewerRun r = view(png.string());
  // A failed run is skipped only when the virtual display is not running and the viewer itself
  // says it found none. With the display up, the same message counts as a failure.
  if (r.exitCode != 0 && !display.running() && r.output.find("cannot open a display") != std::string::npos)
    GTEST_SKIP() << "no display (" << display.problem() << "): " << r.output;
  ASSERT_EQ(r.exitCode, 0) << r.output;

  int w = 0, h = 0, n = 0;
  // The last argument asks for three channels whatever the file holds, so pixel i starts at byte 3
  // * i and n does not matter to the loop.
  unsigned char* px = stbi_load(png.string().c_str(), &w, &h, &n, 3);
  ASSERT_TRUE(px) << "not a PNG: " << png;
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 320);
  std::map<int, int> buckets;  // 4 bits per channel
  int red = 0, green = 0, water = 0, asphalt = 0;
  const int total = w * h;
  for (int i = 0; i < total; ++i) {
    const int r8 = px[3 * i], g8 = px[3 * i + 1], b8 = px[3 * i + 2];
    // The top four bits of each channel form one key: (200, 30, 20) becomes 12, 1, 1 and so 3072 +
    // 16 + 1 = 3089. Nearly equal shades share a bucket, so light shading does not pass for many
    // colours.
    ++buckets[(r8 >> 4) << 8 | (g8 >> 4) << 4 | (b8 >> 4)];
    // Lit and fogged, the pieces keep their hue: classify by dominant channel.
    red += r8 > g8 + 60 && r8 > b8 + 60;
    // Each comparison adds 0 or 1. The margins keep greys out of the three hue counts, since their
    // channels are nearly equal.
    green += g8 > r8 + 50 && g8 > b8 + 50;
    water += b8 > r8 + 80 && b8 > g8 + 60;
    asphalt += r8 < 70 && g8 < 70 && b8 < 70 && std::abs(r8 - b8) < 20;
  }
  stbi_image_free(px);
  int common = 0, largest = 0;
  for (const auto& [_, count] : buckets) {
    // Of 480 x 320 = 153600 pixels, a bucket needs at least 768 to count as common.
    common += count * 200 >= total;  // at least half a percent of the picture
    largest = std::max(largest, count);
  }
  EXPECT_GE(common, 6) << "too few distinct colours";
  // The limit is 80 percent, or 122880 pixels, so a blank or nearly blank picture fails even if
  // the few other colours are right.
  EXPECT_LT(largest * 10, total * 8) << "one colour covers most of the picture";
  EXPECT_GT(red * 100, total) << "buildings";
  EXPECT_GT(green * 100, total) << "park";
  EXPECT_GT(water * 100, total) << "water";
  EXPECT_GT(asphalt * 200, total) << "roads";
}

TEST_F(WindowTest, PeopleTakeAFewDrawCallsAndQualityZeroDrawsNoShadowMap) {
  for (const int quality : {0, 2}) {
    SCOPED_TRACE("quality " + std::to_string(quality));
    const ViewerRun r = view((dir / "people.png").string(), "",
                             "--figures 400 --measure 2 --quality " + std::to_string(quality));
    if (r.exitCode != 0 && !display.running() && r.output.find("cannot open a display") != std::string::npos)
      GTEST_SKIP() << "no display (" << display.problem() << "): " << r.output;
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The viewer may print other lines first, so parsing starts at the report itself.
    const auto at = r.output.find("frame time over");
    ASSERT_NE(at, std::string::npos) << r.output;
    int calls = 0, peopleCalls = 0, people = 0, instances = 0, shadowMap = -1;
    float p50 = 0, p90 = 0;
    int frames = 0;
    // sscanf stops at the first mismatch and returns how many values it had stored, so anything
    // under 8 means the report's wording changed. Keep this format in step with what the viewer
    // prints.
    ASSERT_EQ(
        std::sscanf(r.output.c_str() + at,
                    "frame time over %d frames: p50 %f ms, p90 %f ms; %d draw calls (%d for %d people), "
                    "%d instances, shadow map %d",
                    &frames, &p50, &p90, &calls, &peopleCalls, &people, &instances, &shadowMap),
        8)
        << r.output.substr(at);
    EXPECT_GT(people, 200) << "the people in view are drawn";
    EXPECT_LE(peopleCalls, 8) << "hundreds of people in a handful of draw calls (near and far shadows; "
                                 "fine, medium, coarse, distant, pictures; blobs)";
    // Comparing two truth values checks both directions: quality 0 must report no shadow map and
    // quality 2 must report one. The starting value of -1 is never taken for a size.
    EXPECT_EQ(shadowMap > 0, quality > 0);
  }
}

// The buildings' and trees' shadows come from the kept depth once they have
// stood still a second: a still view must not change when that happens.
TEST_F(WindowTest, ShadowsOfWhatStandsStillStayWhenTheirDepthIsKept) {
  const fs::path early = dir / "early.png", late = dir / "late.png";
  const ViewerRun a = view(early.string(), "", "--quality 2", 3, "street");
  if (a.exitCode != 0 && !display.running() && a.output.find("cannot open a display") != std::string::npos)
    GTEST_SKIP() << "no display (" << display.problem() << "): " << a.output;
  ASSERT_EQ(a.exitCode, 0) << a.output;
  // Only the frame count differs from the first run. No display check is needed again, because the
  // first run has already succeeded.
  const ViewerRun b = view(late.string(), "", "--quality 2", 90, "street");
  ASSERT_EQ(b.exitCode, 0) << b.output;
  int w = 0, h = 0, n = 0, w2 = 0, h2 = 0;
  unsigned char* pa = stbi_load(early.string().c_str(), &w, &h, &n, 3);
  unsigned char* pb = stbi_load(late.string().c_str(), &w2, &h2, &n, 3);
  ASSERT_TRUE(pa && pb);
  // One index walks both buffers below, so they must hold the same number of pixels.
  ASSERT_EQ(w * h, w2 * h2);
  int differ = 0;
  // Steps one pixel at a time and adds up the differences of its three channels. A shift of 8 in
  // each makes 24 and passes; 25 in total counts as changed.
  for (int i = 0; i < w * h * 3; i += 3)
    differ +=
        std::abs(pa[i] - pb[i]) + std::abs(pa[i + 1] - pb[i + 1]) + std::abs(pa[i + 2] - pb[i + 2]) > 24;
  stbi_image_free(pa);
  stbi_image_free(pb);
  // Up to 19 of the 153600 pixels may differ, which leaves room for slight noise along edges but
  // not for a shadow that moves or disappears.
  EXPECT_LT(differ, 20) << "pixels that changed between frame 3 and frame 90 of a still street";
}

TEST_F(WindowTest, FailuresAreReportedNotCrashedOrPassedOver) {
  struct Case {
    const char* what;
    std::string env;
    std::string screenshot;
    const char* message;
  };
  // The first case names a video driver that does not exist, overriding whatever the display set.
  // The second asks for a file in folders that nobody creates.
  const Case cases[] = {
      {"no display", "SDL_VIDEODRIVER=no-such-driver", (dir / "none.png").string(), "cannot open a display"},
      {"unwritable screenshot", "", (dir / "missing" / "folder" / "shot.png").string(),
       "could not be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ViewerRun r = view(c.screenshot, c.env);
    // Exactly 1 is expected: 0 would mean the failure was passed over, and -1 that the process did
    // not exit normally.
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(c.screenshot));
  }
}
