#pragma once
// Command-line flags: "--flag value", "--flag=value" and bare "--switch".
// A program lists the flags it knows (its own plus engineFlags()); an unknown
// flag, a missing value or a value that does not read as the flag's kind
// stops the parse with a message naming the flag.
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class FlagKind { Switch, Int, Double, UInt64, String };

struct FlagDef {
  std::string name;  // without the leading "--"
  FlagKind kind = FlagKind::Switch;
  std::string help;
  // Numeric kinds only: values outside [min, max] are errors.
  double min = -std::numeric_limits<double>::infinity();
  double max = std::numeric_limits<double>::infinity();
  // String kind only: says what is wrong with a value, or nothing when it is fine.
  std::string (*check)(std::string_view value) = nullptr;
};

class CommandLine {
 public:
  explicit CommandLine(std::vector<FlagDef> known);

  // Parses argv[1..]; false on the first problem, with error() saying what.
  bool parse(int argc, const char* const* argv);
  // The arguments without the program name.
  bool parse(const std::vector<std::string>& args);
  const std::string& error() const { return error_; }

  // Given on the command line (for a switch: present). A flag given twice keeps the last value.
  bool has(std::string_view name) const;
  // The value as its kind, or the fallback when the flag was not given.
  int getInt(std::string_view name, int fallback = 0) const;
  double getDouble(std::string_view name, double fallback = 0.0) const;
  std::uint64_t getUInt64(std::string_view name, std::uint64_t fallback = 0) const;
  std::string getString(std::string_view name, std::string_view fallback = {}) const;

  const std::vector<FlagDef>& known() const { return known_; }
  // Of --windowed and --fullscreen, the one given last (empty: neither).
  const std::string& lastWindowSwitch() const { return lastWindowSwitch_; }
  // One line per known flag, for --help.
  std::string usage() const;

 private:
  const FlagDef* findFlag(std::string_view name) const;
  bool accept(const FlagDef& f, std::string value);

  std::vector<FlagDef> known_;
  std::map<std::string, std::string, std::less<>> values_;
  std::string error_;
  std::string lastWindowSwitch_;
};

// The flags every executable takes: --seed K, --data-dir DIR, --config-dir DIR,
// --memory-mb N, --log-file FILE, --quality N, and for the window
// --windowed, --fullscreen, --screensize WxH.
std::vector<FlagDef> engineFlags();
// A program's own flags followed by the engine's.
std::vector<FlagDef> withEngineFlags(std::vector<FlagDef> programFlags);
// Applies the engine flags: seeds the generator (from the clock without
// --seed), sets the data and configuration folders, the memory size, the
// graphics quality, and opens the log file. Returns the seed in use, so a run
// can be repeated.
std::uint64_t applyEngineFlags(const CommandLine& commandLine);
// The window flags alone (applyEngineFlags includes them), for programs with
// their own parsing: the last of --windowed and --fullscreen on the command
// line wins.
void applyWindowFlags(const CommandLine& commandLine);
// "1280x720" as width and height (16 to 16384 each); false for anything else.
bool parseScreenSize(std::string_view text, int& width, int& height);

}  // namespace engine
