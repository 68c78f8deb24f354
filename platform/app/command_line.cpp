/*
 * Turns arguments into a map of checked texts and then into settings. parse splits each argument
 * into flag and value, findFlag matches it against the known list, and accept tests kind, range
 * and check before storing the text. The getters convert that text again on request, so numbers
 * are never kept in another form. A failed parse leaves the flags accepted so far in place, so its
 * result has to be tested before the getters are used. applyEngineFlags carries the engine's
 * values over to Random, Application and Debug.
 */
#include "platform/app/command_line.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>

#include "platform/app/application.h"
#include "platform/log/log.h"
#include "platform/random/random.h"

namespace engine {
namespace {

// Whole-string conversions: "12x", "" and overflow are all failures.
template <class T>
std::optional<T> readWhole(std::string_view s) {
  T v{};
  const char* end = s.data() + s.size();
  // from_chars skips no leading space and takes no plus sign, so " 5" and "+5" fail; a minus sign
  // fails for unsigned types.
  const auto [p, ec] = std::from_chars(s.data(), end, v);
  if (ec != std::errc() || p != end) return std::nullopt;
  return v;
}

// The double serves only the range test in accept. A UInt64 above 2^53 may be rounded here, but
// getUInt64 reads the stored text again, so a large seed stays exact.
std::optional<double> readNumber(std::string_view s, FlagKind kind) {
  switch (kind) {
    case FlagKind::Int:
      if (auto v = readWhole<int>(s)) return static_cast<double>(*v);
      return std::nullopt;
    case FlagKind::UInt64:
      if (auto v = readWhole<std::uint64_t>(s)) return static_cast<double>(*v);
      return std::nullopt;
    case FlagKind::Double:
      // from_chars also reads "inf" and "nan", and a NaN would slip through both range comparisons
      // in accept.
      if (auto v = readWhole<double>(s); v && std::isfinite(*v)) return *v;
      return std::nullopt;
    default: return std::nullopt;
  }
}

const char* kindText(FlagKind kind) {
  switch (kind) {
    case FlagKind::Int: return "a whole number";
    case FlagKind::UInt64: return "a whole number from 0 to 18446744073709551615";
    case FlagKind::Double: return "a number";
    case FlagKind::String: return "a value";
    case FlagKind::Switch: return "no value";
  }
  return "a value";
}

std::string formatBound(double v) {
  std::ostringstream ss;
  // Stream formatting drops trailing zeros: a bound of 2 reads "2", where std::to_string would
  // give "2.000000".
  ss << v;
  return ss.str();
}
}  // namespace

CommandLine::CommandLine(std::vector<FlagDef> known) : known_(std::move(known)) {}

const FlagDef* CommandLine::findFlag(std::string_view name) const {
  for (const FlagDef& f : known_)
    if (f.name == name) return &f;
  return nullptr;
}

bool CommandLine::parse(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  return parse(args);
}

bool CommandLine::accept(const FlagDef& f, std::string value) {
  const std::string flag = "--" + f.name;
  if (f.kind == FlagKind::Int || f.kind == FlagKind::UInt64 || f.kind == FlagKind::Double) {
    const auto n = readNumber(value, f.kind);
    if (!n) {
      error_ = flag + " expects " + kindText(f.kind) + ", not \"" + value + "\"";
      return false;
    }
    if (*n < f.min || *n > f.max) {
      error_ = flag + " expects a value";
      // Only finite bounds are named. For --quality 5 the text is: --quality expects a value of at
      // least 0 and of at most 2, not "5".
      if (std::isfinite(f.min)) error_ += " of at least " + formatBound(f.min);
      if (std::isfinite(f.min) && std::isfinite(f.max)) error_ += " and";
      if (std::isfinite(f.max)) error_ += " of at most " + formatBound(f.max);
      error_ += ", not \"" + value + "\"";
      return false;
    }
  }
  if (f.check) {
    if (const std::string why = f.check(value); !why.empty()) {
      error_ = flag + ": " + why;
      return false;
    }
  }
  // values_ is sorted by name and keeps no order of arrival, so the later of the two switches is
  // noted here.
  if (f.name == "windowed" || f.name == "fullscreen") lastWindowSwitch_ = f.name;
  values_.insert_or_assign(f.name, std::move(value));
  return true;
}

bool CommandLine::parse(const std::vector<std::string>& args) {
  values_.clear();
  error_.clear();
  lastWindowSwitch_.clear();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() < 3 || a.compare(0, 2, "--") != 0) {
      error_ = "unexpected argument \"" + a + "\" (flags start with --)";
      return false;
    }
    // The first = ends the name, so "--log-file=a=b" has the value "a=b". For "--seed=7" eq is 6
    // and the name is the 4 characters from index 2.
    const std::size_t eq = a.find('=');
    const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const FlagDef* f = findFlag(name);
    if (!f) {
      error_ = "unknown flag \"--" + name + "\"";
      return false;
    }
    if (f->kind == FlagKind::Switch) {
      if (eq != std::string::npos) {
        error_ = "--" + name + " takes no value";
        return false;
      }
      if (!accept(*f, std::string())) return false;
      continue;
    }
    std::string value;
    // Only the = form can carry a value that begins with two dashes. A separate argument may begin
    // with a single dash, so "-5" is read as a value.
    if (eq != std::string::npos) {
      value = a.substr(eq + 1);
    } else {
      // The next argument is the value, unless it is another flag.
      if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
        error_ = "--" + name + " needs " + kindText(f->kind);
        return false;
      }
      value = args[++i];
    }
    if (!accept(*f, std::move(value))) return false;
  }
  return true;
}

