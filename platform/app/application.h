#pragma once
// Application and device facts: quitting, opening an outside address, the
// private data folder, and the device figures the game adapts to.
#include <string>
#include <vector>

namespace engine {

class Application {
 public:
  static void quit();
  static bool quitRequested();
  static void clearQuit();

  // Opens an address in the user's browser, started without a shell; in a
  // headless run it is only logged. Only http(s) and mailto addresses open.
  static void openURL(const std::string& url);
  static void setHeadless(bool headless);
  static bool isHeadless();
  static const std::vector<std::string>& openedURLs();  // what was asked, for tests

  // The private data folder (XDG data home/taxicity unless overridden by --data-dir).
  static std::string persistentDataPath();
  static void setDataDir(const std::string& dir);
  // The user's configuration folder (XDG config home/taxicity), for stored settings.
  static std::string configPath();
  static void setConfigDir(const std::string& dir);

  static bool runInBackground();
  static void setRunInBackground(bool run);
  // Outside the scene editor (always, for this engine).
  static bool isEditor() { return false; }

  // Device memory in MB, read from the system unless overridden.
  static int systemMemorySize();
  static void setSystemMemorySize(int megabytes);
  static int graphicsQualityLevel();
  static void setGraphicsQualityLevel(int level);
};

}  // namespace engine
