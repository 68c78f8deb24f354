// uidemo [--screenshot FILE] [--frames N] [--script FILE] [--looks] [--ui FILE] [--layout FILE]
//        (plus the engine's flags: --seed K, --windowed, --fullscreen, --screensize WxH, --quality N, ...)
// The city behind an interface with every widget kind: panels, texts, fills,
// buttons, a slider, a faded canvas group, the mini-map and the driving
// controls. With --screenshot it renders N frames (3 by default), writes the
// PNG and exits.
#include <cstdio>

#include "content/city/city_builder.h"
#include "content/city/city_layout.h"
#include "content/ui/demo_screen.h"
#include "platform/app/command_line.h"
#include "platform/app/program_start.h"
#include "platform/core/world.h"
#include "platform/render/renderer.h"
#include "platform/render/viewer.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_definition.h"

namespace {

std::vector<engine::FlagDef> flags() {
  using engine::FlagKind;
  return engine::withEngineFlags({
      {"screenshot", FlagKind::String, "render --frames frames, write this PNG and exit"},
      {"frames", FlagKind::Int, "frames before the screenshot (default 3)", 1, 100000},
      {"script", FlagKind::String,
       "timed input from this file (click X Y, key NAME, screenshot FILE, quit, ...)"},
      {"looks", FlagKind::Switch, "show the buttons' hover, pressed and focused looks side by side"},
      {"ui", FlagKind::String, "the interface layout (default content/ui/demo.json)"},
      {"layout", FlagKind::String, "the city layout (default content/city/city.json)"},
      {"help", FlagKind::Switch, "show this help"},
  });
}

}  // namespace

int main(int argc, char** argv) {
  engine::ProgramStart program("uidemo", flags());
  if (const auto code = program.open(argc, argv, {"screenshot", "script", "ui", "layout"})) return *code;
  const engine::CommandLine& cl = program.commandLine();
  engine::applyEngineFlags(cl);

  std::string error;
  const auto city = content::loadCityLayout(
      cl.has("layout") ? std::filesystem::path(cl.getString("layout")) : content::defaultCityLayoutPath(),
      error);
  if (!city) {
    std::fprintf(stderr, "uidemo: %s\n", error.c_str());
    return 1;
  }
  std::optional<engine::InputScript> script;
  if (cl.has("script")) {
    script = engine::InputScript::load(cl.getString("script"), engine::viewerScriptCommands(), error);
    if (!script) {
      std::fprintf(stderr, "uidemo: %s: %s\n", cl.getString("script").c_str(), error.c_str());
      return 1;
    }
  }

  engine::World world;
  content::buildCity(world, *city);
  const engine::Vec2 mid = (city->boundsMin + city->boundsMax) * 0.5f;
  content::DemoOptions demo;
  demo.mapCentre = engine::Vec3(mid.x, 0.f, mid.y);
  demo.previewLooks = cl.has("looks");
  const std::filesystem::path ui =
      cl.has("ui") ? std::filesystem::path(cl.getString("ui")) : content::defaultDemoLayoutPath();
  if (!content::buildUiDemo(world, ui, demo, error)) {
    std::fprintf(stderr, "uidemo: %s\n", error.c_str());
    return 1;
  }

  engine::ViewerOptions options;
  options.window.title = "uidemo - " + city->name;
  options.window.vsync = !cl.has("screenshot") && !cl.has("script");
  options.screenshotPath = cl.getString("screenshot");
  options.frames = cl.getInt("frames", 3);
  options.showPanels = false;
  options.escapeQuits = false;  // Esc is the interface's "back"
  options.focusKeys = true;
  options.script = script ? &*script : nullptr;
  // A taxi in the street below the interface, as in the game.
  const engine::Vec3 street{2.f, 0.05f, -30.f};
  std::string carError;
  const auto taxi = engine::loadCarDefinition(
      (std::filesystem::path(TAXI_CONTENT_DIR) / "vehicles" / "taxi.json").string(), &carError);
  if (taxi)
    engine::CarController::spawn(world, *taxi, street, engine::eulerDegrees(0.f, 20.f, 0.f));
  else
    std::fprintf(stderr, "uidemo: no taxi: %s\n", carError.c_str());
  options.camera.target = street + engine::Vec3(0.f, 1.f, 0.f);
  options.camera.distance = 16.f;
  options.camera.yaw = 35.f;
  options.camera.pitch = 18.f;
  // The interface is the subject: no ground grid round the city.
  return engine::runViewer(world, options,
                           [](engine::ViewerFrame& f) { f.renderer.settings.drawGrid = false; });
}