bool CommandLine::has(std::string_view name) const { return values_.find(name) != values_.end(); }

int CommandLine::getInt(std::string_view name, int fallback) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return fallback;
  // The fallback also covers text that is not a whole int, such as "2.5" stored for a Double flag.
  return readWhole<int>(it->second).value_or(fallback);
}

double CommandLine::getDouble(std::string_view name, double fallback) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return fallback;
  return readWhole<double>(it->second).value_or(fallback);
}

std::uint64_t CommandLine::getUInt64(std::string_view name, std::uint64_t fallback) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return fallback;
  return readWhole<std::uint64_t>(it->second).value_or(fallback);
}

std::string CommandLine::getString(std::string_view name, std::string_view fallback) const {
  const auto it = values_.find(name);
  return it == values_.end() ? std::string(fallback) : it->second;
}

std::string CommandLine::usage() const {
  std::string out;
  for (const FlagDef& f : known_) {
    out += "  --" + f.name;
    switch (f.kind) {
      case FlagKind::Int:
      case FlagKind::UInt64: out += " N"; break;
      case FlagKind::Double: out += " X"; break;
      case FlagKind::String: out += " VALUE"; break;
      case FlagKind::Switch: break;
    }
    if (!f.help.empty()) out += "  " + f.help;
    out += '\n';
  }
  return out;
}

std::vector<FlagDef> engineFlags() {
  // The numbers after the help text are min and max. The two zeros of screensize only fill those
  // places on the way to check; accept skips the range test for the String kind.
  return {
      {"seed", FlagKind::UInt64, "seed of the random generator (default: from the clock)"},
      {"data-dir", FlagKind::String, "private data folder (save file)"},
      {"config-dir", FlagKind::String, "configuration folder (stored settings)"},
      {"memory-mb", FlagKind::Int, "device memory size to report, in MB", 1},
      {"log-file", FlagKind::String, "also write the debug log to this file"},
      {"quality", FlagKind::Int, "graphics quality level, 0 (lowest) to 2", 0, 2},
      {"windowed", FlagKind::Switch, "open windows in a window"},
      {"fullscreen", FlagKind::Switch, "open windows full screen"},
      {"screensize", FlagKind::String, "window size WxH in pixels, e.g. 1280x720", 0, 0,
       [](std::string_view v) -> std::string {
         int w = 0, h = 0;
         return parseScreenSize(v, w, h) ? std::string()
                                         : "expects WxH (16 to 16384 each), not \"" + std::string(v) + "\"";
       }},
  };
}

bool parseScreenSize(std::string_view text, int& width, int& height) {
  // "1280x720x2" fails because the part after the first x is not a whole number. width and height
  // are written only on success.
  const auto x = text.find('x');
  if (x == std::string_view::npos) return false;
  const auto w = readWhole<int>(text.substr(0, x));
  const auto h = readWhole<int>(text.substr(x + 1));
  if (!w || !h || *w < 16 || *h < 16 || *w > 16384 || *h > 16384) return false;
  width = *w;
  height = *h;
  return true;
}

void applyWindowFlags(const CommandLine& cl) {
  // With neither switch given the mode stays as it was; "--fullscreen --windowed" gives Windowed.
  if (cl.has("windowed") || cl.has("fullscreen"))
    Application::setWindowMode(cl.lastWindowSwitch() == "fullscreen" ? Application::WindowMode::Fullscreen
                                                                     : Application::WindowMode::Windowed);
  int w = 0, h = 0;
  if (cl.has("screensize") && parseScreenSize(cl.getString("screensize"), w, h))
    Application::setScreenSize(w, h);
}

std::vector<FlagDef> withEngineFlags(std::vector<FlagDef> programFlags) {
  // Program flags come first and findFlag takes the first match, so a program's own flag hides an
  // engine flag of the same name, though usage lists both.
  for (FlagDef& f : engineFlags()) programFlags.push_back(std::move(f));
  return programFlags;
}

std::uint64_t applyEngineFlags(const CommandLine& cl) {
  if (cl.has("seed"))
    Random::seed(cl.getUInt64("seed"));
  else
    Random::seedFromClock();
  if (cl.has("data-dir")) Application::setDataDir(cl.getString("data-dir"));
  if (cl.has("config-dir")) Application::setConfigDir(cl.getString("config-dir"));
  if (cl.has("memory-mb")) Application::setSystemMemorySize(cl.getInt("memory-mb"));
  // applyDeviceQualityLevel sets the level without looking at this flag, so calling it afterwards
  // replaces what --quality asked for.
  if (cl.has("quality")) Application::setGraphicsQualityLevel(cl.getInt("quality"));
  if (cl.has("log-file")) Debug::openLogFile(cl.getString("log-file"));
  applyWindowFlags(cl);
  return Random::currentSeed();
}

}  // namespace engine
