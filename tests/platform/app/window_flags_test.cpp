// Window and device settings from the command line, the device memory rule
// for graphics quality, and the focus notification.
#include <gtest/gtest.h>

#include "platform/app/application.h"
#include "platform/app/command_line.h"

using namespace engine;

namespace {
// Taking the vector by value lets each test write its arguments as a braced list.
bool parse(CommandLine& cl, std::vector<std::string> args) { return cl.parse(args); }
}  // namespace

TEST(WindowFlags, ModeAndSizeReachTheApplicationAndTheLastSwitchWins) {
  CommandLine cl(engineFlags());
  // The size sits between two contradicting mode switches, so it must survive both, and the later
  // --windowed must win.
  ASSERT_TRUE(parse(cl, {"--fullscreen", "--screensize", "1920x1080", "--windowed"})) << cl.error();
  applyWindowFlags(cl);
  EXPECT_EQ(Application::windowMode(), Application::WindowMode::Windowed);
  EXPECT_EQ(Application::screenWidth(), 1920);
  EXPECT_EQ(Application::screenHeight(), 1080);
  // The same CommandLine parses the opposite order, so a fixed preference for either mode would
  // fail one of the two checks.
  ASSERT_TRUE(parse(cl, {"--windowed", "--fullscreen"}));
  applyWindowFlags(cl);
  EXPECT_EQ(Application::windowMode(), Application::WindowMode::Fullscreen);
}

TEST(WindowFlags, ABadScreenSizeIsAUsageError) {
  // Missing or empty parts, a third number, a sign and a capital X are refused, and so are the
  // well-formed 12x720 and 99999x720, whose widths are out of range.
  for (const char* bad :
       {"1280", "1280x", "x720", "12x720", "1280x720x2", "-1280x720", "99999x720", "1280X720"}) {
    // A fresh object for each case keeps an earlier error text from satisfying the check on this
    // one.
    CommandLine cl(engineFlags());
    EXPECT_FALSE(parse(cl, {"--screensize", bad})) << bad;
    EXPECT_NE(cl.error().find("--screensize"), std::string::npos) << cl.error();
  }
  // Level 3 is refused on the command line, whereas setGraphicsQualityLevel clamps a level that is
  // too high.
  CommandLine cl(engineFlags());
  EXPECT_FALSE(parse(cl, {"--quality", "3"}));
}

TEST(GraphicsQuality, DeviceMemoryRuleAndLevelsThatChangeWhatIsDrawn) {
  // The limit is inclusive: 2048 still gives the lowest level and 2049 goes straight to 2.
  EXPECT_EQ(Application::qualityLevelForMemory(2048), 0);
  EXPECT_EQ(Application::qualityLevelForMemory(2049), 2);
  EXPECT_EQ(Application::qualityLevelForMemory(512), 0);
  Application::setSystemMemorySize(2048);
  EXPECT_EQ(Application::applyDeviceQualityLevel(), 0);
  EXPECT_EQ(Application::graphicsQualityLevel(), 0);
  Application::setSystemMemorySize(8192);
  EXPECT_EQ(Application::applyDeviceQualityLevel(), 2);
  const GraphicsQuality low = graphicsQuality(0), high = graphicsQuality(2);
  EXPECT_LT(low.renderTextureScale, high.renderTextureScale);
  EXPECT_GT(low.renderTextureInterval, high.renderTextureInterval);
  EXPECT_LT(low.drawDistance, high.drawDistance);
  Application::setGraphicsQualityLevel(7);  // clamped, not stored as given
  EXPECT_EQ(Application::graphicsQualityLevel(), 2);
}

TEST(Focus, ListenersHearEachChangeOnceUntilRemoved) {
  std::vector<bool> heard;
  // The listener captures a local vector by reference, so it has to be removed before the test
  // returns.
  const int id = Application::addFocusListener([&](bool f) { heard.push_back(f); });
  Application::notifyFocusChanged(false);
  Application::notifyFocusChanged(false);  // no change: nothing to tell
  EXPECT_FALSE(Application::isFocused());
  Application::notifyFocusChanged(true);
  Application::removeFocusListener(id);
  // This is a real change, but the listener is gone by now, so the log stays at two entries.
  Application::notifyFocusChanged(false);
  EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}
