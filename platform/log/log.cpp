/*
 * Turns each message into one escaped entry and passes it to the console, the log file and then
 * the added sinks, all held in one process-wide state. The Debug shorthands meet in write, which
 * counts an entry before the console filter, so the counts include lines the console leaves out.
 * ScopedCapture adds a capture sink and removes it again when it goes out of scope.
 */
#include "platform/log/log.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace engine {
namespace {

struct LogState {
  std::vector<std::shared_ptr<LogSink>> sinks;
  bool console = true;
  LogLevel consoleMin = LogLevel::Info;
  std::unique_ptr<std::ofstream> file;
  // Indexed by the value of LogLevel, so a new level needs a larger array as well as a case in
  // prefix.
  std::size_t counts[3]{};
};

// Built on first use, so logging also works during static initialization elsewhere.
LogState& logState() {
  static LogState s;
  return s;
}

const char* prefix(LogLevel l) {
  switch (l) {
    case LogLevel::Info: return "";
    case LogLevel::Warning: return "warning: ";
    case LogLevel::Error: return "error: ";
  }
  return "";
}

}  // namespace

std::string escapeControlCharacters(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes such as 0xC3 are negative and would be taken for control
    // characters; as unsigned they pass through unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7f) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      // High half first, so byte 0x1b becomes \x1b.
      out += kHex[u >> 4];
      out += kHex[u & 0x0f];
    }
  }
  return out;
}

void Debug::log(std::string_view text) { write(LogLevel::Info, text); }
void Debug::warning(std::string_view text) { write(LogLevel::Warning, text); }
void Debug::error(std::string_view text) { write(LogLevel::Error, text); }

void Debug::write(LogLevel level, std::string_view raw) {
  LogState& s = logState();
  s.counts[static_cast<int>(level)]++;
  // Messages quote names and values from files; one entry stays one line.
  const LogEntry entry{level, escapeControlCharacters(raw)};
  const std::string& text = entry.text;
  if (s.console && level >= s.consoleMin) {
    std::FILE* out = level == LogLevel::Info ? stdout : stderr;
    // The message is an argument, not the format, so a % in it prints as it is.
    std::fprintf(out, "%s%.*s\n", prefix(level), static_cast<int>(text.size()), text.data());
  }
  if (s.file) {
    *s.file << prefix(level) << text << '\n';
    // Flushing each entry keeps the lines already written if the process later crashes.
    s.file->flush();
  }
  // Copy: a sink may remove itself while writing.
  const auto sinks = s.sinks;
  // The copy also keeps a removed sink alive until the loop ends; a sink added meanwhile first
  // sees the next entry.
  for (const auto& sink : sinks) sink->write(entry);
}

void Debug::addSink(std::shared_ptr<LogSink> sink) { logState().sinks.push_back(std::move(sink)); }

void Debug::removeSink(const std::shared_ptr<LogSink>& sink) {
  auto& v = logState().sinks;
  // Compares pointers: a sink added twice loses both places, and an unknown one changes nothing.
  v.erase(std::remove(v.begin(), v.end(), sink), v.end());
}

void Debug::setConsoleEnabled(bool enabled) { logState().console = enabled; }
void Debug::setConsoleMinLevel(LogLevel level) { logState().consoleMin = level; }

bool Debug::openLogFile(const std::string& path) {
  // Opened into a local first, so a failure leaves the current log file in use.
  auto f = std::make_unique<std::ofstream>(path, std::ios::app);
  if (!*f) {
    std::fprintf(stderr, "error: cannot open log file %s\n", path.c_str());
    return false;
  }
  logState().file = std::move(f);
  return true;
}

std::size_t Debug::count(LogLevel level) { return logState().counts[static_cast<int>(level)]; }

std::size_t CaptureSink::count(LogLevel level) const {
  return static_cast<std::size_t>(
      std::count_if(entries.begin(), entries.end(), [&](const LogEntry& e) { return e.level == level; }));
}

// Entries hold escaped text, so a logged newline must be looked for as a backslash followed by n.
std::size_t CaptureSink::countText(std::string_view text) const {
  return static_cast<std::size_t>(
      std::count_if(entries.begin(), entries.end(), [&](const LogEntry& e) { return e.text == text; }));
}

bool CaptureSink::contains(std::string_view fragment) const {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const LogEntry& e) { return e.text.find(fragment) != std::string::npos; });
}

ScopedCapture::ScopedCapture() : sink_(std::make_shared<CaptureSink>()) { Debug::addSink(sink_); }
ScopedCapture::~ScopedCapture() { Debug::removeSink(sink_); }

}  // namespace engine
