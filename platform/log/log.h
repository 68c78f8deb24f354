#pragma once
// The debug log: information, warning and error lines fanned out to sinks
// (console, a log file, and a capture sink that tests read back).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogEntry {
  LogLevel level;
  std::string text;
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(const LogEntry& entry) = 0;
};

// The text with every control character (newlines, NUL, escape sequences)
// written as \n, \r, \t or \xNN, so outside text cannot start a forged line.
std::string escapeControlCharacters(std::string_view text);

// Every entry is escaped as above before any sink sees it.
class Debug {
 public:
  static void log(std::string_view text);
  static void print(std::string_view text) { log(text); }
  static void warning(std::string_view text);
  static void error(std::string_view text);
  static void write(LogLevel level, std::string_view text);

  // Sinks are kept in the order added; the console sink is present by default.
  static void addSink(std::shared_ptr<LogSink> sink);
  static void removeSink(const std::shared_ptr<LogSink>& sink);
  static void setConsoleEnabled(bool enabled);
  static void setConsoleMinLevel(LogLevel level);
  // Opens (appends to) a log file; returns false with a console message when it cannot.
  static bool openLogFile(const std::string& path);

  static std::size_t count(LogLevel level);
};

// Keeps every entry in memory; tests install one and inspect it.
class CaptureSink : public LogSink {
 public:
  void write(const LogEntry& entry) override { entries.push_back(entry); }
  std::size_t count(LogLevel level) const;
  std::size_t countText(std::string_view text) const;  // entries equal to text
  bool contains(std::string_view fragment) const;
  std::vector<LogEntry> entries;
};

// Installs a capture sink for the lifetime of the object.
class ScopedCapture {
 public:
  ScopedCapture();
  ~ScopedCapture();
  CaptureSink& operator*() { return *sink_; }
  CaptureSink* operator->() { return sink_.get(); }

 private:
  std::shared_ptr<CaptureSink> sink_;
};

}  // namespace engine
