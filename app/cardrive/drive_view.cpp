/*
 * Builds the city, puts one car and a chase camera in it, then runs a loop that steps and draws
 * the world until the window closes or the run reaches its last frame. Each pass takes window
 * events into the shared InputActions, steps the world, draws it with a line of driving facts, and
 * then writes the screenshots and state files asked for. A script feeds its keys through the same
 * window events as a player, and its named commands are split between the time before the step and
 * the time after it. Scripted and screenshot runs advance by a fixed time step, other runs by the
 * measured one.
 */
#include "drive_view.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "content/autoplay/autopilot.h"
#include "content/city/city_builder.h"
#include "content/city/city_layout.h"
#include "platform/core/world.h"
#include "platform/files/atomic_file.h"
#include "platform/graphics/camera.h"
#include "platform/graphics/frame_timer.h"
#include "platform/input/input_actions.h"
#include "platform/render/renderer.h"
#include "platform/render/sdl_input.h"
#include "platform/render/window.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/chase_camera.h"

namespace cardrive {
namespace {

using engine::Action;
using engine::Key;

// The world's step in scripted and screenshot runs, so the simulated time depends on the frame
// number and not on how fast frames are drawn.
constexpr float kScriptFrameTime = 1.f / engine::InputScript::kFramesPerSecond;
// Indexed directly with ChaseCamera::mode(), so the order must follow the camera's mode numbers
// and a new mode needs a name here.
const char* const kModeNames[] = {"chase", "far chase", "bonnet", "top-down"};

// F is this tool's second camera key, beside the game's C: it writes as its
// own source, so it neither fights nor releases what the keyboard mapping holds.
constexpr int kExtraKeysSource = 7;

// Called every frame with the key's current level, not just when it changes.
void setButton(engine::InputActions& in, Action a, bool down) {
  if (down)
    in.press(a, kExtraKeysSource);
  else
    in.release(a, kExtraKeysSource);
}

void applyExtraKeys(const engine::InputState& k, engine::InputActions& in) {
  setButton(in, Action::NextCamera, k.key(Key::F));
}

std::string gearText(int gear) { return gear < 0 ? "R" : (gear == 0 ? "N" : std::to_string(gear)); }

// Heading is measured from +z towards +x: a forward vector of (0,0,1) gives 0, (1,0,0) gives 90
// and (-1,0,0) gives -90. The upright value is the height of the car's up vector: 1 on level
// wheels, 0 on its side, -1 on its roof.
nlohmann::json carState(const engine::CarController& car, const engine::ChaseCamera& cam, int frame) {
  const engine::Vec3 p = car.transform().position();
  const engine::Vec3 f = car.transform().forward();
  return {{"frame", frame},
          {"car", car.definition().name},
          {"position", {p.x, p.y, p.z}},
          {"headingDegrees", std::atan2(f.x, f.z) * 57.29578f},
          {"upright", car.transform().up().y},
          {"speedKmh", car.speedKmh()},
          {"rpm", car.engineRpm()},
          {"gear", car.gear()},
          {"manual", car.semiAutomaticGear},
          {"camera", kModeNames[cam.mode()]},
          {"cameraPosition",
           {cam.transform().position().x, cam.transform().position().y, cam.transform().position().z}}};
}

}  // namespace

// True marks a command that carries an argument, here the file to write. A name added to this
// table also needs handling in the loop of runDriveView, before or after the world's step. The
// table is a function static, so the returned reference stays valid.
const std::vector<engine::ScriptCommandSpec>& scriptCommands() {
  static const std::vector<engine::ScriptCommandSpec> commands = {
      {"screenshot", true}, {"state", true}, {"manual", false}, {"automatic", false}, {"quit", false}};
  return commands;
}

// Returns 0 when the run ends normally, by Escape or by closing the window, and 1 after printing
// what failed.
int runDriveView(const DriveSetup& setup) {
  std::string error;
  const auto layout = content::loadCityLayout(content::defaultCityLayoutPath(), error);
  if (!layout) {
    std::fprintf(stderr, "cardrive: %s\n", error.c_str());
    return 1;
  }
  // Declared before the window, renderer and input devices, so it is destroyed after them; the
  // devices hold a pointer to the actions that live in this world.
  engine::World world;
  content::buildCity(world, *layout);
  engine::CarController* car = engine::CarController::spawn(
      world, setup.car, setup.start, engine::angleAxisDegrees(setup.headingDegrees, engine::kUp));
  if (!car) {
    std::fprintf(stderr, "cardrive: the car could not be spawned (see the log)\n");
    return 1;
  }
  car->semiAutomaticGear = setup.manual;
  engine::GameObject* camObject = world.createObject("VEHCamera");
  camObject->setTag("MainCamera");
  auto* lens = camObject->addComponent<engine::Camera>();
  auto* chase = camObject->addComponent<engine::ChaseCamera>();
  chase->target = &car->gameObject();
  engine::InputActions& actions = world.system<engine::InputActions>();
  if (setup.autopilot) {
    auto* pilot = world.createObject("Autopilot")->addComponent<content::Autopilot>();
    pilot->setCar(car);
    // The road graph comes from the same layout the city was built from, so the route matches the
    // streets that are drawn.
    pilot->setRoads(content::RoadGraph::fromCity(*layout));
    pilot->driveTo(*setup.autopilot);
  }

  // Points into setup, which outlives the loop; null means no script.
  const engine::InputScript* script = setup.script ? &*setup.script : nullptr;
  // Also switches off vsync, since the step no longer follows real time, and the Escape key.
  const bool fixedTime = script || !setup.screenshotPath.empty();
  engine::WindowConfig config;
  config.title = "cardrive - " + setup.car.name;
  config.width = setup.width;
  config.height = setup.height;
  config.vsync = !fixedTime;
  config.offscreenFallback = !setup.screenshotPath.empty() && !setup.script;
  auto window = engine::Window::open(config, error);
  if (!window) {
    std::fprintf(stderr, "cardrive: no window: %s\n", error.c_str());
    return 1;
  }
  auto renderer = engine::Renderer::create(*window, error);
  if (!renderer) {
    std::fprintf(stderr, "cardrive: no renderer: %s\n", error.c_str());
    return 1;
  }
  renderer->settings.drawGrid = false;

  // Keys and pads reach the actions through the window's events, so a
  // script's keys drive exactly as a player's do.
  engine::SdlInput devices(*window);
  devices.setTarget(&actions);
  engine::FrameTimer timer;
  auto writeState = [&](const std::string& path, int frame) {
    std::string why;
    if (engine::writeFileAtomically(path, carState(*car, *chase, frame).dump(2) + "\n", &why)) return true;
    std::fprintf(stderr, "cardrive: the state %s could not be written: %s\n", path.c_str(), why.c_str());
    return false;
  };
  for (int frame = 0;; ++frame) {
    std::vector<engine::ScriptCommand> commands;
    if (script) {
      bool pushed = true;
      // Must come before pollEvents: the script's keys go into the window's queue and are picked
      // up in this same frame.
      commands = script->play(*window, frame, pushed);
      if (!pushed) {
        std::fprintf(stderr, "cardrive: the window's event queue refused the script's input\n");
        return 1;
      }
    }
    if (!window->pollEvents()) return 0;
    const engine::InputState& in = window->input();
    if (!fixedTime && in.key(Key::Escape)) return 0;
    const float real = timer.tick(window->seconds());
    // The cap keeps a long stall from becoming one huge physics step: after a 2 s pause the world
    // moves on by 0.1 s.
    const float dt = fixedTime ? kScriptFrameTime : std::min(real, 0.1f);
    applyExtraKeys(in, actions);
    // Gearbox commands are applied before the step so that they count in this frame; if both
    // appear, the later one wins.
    for (const engine::ScriptCommand& c : commands) {
      if (c.name == "manual") car->semiAutomaticGear = true;
      if (c.name == "automatic") car->semiAutomaticGear = false;
    }
    world.frame(dt);
    // Closes the input frame only after the world has stepped, so this frame's presses are still
    // there for the components updating in it.
    actions.endFrame();

    bool quit = false;
    std::vector<std::string> shots;
    // Gathered before drawing because endFrame needs the picture's path. A quit still lets this
    // frame be drawn and its files written.
    for (const engine::ScriptCommand& c : commands) {
      if (c.name == "screenshot") shots.push_back(c.argument);
      quit = quit || c.name == "quit";
    }
    // With frames at 3 and no script, frame 2 is the last, the third one drawn. With neither
    // script nor screenshot this stays false and the loop runs until the user leaves.
    const bool last = script ? (quit || frame >= script->lastFrame())
                             : (!setup.screenshotPath.empty() && frame + 1 >= setup.frames);
    if (last && !setup.screenshotPath.empty()) shots.push_back(setup.screenshotPath);

    renderer->beginFrame();
    engine::CameraView view = lens->view();
    renderer->drawWorld(world, view);
    char hud[160];
    // snprintf cuts the text to the buffer, so a long car name shortens the line instead of
    // overrunning it.
    std::snprintf(hud, sizeof hud, "%s   %3.0f km/h   %4.0f rpm   gear %s%s   camera: %s",
                  setup.car.name.c_str(), std::fabs(car->speedKmh()), car->engineRpm(),
                  gearText(car->gear()).c_str(), car->semiAutomaticGear ? " (manual)" : "",
                  kModeNames[chase->mode()]);
    renderer->drawScreenText({16.f, 16.f}, hud, engine::Color::white(), 22.f);
    renderer->drawScreenText(
        {16.f, 44.f},
        "W/S or arrows: drive, brake, reverse   A/D: steer   space: handbrake   R: reset   "
        "C or F: camera   Q/E: gear down/up (manual)",
        engine::Color{0.85f, 0.85f, 0.85f, 1.f}, 16.f);
    const std::string shot = shots.empty() ? std::string() : shots.front();
    if (!renderer->endFrame(shot)) {
      std::fprintf(stderr, "cardrive: the screenshot %s could not be written\n", shot.c_str());
      return 1;
    }
    // endFrame writes one picture, so further paths asked for in the same frame get copies of the
    // first.
    for (std::size_t i = 1; i < shots.size(); ++i) {
      std::error_code ec;
      std::filesystem::copy_file(shot, shots[i], std::filesystem::copy_options::overwrite_existing, ec);
      if (ec) {
        std::fprintf(stderr, "cardrive: the screenshot %s could not be written\n", shots[i].c_str());
        return 1;
      }
    }
    for (const engine::ScriptCommand& c : commands)
      if (c.name == "state" && !writeState(c.argument, frame)) return 1;
    if (last) {
      if (!setup.statePath.empty() && !writeState(setup.statePath, frame)) return 1;
      return 0;
    }
  }
}

}  // namespace cardrive
