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
  std::vector<std::string> opened;
  std::vector<pid_t> openers;  // xdg-open processes not reaped yet
};
AppState& app() {
  static AppState s;
  return s;
}

std::string xdgDir(const char* var, const char* fallbackUnderHome) {
  if (const char* v = std::getenv(var); v && *v == '/') return std::string(v) + "/taxicity";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/" + fallbackUnderHome + "/taxicity";
}

int readMemInfoMb() {
  std::ifstream f("/proc/meminfo");
  std::string key;
  long kb = 0;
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
void Application::setGraphicsQualityLevel(int level) { app().quality = level; }

}  // namespace engine
