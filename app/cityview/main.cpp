// cityview [--seed K] [--screenshot FILE] [--frames N] [--measure N] [--layout FILE] [--figures N]
//          [--size WxH] [--view X,Z,DISTANCE,YAW,PITCH | --view street|bay|quay|plaza] [--showcase]
//          [--no-panels] [--quality N] [--windowed] [--fullscreen] [--screensize WxH] [--threads N]
// Builds the city in a world and opens it in a window to fly around; with
// --screenshot it renders N frames (3 by default), writes the PNG and exits.
#include <cctype>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "city_overlay.h"
#include "content/city/city_builder.h"
#include "content/city/city_layout.h"
#include "content/city/city_showcase.h"
#include "platform/app/application.h"
#include "platform/app/command_line.h"
#include "platform/core/world.h"
#include "platform/jobs/jobs.h"
#include "platform/random/random.h"
#include "platform/render/viewer.h"

namespace {

// Kept by hand: an option added to parseArgs has to be added here too.
constexpr const char* kUsage =
    "usage: cityview [--seed K] [--screenshot FILE] [--frames N] [--measure N] [--layout FILE] [--figures "
    "N]\n"
    "                [--size WxH] [--view X,Z,DISTANCE,YAW,PITCH | --view street|bay|quay|plaza] "
    "[--showcase]\n"
    "                [--no-panels] [--quality N] [--windowed] [--fullscreen] [--screensize WxH] [--threads N]\n"
    "  --showcase  a taxi and a car on a street, a parking bay and the finish marker\n"
    "  --measure N with --screenshot: time N more frames and print their frame times\n"
    "  --threads N threads for the frame's parallel passes, as the game's (default 2)\n";

// Succeeds only when the whole text is one number in range: "12x", an empty text and "+5" all
// fail. After "12x" the output already holds 12, so callers must not use it on false.
template <class T>
bool parseNumber(std::string_view s, T& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// The values here are the defaults for options not given. A quality of -1 leaves the engine's own
// level alone.
struct Args {
  bool seeded = false;
  std::uint64_t seed = 0;
  std::string screenshot;
  int frames = 3;
  std::string layout;
  int figures = 0;
  int width = 1280, height = 720;
  bool hasView = false;
  float view[5] = {};  // target x, z, distance, yaw, pitch
  std::string namedView;
  bool showcase = false;
  int measure = 0;
  int quality = -1;
  bool panels = true;
  int threads = 2;
};

// Takes exactly five numbers: the first four must be followed by a comma and the fifth must not.
// "0,0,120,20,40" passes, while four or six numbers fail. The distance must be above zero. On
// failure some of the output may already be overwritten.
bool parseView(std::string_view v, float (&out)[5]) {
  for (int i = 0; i < 5; ++i) {
    const auto comma = v.find(',');
    if ((comma == std::string_view::npos) != (i == 4)) return false;
    if (!parseNumber(v.substr(0, comma), out[i])) return false;
    v = comma == std::string_view::npos ? std::string_view() : v.substr(comma + 1);
  }
  return out[2] > 0.f;
}

// Returns false at the first option that is unknown, lacks its value or has a bad one; main then
// prints the usage. Options without a value are matched first, because everything below consumes
// the next argument.
bool parseArgs(int argc, char** argv, Args& a) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--no-panels") {
      a.panels = false;
      continue;
    }
    if (arg == "--windowed" || arg == "--fullscreen") {
      // Goes straight to the application rather than into Args, so it takes effect while parsing,
      // and the last of the two flags wins.
      engine::Application::setWindowMode(arg == "--fullscreen" ? engine::Application::WindowMode::Fullscreen
                                                               : engine::Application::WindowMode::Windowed);
      continue;
    }
    if (arg == "--showcase") {
      a.showcase = true;
      continue;
    }
    if (i + 1 >= argc) return false;  // every other option takes a value
    const std::string_view v = argv[++i];
    bool ok = true;
    if (arg == "--seed") {
      ok = a.seeded = parseNumber(v, a.seed);
    } else if (arg == "--screenshot") {
      a.screenshot = v;
      ok = !v.empty();
    } else if (arg == "--frames") {
      ok = parseNumber(v, a.frames) && a.frames >= 1;
    } else if (arg == "--layout") {
      a.layout = v;
    } else if (arg == "--figures") {
      ok = parseNumber(v, a.figures) && a.figures >= 0;
    } else if (arg == "--size") {
      const auto x = v.find('x');
      // The test for a missing x comes first, since the substr calls rely on its position. Each
      // side must be from 16 to 8192 pixels.
      ok = x != std::string_view::npos && parseNumber(v.substr(0, x), a.width) &&
           parseNumber(v.substr(x + 1), a.height) && a.width >= 16 && a.height >= 16 && a.width <= 8192 &&
           a.height <= 8192;
    } else if (arg == "--screensize") {
      ok = engine::parseScreenSize(v, a.width, a.height);
    } else if (arg == "--view") {
      // A leading letter means a named view; a digit or a minus sign goes to the number parser.
      // The name is checked only in main, once the showcase exists. The cast matters because
      // isalpha is undefined for negative char values.
      if (!v.empty() && std::isalpha(static_cast<unsigned char>(v.front())))
        a.namedView = v;
      else
        ok = a.hasView = parseView(v, a.view);
    } else if (arg == "--measure") {
      ok = parseNumber(v, a.measure) && a.measure >= 0;
    } else if (arg == "--threads") {
      ok = parseNumber(v, a.threads) && a.threads >= 1;
    } else if (arg == "--quality") {
      ok = parseNumber(v, a.quality) && a.quality >= 0;
    } else {
      ok = false;
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// Returns 2 for bad arguments or an unknown view name and 1 when the layout cannot be loaded;
// otherwise the viewer's own result is the exit code.
int main(int argc, char** argv) {
  Args args;
  if (!parseArgs(argc, argv, args)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Must come before the world is filled, because addFigures draws from this generator. Without
  // --seed the crowd differs from run to run.
  if (args.seeded)
    engine::Random::seed(args.seed);
  else
    engine::Random::seedFromClock();

  std::string error;
  const auto layout = content::loadCityLayout(
      args.layout.empty() ? content::defaultCityLayoutPath() : std::filesystem::path(args.layout), error);
  if (!layout) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }
  engine::Jobs::setThreads(args.threads);
  engine::World world;
  content::buildCity(world, *layout);
  cityview::addFigures(world, *layout, args.figures);
  if (args.quality >= 0) engine::Application::setGraphicsQualityLevel(args.quality);
  // Called with or without --showcase, since the result is also what the named views are looked up
  // in.
  const content::Showcase showcase = content::buildShowcase(world, *layout, args.showcase);

  engine::ViewerOptions options;
  options.window.title = "cityview - " + layout->name;
  options.window.width = args.width;
  options.window.height = args.height;
  // A screenshot run has nobody watching, so it does not wait for the display.
  options.window.vsync = args.screenshot.empty();
  options.screenshotPath = args.screenshot;
  options.frames = args.frames;
  options.showPanels = args.panels;
  options.measureFrames = args.measure;
  // An elevated three-quarter view from the south-west over the middle of the city.
  const engine::Vec2 mid = (layout->boundsMin + layout->boundsMax) * 0.5f;
  // The length of the city's diagonal, so the opening distance grows with the city: bounds of 300
  // by 400 m give 500, and a distance of 260.
  const float span = glm::length(layout->boundsMax - layout->boundsMin);
  options.camera.target = engine::Vec3(mid.x, 0.f, mid.y);
  options.camera.distance = span * 0.52f;
  options.camera.yaw = 20.f;
  options.camera.pitch = 40.f;
  if (args.hasView) {
    options.camera.target = engine::Vec3(args.view[0], 0.f, args.view[1]);
    options.camera.distance = args.view[2];
    // orbit takes changes, not angles, so the preset is subtracted: a yaw of 90 asked for over the
    // preset 20 turns by 70.
    options.camera.orbit(args.view[3] - options.camera.yaw, args.view[4] - options.camera.pitch);
  }
  // Replaces the whole camera, so a named view wins when numbers were given as well.
  if (!args.namedView.empty()) {
    const auto named = content::showcaseView(showcase, args.namedView);
    if (!named) {
      std::fprintf(stderr, "error: no view named \"%s\" (street, bay, quay, plaza)\n",
                   args.namedView.c_str());
      return 2;
    }
    options.camera = *named;
  }
  // Keeps a reference to the layout, and the callback below refers to the overlay; both live until
  // runViewer returns.
  cityview::CityOverlay overlay(*layout);
  return engine::runViewer(world, options, [&](engine::ViewerFrame& f) { overlay.frame(f); });
}
