// Command-line parsing and the flags every executable takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/support/temp_folder.h"

using namespace engine;
using namespace testing_support;

namespace {
// The numbers after the help text are the lowest and highest value allowed: frames has a minimum
// of 0 and no maximum, speed runs from 0 to 100. Flags the cases use but this list lacks, such as
// --seed and --memory-mb, come from withEngineFlags.
std::vector<FlagDef> toolFlags() {
  return withEngineFlags({{"headless", FlagKind::Switch, "run without a window"},
                          {"frames", FlagKind::Int, "frames to run", 0},
                          {"speed", FlagKind::Double, "time scale", 0.0, 100.0},
                          {"scene", FlagKind::String, "first scene"}});
}

struct ParseCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits only.
  const char* name;
  std::vector<std::string> args;
  const char* error;  // empty: parses
};
// GoogleTest finds this through the parameter's namespace and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
}  // namespace

class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, AcceptsOrExplains) {
  const ParseCase& c = GetParam();
  CommandLine cl(toolFlags());
  const bool ok = cl.parse(c.args);
  if (std::string(c.error).empty()) {
    EXPECT_TRUE(ok) << cl.error();
  } else {
    EXPECT_FALSE(ok);
    // Compares the whole message, so any change of wording has to be made in the table too.
    EXPECT_EQ(cl.error(), c.error);
  }
}

// What follows a flag is taken as its value unless it starts with two dashes: "-1" reaches the
// range check of --frames, while "--headless" after --scene leaves the scene without a value. A
// number too large for its type is reported like text that is no number, and "inf" is refused
// although it is a spelling C++ number parsing accepts.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineParse,
    ::testing::Values(
        ParseCase{"Empty", {}, ""},
        ParseCase{
            "AllForms", {"--headless", "--frames", "600", "--speed=0.5", "--scene=Menu", "--seed", "7"}, ""},
        ParseCase{"UnknownFlag", {"--fast"}, "unknown flag \"--fast\""},
        ParseCase{"UnknownWithValue", {"--fast=1"}, "unknown flag \"--fast\""},
        ParseCase{"Positional", {"level1"}, "unexpected argument \"level1\" (flags start with --)"},
        ParseCase{"SingleDash", {"-h"}, "unexpected argument \"-h\" (flags start with --)"},
        ParseCase{"MissingValueAtEnd", {"--frames"}, "--frames needs a whole number"},
        ParseCase{"MissingValueBeforeFlag", {"--scene", "--headless"}, "--scene needs a value"},
        ParseCase{"SwitchWithValue", {"--headless=yes"}, "--headless takes no value"},
        ParseCase{"NotANumber", {"--frames", "ten"}, "--frames expects a whole number, not \"ten\""},
        ParseCase{"TrailingJunk", {"--frames=12x"}, "--frames expects a whole number, not \"12x\""},
        ParseCase{"EmptyNumber", {"--frames="}, "--frames expects a whole number, not \"\""},
        ParseCase{"IntOverflow",
                  {"--frames", "99999999999"},
                  "--frames expects a whole number, not \"99999999999\""},
        ParseCase{"BelowMinimum", {"--frames", "-1"}, "--frames expects a value of at least 0, not \"-1\""},
        ParseCase{"OutsideRange",
                  {"--speed", "200"},
                  "--speed expects a value of at least 0 and of at most 100, not \"200\""},
        ParseCase{"NotFinite", {"--speed", "inf"}, "--speed expects a number, not \"inf\""},
        ParseCase{"NegativeSeed",
                  {"--seed", "-3"},
                  "--seed expects a whole number from 0 to 18446744073709551615, not \"-3\""},
        ParseCase{
            "ZeroMemory", {"--memory-mb", "0"}, "--memory-mb expects a value of at least 1, not \"0\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, TypedGettersWithFallbacks) {
  CommandLine cl(toolFlags());
  // The seed is the largest 64-bit unsigned value. Passing it through a signed integer or a double
  // on the way would change it, so it shows that the whole range is kept.
  ASSERT_TRUE(cl.parse({"--frames", "600", "--speed=0.25", "--scene", "Level 1", "--seed",
                        "18446744073709551615", "--headless", "--frames=700"}));
  EXPECT_TRUE(cl.has("headless"));
  EXPECT_EQ(cl.getInt("frames"), 700) << "the last of a repeated flag wins";
  EXPECT_DOUBLE_EQ(cl.getDouble("speed"), 0.25);
  EXPECT_EQ(cl.getString("scene"), "Level 1");
  EXPECT_EQ(cl.getUInt64("seed"), 18446744073709551615ull);
  EXPECT_FALSE(cl.has("quality"));
  // The flag is known but was not given, so the getter returns the fallback. has tells the two
  // situations apart.
  EXPECT_EQ(cl.getInt("quality", 3), 3);
  EXPECT_EQ(cl.getString("data-dir", "none"), "none");

  const char* argv[] = {"taxi", "--headless", "--frames", "5"};
  // The first element is the program's own name and must be skipped, or "taxi" would be refused as
  // a positional argument. The count of 4 includes it.
  ASSERT_TRUE(cl.parse(4, argv));
  EXPECT_EQ(cl.getInt("frames"), 5);
  EXPECT_FALSE(cl.has("scene")) << "a new parse starts afresh";
  // --memory-mb is not in the tool's own list, so the usage text must cover the engine's flags as
  // well.
  EXPECT_NE(cl.usage().find("--memory-mb N"), std::string::npos);
}

TEST(CommandLine, EngineFlagsAreApplied) {
  TempFolder tmp;
  const std::string logFile = (tmp / "run.log").string();
  CommandLine cl(engineFlags());
  ASSERT_TRUE(
      cl.parse({"--seed", "99", "--data-dir", (tmp / "data").string(), "--config-dir",
                (tmp / "config").string(), "--memory-mb", "512", "--quality", "1", "--log-file", logFile}));
  EXPECT_EQ(applyEngineFlags(cl), 99u);
  EXPECT_EQ(Random::currentSeed(), 99u);
  // This draw must equal the first one after seeding with 99 again. That holds only if applying
  // the flags seeds the generator and then draws nothing from it.
  const float first = Random::value();
  Random::seed(99);
  EXPECT_EQ(Random::value(), first);
  EXPECT_EQ(Application::persistentDataPath(), (tmp / "data").string());
  EXPECT_EQ(Application::configPath(), (tmp / "config").string());
  EXPECT_EQ(StoredSettings::filePath(), (tmp / "config/settings.json").string());
  EXPECT_EQ(Application::systemMemorySize(), 512);
  EXPECT_EQ(Application::graphicsQualityLevel(), 1);
  Debug::log("written to the log file");
  // The file is read while the program is still running, so the line must already have been
  // written out and not be waiting in a buffer.
  EXPECT_NE(readText(logFile).find("written to the log file"), std::string::npos);
  // The folders are settings of the whole process, while the temporary folder belongs to this
  // test. Its paths must not stay set for the tests that follow.
  Application::setDataDir("");
  Application::setConfigDir("");
}

TEST(CommandLine, WithoutASeedTheClockSeedIsReported) {
  CommandLine cl(engineFlags());
  ASSERT_TRUE(cl.parse(std::vector<std::string>{}));
  const std::uint64_t seed = applyEngineFlags(cl);
  // With no seed given the value differs from run to run, so the test can only check that the
  // returned seed is the one in use and that seeding with it again repeats the first draw.
  EXPECT_EQ(seed, Random::currentSeed());
  const float first = Random::value();
  Random::seed(seed);
  EXPECT_EQ(Random::value(), first) << "the reported seed repeats the run";
}
