#pragma once
// How a program opens: its flags parsed, --help answered and the flags that
// name files checked, with one shape of message for every program
// ("NAME: problem", then the usage) and code 2 for a usage error.
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/command_line.h"

namespace engine {

class ProgramStart {
 public:
  // `name` starts every message; `out` takes --help, `err` the problems.
  ProgramStart(std::string name, std::vector<FlagDef> flags, std::FILE* out = stdout,
               std::FILE* err = stderr);

  // Parses the arguments. The exit code when the program ends here (0 after
  // --help, which prints the usage and then `helpTail`; 2 for a usage error,
  // an empty value of a file flag among them), or nothing to go on.
  std::optional<int> open(int argc, const char* const* argv,
                          std::initializer_list<std::string_view> fileFlags = {},
                          std::string_view helpTail = {});
  // "NAME: problem" and the usage; returns 2, the code of a usage error.
  int usageError(const std::string& problem) const;

  const CommandLine& commandLine() const { return commandLine_; }

 private:
  std::string name_;
  CommandLine commandLine_;
  std::FILE* out_;
  std::FILE* err_;
};

}  // namespace engine
