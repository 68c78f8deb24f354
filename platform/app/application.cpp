/*
 * Holds the process-wide settings and device facts behind the static Application calls, all in one
 * AppState reached through app(). Values set by the command line or by tests replace those
 * otherwise worked out on request: folders from the environment, memory from /proc/meminfo.
 * Quality goes from memory size to a level, and from the level to drawing figures in
 * graphicsQuality. Only the quit flag is atomic, so the rest needs calls from one thread or
 * outside locking.
 */
#include "platform/app/application.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/log/log.h"

extern char** environ;

namespace engine {
namespace {
struct AppState {
  std::atomic<bool> quit{false};  // lock-free, so a signal handler may ask to quit
  bool headless = true;
  bool runInBackground = false;
  std::string dataDir;
  std::string configDir;
  int memoryMb = -1;
  int quality = 2;
  Application::WindowMode windowMode = Application::WindowMode::AsProgramAsks;
  int screenWidth = 0, screenHeight = 0;
  bool focused = true;
  int nextListener = 1;
  std::vector<std::pair<int, Application::FocusListener>> focusListeners;
  std::vector<std::string> opened;
  std::vector<pid_t> openers;  // xdg-open processes not reaped yet
};
AppState& app() {
  static AppState s;
  return s;
}

// A relative path in the variable is ignored. With XDG_DATA_HOME unset and HOME=/home/u the data
// folder is /home/u/.local/share/taxicity; with HOME unset or empty it falls under /tmp. The
// folder is not created here.
std::string xdgDir(const char* var, const char* fallbackUnderHome) {
  if (const char* v = std::getenv(var); v && *v == '/') return std::string(v) + "/taxicity";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/" + fallbackUnderHome + "/taxicity";
}

int readMemInfoMb() {
  std::ifstream f("/proc/meminfo");
  std::string key;
  long kb = 0;
  // Each pass reads a label and a number, then drops the rest of the line, such as "kB". A
  // MemTotal of 8052000 kB gives 8052000 / 1024 = 7863 MB, rounded down. A line that does not fit
  // the pattern ends the loop and leads to the 4096 fallback.
  while (f >> key >> kb) {
    if (key == "MemTotal:") return static_cast<int>(kb / 1024);
    f.ignore(256, '\n');
  }
  return 4096;
}
}  // namespace

void Application::quit() { app().quit = true; }
bool Application::quitRequested() { return app().quit; }
void Application::clearQuit() { app().quit = false; }

void Application::openURL(const std::string& url) {
  // Recorded before any check, so openedURLs also lists refused addresses and those a headless run
  // only logs.
  app().opened.push_back(url);
  const bool allowed =
      url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0 || url.rfind("mailto:", 0) == 0;
  if (!allowed) {
    Debug::warning("not opening address with an unsupported scheme: " + url);
    return;
  }
  if (app().headless) {
    Debug::log("open address: " + url);
    return;
  }
  // The address is one argument to xdg-open: no shell ever sees it.
  pid_t pid;
  std::string prog = "xdg-open";
  char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    Debug::warning("could not start xdg-open for " + url);
    return;
  }
  // Reap without blocking the frame: the opener usually outlives this call,
  // so earlier ones are collected here, on the next open.
  auto& openers = app().openers;
  openers.push_back(pid);
  // With WNOHANG, waitpid gives 0 while the child still runs; its pid once reaped, or -1 when
  // there is no such child, drops the entry.
  std::erase_if(openers, [](pid_t p) { return waitpid(p, nullptr, WNOHANG) != 0; });
}

void Application::setHeadless(bool headless) { app().headless = headless; }
bool Application::isHeadless() { return app().headless; }
const std::vector<std::string>& Application::openedURLs() { return app().opened; }

std::string Application::persistentDataPath() {
  return app().dataDir.empty() ? xdgDir("XDG_DATA_HOME", ".local/share") : app().dataDir;
}
void Application::setDataDir(const std::string& dir) { app().dataDir = dir; }
std::string Application::configPath() {
  return app().configDir.empty() ? xdgDir("XDG_CONFIG_HOME", ".config") : app().configDir;
}
void Application::setConfigDir(const std::string& dir) { app().configDir = dir; }

bool Application::runInBackground() { return app().runInBackground; }
void Application::setRunInBackground(bool run) { app().runInBackground = run; }

int Application::systemMemorySize() {
  if (app().memoryMb < 0) app().memoryMb = readMemInfoMb();
  return app().memoryMb;
}
void Application::setSystemMemorySize(int megabytes) { app().memoryMb = megabytes; }
int Application::graphicsQualityLevel() { return app().quality; }
void Application::setGraphicsQualityLevel(int level) {
  const int clamped = std::clamp(level, 0, kMaxQualityLevel);
  if (clamped != level)
    Debug::warning("graphics quality level " + std::to_string(level) + " does not exist; using " +
                   std::to_string(clamped));
  app().quality = clamped;
}
int Application::qualityLevelForMemory(int megabytes) { return megabytes <= 2048 ? 0 : kMaxQualityLevel; }
int Application::applyDeviceQualityLevel() {
  setGraphicsQualityLevel(qualityLevelForMemory(systemMemorySize()));
  return graphicsQualityLevel();
}

Application::WindowMode Application::windowMode() { return app().windowMode; }
void Application::setWindowMode(WindowMode mode) { app().windowMode = mode; }
void Application::setScreenSize(int width, int height) {
  // Both sides must be positive or neither counts: 1280 x 0 is stored as 0 x 0, the program's own
  // size.
  const bool valid = width > 0 && height > 0;
  app().screenWidth = valid ? width : 0;
  app().screenHeight = valid ? height : 0;
}
int Application::screenWidth() { return app().screenWidth; }
int Application::screenHeight() { return app().screenHeight; }

int Application::addFocusListener(FocusListener listener) {
  // Ids count up from 1 and are not handed out again, so removing an old id twice cannot drop a
  // newer listener.
  const int id = app().nextListener++;
  app().focusListeners.emplace_back(id, std::move(listener));
  return id;
}
void Application::removeFocusListener(int id) {
  std::erase_if(app().focusListeners, [id](const auto& l) { return l.first == id; });
}
void Application::notifyFocusChanged(bool focused) {
  if (app().focused == focused) return;
  // Set before the calls, so isFocused agrees with what the listeners are told.
  app().focused = focused;
  // A copy: a listener may add or remove listeners.
  const auto listeners = app().focusListeners;
  // Because the loop runs over the copy, a listener removed during this round is still called in
  // it, and one added waits for the next change.
  for (const auto& [id, fn] : listeners)
    if (fn) fn(focused);
}
bool Application::isFocused() { return app().focused; }

GraphicsQuality graphicsQuality(int level) {
  GraphicsQuality q;
  q.level = std::clamp(level, 0, Application::kMaxQualityLevel);
  // Each case changes only what differs from the defaults in GraphicsQuality, so level 1 keeps
  // text shadows and fog, and level 2 changes just the redraw interval, from 1 to 2.
  switch (q.level) {
    case 0:
      q.renderTextureScale = 0.5f;
      q.renderTextureInterval = 4;
      q.drawDistance = 600.f;
      q.labelDistance = 120.f;
      q.textShadows = false;
      q.fog = false;
      break;
    case 1:
      q.renderTextureScale = 0.75f;
      q.renderTextureInterval = 3;
      q.drawDistance = 1000.f;
      q.labelDistance = 180.f;
      break;
    default:
      // The mini-map is a second view of the city with its own shadows; at
      // 30 redraws a second it reads the same.
      q.renderTextureInterval = 2;
      break;
  }
  return q;
}

}  // namespace engine
