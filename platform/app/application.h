#pragma once
// Application and device facts: quitting, opening an outside address, the
// private data folder, and the device figures the game adapts to.
#include <functional>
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
  // Graphics quality 0 (lowest) .. 2 (highest); renderers read it each frame
  // (see GraphicsQuality). Levels outside the range are clamped.
  static constexpr int kMaxQualityLevel = 2;
  static int graphicsQualityLevel();
  static void setGraphicsQualityLevel(int level);
  // The device rule: level 0 with 2048 MB of memory or less, else level 2.
  static int qualityLevelForMemory(int megabytes);
  // Sets the level the device rule gives for systemMemorySize(), and returns it.
  static int applyDeviceQualityLevel();

  // How windows open: as the program asks, or as --windowed, --fullscreen
  // and --screensize WxH asked. The window applies these when it opens.
  enum class WindowMode { AsProgramAsks, Windowed, Fullscreen };
  static WindowMode windowMode();
  static void setWindowMode(WindowMode mode);
  // 0 x 0: the program's own size.
  static void setScreenSize(int width, int height);
  static int screenWidth();
  static int screenHeight();

  // Focus of the application's window: listeners hear every change (the
  // game pauses its audio when focus goes). The window reports changes here;
  // headless runs and tests may report them too.
  using FocusListener = std::function<void(bool focused)>;
  static int addFocusListener(FocusListener listener);  // an id for removeFocusListener
  static void removeFocusListener(int id);
  static void notifyFocusChanged(bool focused);
  static bool isFocused();
};

// What a quality level changes in what is drawn.
struct GraphicsQuality {
  int level = 2;
  float renderTextureScale = 1.f;  // of a camera picture's asked size (the mini-map)
  int renderTextureInterval = 1;   // frames between redraws of a camera picture
  float drawDistance = 2000.f;     // metres: the far limit of the main view
  float labelDistance = 250.f;     // metres: 3D labels further away are skipped
  bool textShadows = true;         // interface texts that ask for a shadow get one
  bool fog = true;
};
GraphicsQuality graphicsQuality(int level);
inline GraphicsQuality currentGraphicsQuality() {
  return graphicsQuality(Application::graphicsQualityLevel());
}

}  // namespace engine
