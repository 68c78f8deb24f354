// cardrive run for real under a private virtual display: scripted keys drive
// the taxi through the city, and what it reports and shows must follow.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/program_run.h"
#include "support/virtual_display.h"

namespace fs = std::filesystem;

namespace {

struct DriveRun {
  int exitCode = -1;  // -1: did not exit normally (a crash)
  std::string output;
};

class CarDriveWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("cardrive_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    program =
        fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "cardrive" / "cardrive";
    ASSERT_TRUE(fs::exists(program)) << "build the cardrive target first: " << program;
  }
  void TearDown() override { fs::remove_all(dir); }

  DriveRun run(const std::string& args) {
    const std::string cmd = "env ASAN_OPTIONS=detect_leaks=0 " + display.environment() + " " +
                            test_support::shellQuote(program.string()) + " --seed 3 --size 480x320 " + args;
    const fs::path log = dir / "run.log";
    const int status = std::system((cmd + " >" + test_support::shellQuote(log.string()) + " 2>&1").c_str());
    DriveRun r;
    if (status != -1 && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    r.output = test_support::readText(log);
    return r;
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }

  test_support::VirtualDisplay display{"800x600"};
  fs::path dir;
  fs::path program;
};

TEST_F(CarDriveWindow, ScriptedArrowsWasdAndCDriveBrakeReverseSwitchTheCameraAndShowTheTaxi) {
  // The arrows and C as well as WASD: scripted keys reach the car only by the window's events.
  std::ofstream(dir / "drive.txt") << "0.2 keydown up\n"
                                      "2.5 keyup up\n"
                                      "2.5 state "
                                   << path("driving.json")
                                   << "\n"
                                      "2.6 screenshot "
                                   << path("driving.png")
                                   << "\n"
                                      "2.7 key c\n"
                                      "2.8 keydown s\n"
                                      "7.0 keyup s\n"
                                      "7.0 state "
                                   << path("reversing.json") << "\n";
  const DriveRun r = run("--start 2,-40,0 --script " + test_support::shellQuote(path("drive.txt")));
  if (r.exitCode != 0 && !display.running() && r.output.find("cannot open a display") != std::string::npos)
    GTEST_SKIP() << "no display (" << display.problem() << "): " << r.output;
  ASSERT_EQ(r.exitCode, 0) << r.output;

  const auto driving = nlohmann::json::parse(test_support::readText(path("driving.json")));
  EXPECT_EQ(driving["car"], "City Taxi");
  EXPECT_GT(driving["speedKmh"].get<float>(), 20.f);
  EXPECT_GT(driving["position"][2].get<float>(), -35.f);
  EXPECT_GE(driving["gear"].get<int>(), 1);
  EXPECT_EQ(driving["camera"], "chase");
  const auto reversing = nlohmann::json::parse(test_support::readText(path("reversing.json")));
  EXPECT_EQ(reversing["gear"], -1);
  EXPECT_LT(reversing["speedKmh"].get<float>(), -3.f);
  EXPECT_EQ(reversing["camera"], "far chase");

  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(path("driving.png").c_str(), &w, &h, &n, 3);
  ASSERT_TRUE(px);
  // Taxi yellow by its hue, sunlit or in a building's shade (where it is far
  // darker): red and green close together, blue well below them. The blue
  // saloon on the same road counts none.
  int yellow = 0;
  for (int i = 0; i < w * h; ++i) {
    const float r = px[3 * i], g = px[3 * i + 1], b = px[3 * i + 2];
    yellow += r > 40.f && g > 0.7f * r && g < 1.1f * r && b < 0.4f * g;
  }
  stbi_image_free(px);
  EXPECT_GT(yellow * 100, w * h) << "the taxi is not in the picture";
}

TEST_F(CarDriveWindow, ABadCarFileIsReportedByNameAndNothingOpens) {
  std::ofstream(dir / "bad.json") << "{ \"name\": \"Bad\", ";
  const DriveRun r = run("--car " + test_support::shellQuote(path("bad.json")) + " --screenshot " +
                         test_support::shellQuote(path("never.png")));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find(path("bad.json")), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(path("never.png")));
}

}  // namespace
