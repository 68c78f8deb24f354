// The debug log keeps one entry on one line, whatever text it quotes.
#include "platform/log/log.h"

#include <gtest/gtest.h>

#include "platform/support/temp_folder.h"

using namespace engine;

TEST(DebugLog, ControlCharactersAreEscapedForEverySink) {
  testing_support::TempFolder tmp;
  const auto file = tmp / "log.txt";
  ASSERT_TRUE(Debug::openLogFile(file.string()));
  ScopedCapture log;
  // The 33 is the literal's full byte count and must follow any change to it. The NUL is added as
  // its own string.
  Debug::warning(std::string("path \"a\nwarning: forged\" \x1b[2Jz\t\r\x7f", 33) + std::string(1, '\0') +
                 "end");
  ASSERT_EQ(log->entries.size(), 1u);
  EXPECT_EQ(log->entries[0].text, "path \"a\\nwarning: forged\" \\x1b[2Jz\\t\\r\\x7f\\x00end");
  // The file holds the same escaped text behind its level, with a single real newline at the end.
  EXPECT_EQ(testing_support::readText(file), "warning: " + log->entries[0].text + "\n");
  Debug::log("caf\xc3\xa9 \\x41 stays");
  EXPECT_EQ(log->entries[1].text, "caf\xc3\xa9 \\x41 stays") << "UTF-8 and backslashes are left alone";
}
