// The interface in a real window: the demo runs under a private virtual
// display, scripted input clicks its PLAY button and then reaches it again
// with Tab and Enter, and the screenshot shows the interface drawn.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/program_run.h"
#include "support/virtual_display.h"

namespace fs = std::filesystem;

TEST(UiDemoWindow, ScriptedClickAndKeysPressTheButtonAndTheInterfaceIsDrawn) {
  test_support::VirtualDisplay display("1280x720");
  const fs::path dir = fs::temp_directory_path() / ("uidemo_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path demo =
      fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "uidemo" / "uidemo";
  ASSERT_TRUE(fs::exists(demo)) << "build the uidemo target first: " << demo;
  const fs::path png = dir / "after.png";
  // PLAY's centre: canvas (580, 110) from the bottom left, times 2/3 at 1280x720.
  // The click also focuses PLAY; the arrows go to STORE and back, Enter presses.
  std::ofstream(dir / "play.txt") << "0.3 click 387 647\n"
                                     "0.6 key right\n"
                                     "0.7 key left\n"
                                     "0.8 key return\n"
                                     "1.0 screenshot "
                                  << png.string()
                                  << "\n"
                                     "1.1 quit\n";
  const fs::path log = dir / "run.log";
  const std::string cmd = "env ASAN_OPTIONS=detect_leaks=0 " + display.environment() + " " +
                          test_support::shellQuote(demo.string()) +
                          " --seed 3 --screensize 1280x720 --script " +
                          test_support::shellQuote((dir / "play.txt").string()) + " >" +
                          test_support::shellQuote(log.string()) + " 2>&1";
  const int status = std::system(cmd.c_str());
  const std::string out = test_support::readText(log);
  if (!display.running() && out.find("cannot open a display") != std::string::npos)
    GTEST_SKIP() << "no display (" << display.problem() << "): " << out;
  ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_NE(out.find("uidemo: PLAY pressed (1)"), std::string::npos) << out;
  EXPECT_NE(out.find("uidemo: PLAY pressed (2)"), std::string::npos) << out;

  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(png.string().c_str(), &w, &h, &n, 3);
  ASSERT_TRUE(px) << "no screenshot: " << out;
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  auto at = [&](int x, int y) {
    const unsigned char* p = px + 3 * (y * w + x);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // The top bar's dark blue, and PLAY's yellow beside its label.
  const auto bar = at(640, 8), play = at(345, 625);
  EXPECT_LT(bar[0], 60);
  EXPECT_LT(bar[2], 80);
  EXPECT_GT(play[0], 180);
  EXPECT_GT(play[1], 120);
  EXPECT_LT(play[2], 90);
  stbi_image_free(px);
  fs::remove_all(dir);
}
