// cardrive [--car FILE] [--start X,Z,HEADING] [--screenshot FILE] [--frames N] [--script FILE]
//          [--state FILE] [--size WxH] [--autopilot X,Z] (plus the engine's flags, --seed among them)
// Drives one car through the city in a window (keys as in the game, read from the window's events
// so a script drives the same way): W/S or the arrows to drive, brake and reverse,
// A/D to steer, space for the handbrake, R to reset, C or F for the camera, Q/E to shift (manual).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "drive_view.h"
#include "platform/app/command_line.h"

namespace {

std::vector<engine::FlagDef> flags() {
  using engine::FlagKind;
  return engine::withEngineFlags({
      {"car", FlagKind::String, "car definition file (default: the taxi)"},
      {"start", FlagKind::String, "where the car starts: X,Z,HEADING (metres, degrees; 0 faces north)"},
      {"screenshot", FlagKind::String, "render --frames frames, write this PNG and exit"},
      {"frames", FlagKind::Int, "frames before the screenshot (default 3)", 1, 1e6},
      {"script", FlagKind::String,
       "timed keys from this file, then exit (see platform/render/input_script.h)"},
      {"state", FlagKind::String, "write the car's state as JSON at the end"},
      {"size", FlagKind::String, "window size WxH (default 1280x720)"},
      {"manual", FlagKind::Switch, "start with the manual gearbox"},
      {"autopilot", FlagKind::String, "X,Z: the self-driving player drives there and stops"},
      {"help", FlagKind::Switch, "show this help"},
  });
}

int usageError(const engine::CommandLine& cl, const std::string& why) {
  std::fprintf(stderr, "cardrive: %s\nusage: cardrive [flags]\n%s", why.c_str(), cl.usage().c_str());
  return 2;
}

template <class T>
bool parseNumber(std::string_view s, T& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

bool parseStart(std::string_view v, engine::Vec3& at, float& heading) {
  float n[3];
  for (int i = 0; i < 3; ++i) {
    const auto comma = v.find(',');
    if ((comma == std::string_view::npos) != (i == 2)) return false;
    if (!parseNumber(v.substr(0, comma), n[i])) return false;
    v = comma == std::string_view::npos ? std::string_view() : v.substr(comma + 1);
  }
  at = {n[0], 0.f, n[1]};
  heading = n[2];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  engine::CommandLine cl(flags());
  if (!cl.parse(argc, argv)) return usageError(cl, cl.error());
  if (cl.has("help")) {
    std::printf("usage: cardrive [flags]\n%s", cl.usage().c_str());
    return 0;
  }
  engine::applyEngineFlags(cl);
  cardrive::DriveSetup setup;
  const std::string carPath = cl.getString("car", std::string(TAXI_CONTENT_DIR) + "/vehicles/taxi.json");
  std::string error;
  auto car = engine::loadCarDefinition(carPath, &error);
  if (!car) {
    std::fprintf(stderr, "cardrive: %s\n", error.c_str());
    return 1;
  }
  setup.car = *car;
  if (cl.has("start") && !parseStart(cl.getString("start"), setup.start, setup.headingDegrees))
    return usageError(cl, "--start wants X,Z,HEADING");
  if (cl.has("size")) {
    const std::string v = cl.getString("size");
    const auto x = v.find('x');
    if (x == std::string::npos || !parseNumber(std::string_view(v).substr(0, x), setup.width) ||
        !parseNumber(std::string_view(v).substr(x + 1), setup.height) || setup.width < 16 ||
        setup.height < 16 || setup.width > 8192 || setup.height > 8192)
      return usageError(cl, "--size wants WxH");
  }
  setup.screenshotPath = cl.getString("screenshot");
  setup.frames = cl.getInt("frames", 3);
  setup.statePath = cl.getString("state");
  if (cl.has("script")) {
    setup.script = engine::InputScript::load(cl.getString("script"), cardrive::scriptCommands(), error);
    if (!setup.script) return usageError(cl, error);
  }
  setup.manual = cl.has("manual");
  if (cl.has("autopilot")) {
    const std::string v = cl.getString("autopilot");
    const auto comma = v.find(',');
    float x = 0.f, z = 0.f;
    if (comma == std::string::npos || !parseNumber(std::string_view(v).substr(0, comma), x) ||
        !parseNumber(std::string_view(v).substr(comma + 1), z) || !std::isfinite(x) || !std::isfinite(z))
      return usageError(cl, "--autopilot wants X,Z");
    setup.autopilot = engine::Vec2{x, z};
  }
  return cardrive::runDriveView(setup);
}
