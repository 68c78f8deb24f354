/*
 * Turns a command line into either an exit code or leave to go on. open() parses first, then
 * answers help, then checks the file flags, and a problem met on the way goes through
 * usageError(), whose code it returns.
 */
#include "platform/app/program_start.h"

namespace engine {

ProgramStart::ProgramStart(std::string name, std::vector<FlagDef> flags, std::FILE* out, std::FILE* err)
    : name_(std::move(name)), commandLine_(std::move(flags)), out_(out), err_(err) {}

std::optional<int> ProgramStart::open(int argc, const char* const* argv,
                                      std::initializer_list<std::string_view> fileFlags,
                                      std::string_view helpTail) {
  if (!commandLine_.parse(argc, argv)) return usageError(commandLine_.error());
  if (commandLine_.has("help")) {
    // A string_view need not end in a zero byte, so the tail is printed by its length.
    std::fprintf(out_, "usage: %s [flags]\n%s%.*s", name_.c_str(), commandLine_.usage().c_str(),
                 static_cast<int>(helpTail.size()), helpTail.data());
    return 0;
  }
  // A flag left out passes; one given with an empty value ends with 2.
  for (std::string_view flag : fileFlags)
    if (commandLine_.has(flag) && commandLine_.getString(flag).empty())
      return usageError("--" + std::string(flag) + " needs a file");
  return std::nullopt;
}

int ProgramStart::usageError(const std::string& problem) const {
  std::fprintf(err_, "%s: %s\nusage: %s [flags]\n%s", name_.c_str(), problem.c_str(), name_.c_str(),
               commandLine_.usage().c_str());
  return 2;
}

}  // namespace engine
