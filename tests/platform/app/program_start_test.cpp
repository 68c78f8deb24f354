// The opening every program shares: --help, usage errors with code 2 and the
// program's name, file flags that must not be empty.
#include "platform/app/program_start.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Reads back everything written to the stream. The rewind goes to the start and is also the
// repositioning that C requires between writing and reading the same stream. The character is kept
// in an int so that EOF stays distinct from every byte value.
std::string contents(std::FILE* f) {
  std::string text;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  return text;
}

TEST(ProgramStart, AnswersHelpRefusesBadArgumentsAndGoesOnOtherwise) {
  const struct {
    std::vector<const char*> args;
    // No value means the program should go on, 0 that help was printed, and 2 that the arguments
    // were wrong.
    std::optional<int> code;
    const char* out;  // expected in the standard output ("" : nothing printed)
    const char* err;  // likewise for the errors
  } cases[] = {
      {{"--csv", "runs.csv", "--every", "2"}, std::nullopt, "", ""},
      {{"--help"}, 0, "usage: demo [flags]\n  --csv VALUE  rows", ""},
      {{"--every", "x"}, 2, "", "demo: --every expects a number, not \"x\"\nusage: demo [flags]\n  --csv VALUE"},
      {{"--csv="}, 2, "", "demo: --csv needs a file\nusage: demo [flags]"},
      {{"--csv", ""}, 2, "", "demo: --csv needs a file"},
      {{"--name="}, std::nullopt, "", ""},  // not a file flag: empty is a value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args.front());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    // The program writes to the streams it is given, which is what lets the test read its output.
    engine::ProgramStart program("demo",
                                 {{"csv", engine::FlagKind::String, "rows"},
                                  {"name", engine::FlagKind::String, "a name"},
                                  {"every", engine::FlagKind::Double, "seconds"},
                                  {"help", engine::FlagKind::Switch, "show this help"}},
                                 out, err);
    std::vector<const char*> argv{"demo"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // The list names the flags whose value must not be empty. Only "csv" is in it, which is why an
    // empty --csv is refused and an empty --name is accepted.
    EXPECT_EQ(program.open(static_cast<int>(argv.size()), argv.data(), {"csv"}, "\nthe tail\n"), c.code);
    const std::string printed = contents(out), problems = contents(err);
    if (*c.out) {
      // rfind with position 0 can match only at the start, so this checks a prefix and leaves the
      // rest of the help free.
      EXPECT_EQ(printed.rfind(c.out, 0), 0u) << printed;
      EXPECT_NE(printed.find("\nthe tail\n"), std::string::npos) << "the help ends with the program's tail";
    } else {
      EXPECT_EQ(printed, "");
    }
    if (*c.err)
      EXPECT_EQ(problems.rfind(c.err, 0), 0u) << problems;
    else
      EXPECT_EQ(problems, "");
    // Closing a stream from tmpfile also deletes its file.
    std::fclose(out);
    std::fclose(err);
  }
}

}  // namespace
