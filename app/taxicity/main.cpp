// The game: a window at the consent scene (or straight into a level), or the
// same game headless with --no-graphics. Argument parsing and the frame loop;
// the game itself is content/game and the scenes it builds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "content/game/autoplay_player.h"
#include "content/game/game_run.h"
#include "content/game/game_state.h"
#include "game/persistence/save_data.h"
#include "game/persistence/tallo_save_load.h"
#include "game/session/game_manager.h"
#include "platform/app/application.h"
#include "platform/app/command_line.h"
#include "platform/audio/audio_source.h"
#include "platform/engine.h"
#include "platform/graphics/camera.h"
#include "platform/graphics/frame_timer.h"
#include "platform/jobs/jobs.h"
#include "platform/render/input_script.h"
#include "platform/render/renderer.h"
#include "platform/render/sdl_input.h"
#include "platform/render/ui_renderer.h"
#include "platform/render/window.h"
#include "platform/settings/stored_settings.h"
#include "platform/ui/handler_registry.h"

namespace {

// Turns the command line into Options, loads the stored progress, then builds one World and one
// GameRun that either loop drives. Both loops step the world and call run.afterFrame() until
// run.done(). The window loop adds device input, an optional script of timed commands, drawing and
// screenshots around that step. main then prints the summary, stores the settings and picks the
// exit code: 2 for bad flags or a bad script, 1 for a failure at run time, 0 otherwise.
constexpr const char* kVersion = "taxicity 0.1";
constexpr float kFixedStep = 1.f / 60.f;

struct Options {
  bool graphics = true;
  bool json = false;
  // The window loop reads this only as the index of the frame to photograph.
  std::int64_t frames = 0;  // headless bound; 0 none
  std::string screenshot, script, state;
  content::GameRunOptions run;
};

// A failed open leaves the stream failed and turns the later writes into no-ops, so the one check
// at the end reports it too.
bool writeState(engine::World& world, const std::string& path) {
  std::ofstream out(path, std::ios::trunc);
  out << content::gameState(world).dump(2) << '\n';
  return static_cast<bool>(out);
}

// Headless: the fixed-step loop until the run ends.
int runHeadless(engine::World& world, content::GameRun& run, const Options& o) {
  engine::HeadlessRunner runner(world, kFixedStep);
  for (std::int64_t frame = 0; !run.done(); ++frame) {
    // With --frames 3, frames 0, 1 and 2 run and the loop ends at 3, even if the run is not done.
    if (o.frames > 0 && frame >= o.frames) break;
    runner.runFrames(1);
    run.afterFrame();
  }
  return 0;
}

int runWindow(engine::World& world, content::GameRun& run, const Options& o, std::vector<float>& frameMs) {
  std::string error;
  std::optional<engine::InputScript> script;
  if (!o.script.empty()) {
    // Loaded before the window opens, so a bad script fails without one. The flag is true for the
    // commands whose argument the loop reads; quit has none.
    script = engine::InputScript::load(
        o.script, {{"screenshot", true}, {"state", true}, {"press", true}, {"await", true}, {"quit", false}},
        error);
    if (!script) {
      std::fprintf(stderr, "taxicity: %s: %s\n", o.script.c_str(), error.c_str());
      return 2;
    }
  }
  engine::WindowConfig config;
  // Time is simulated in these runs, so waiting for the display would only slow them.
  config.vsync = o.screenshot.empty() && !script;
  config.offscreenFallback = !o.screenshot.empty() && !script;
  auto window = engine::Window::open(config, error);
  if (!window) {
    std::fprintf(stderr, "taxicity: no usable display (%s); run with --no-graphics to play headless\n",
                 error.c_str());
    return 1;
  }
  auto renderer = engine::Renderer::create(*window, error);
  if (!renderer) {
    std::fprintf(stderr, "taxicity: cannot draw: %s\n", error.c_str());
    return 1;
  }
  auto ui = engine::UiRenderer::create(error);
  if (!ui) {
    std::fprintf(stderr, "taxicity: cannot draw the interface: %s\n", error.c_str());
    return 1;
  }
  renderer->settings.drawGrid = false;
  // Captures the local ui by reference, and ui is destroyed before the renderer, so the overlay
  // may be called only while this function's loop runs.
  renderer->overlay = [&ui] { ui->draw(); };
  engine::SdlInput devices(*window);
  engine::AudioOutput::open();  // without a sound device the game plays silent; the reason is logged
  const int focusListener = engine::Application::addFocusListener(
      [](bool focused) { engine::AudioListener::setApplicationPaused(!focused); });

  // Scripted and screenshot runs step a fixed 1/60 s so they repeat exactly.
  const bool fixed = script || !o.screenshot.empty();
  // -1 matches no frame: with a script, its own commands decide what is captured and --screenshot
  // sets no shot. Frames count from 0, so the default 120 is written after 121 steps.
  const int shotFrame = o.screenshot.empty() || script ? -1 : static_cast<int>(o.frames > 0 ? o.frames : 120);
  engine::FrameTimer timer;
  int code = 0;
  // "await PANEL" stops the script's clock until that panel opens, so a walk
  // keeps step with a level however long its drive takes.
  int scriptFrame = 0;
  std::optional<engine::ScriptCommand> awaiting;
  int awaitingSince = 0;
  constexpr int kAwaitFrames = 600 * engine::InputScript::kFramesPerSecond;
  for (int frame = 0; !run.done(); ++frame) {
    std::vector<engine::ScriptCommand> commands;
    if (script && !awaiting) {
      bool pushed = true;
      // Played before pollEvents(), so events queued here are read in the same frame. scriptFrame
      // moves only on this line, which is what makes an await hold the script still.
      commands = script->play(*window, scriptFrame++, pushed);
      if (!pushed) engine::Debug::warning("the input script's events did not all fit SDL's queue");
    }
    if (!window->pollEvents()) {
      // Leaves by break rather than return, so the state file, the listener and the audio device
      // are still dealt with below.
      run.quit();
      break;
    }
    const float real = timer.tick(window->seconds());
    // Frames 0 and 1 are left out, which keeps start-up out of the times in the summary.
    // Fixed-step runs still record real durations here.
    if (frame > 1) frameMs.push_back(timer.lastMs());
    ui->handleInput(world, *window);
    world.frame(fixed ? kFixedStep : real);
    run.afterFrame();

    renderer->beginFrame();
    ui->prepare(world, *renderer, window->drawableSize());
    engine::Camera* camera = engine::Camera::main(world);
    renderer->drawWorld(world, camera ? camera->view() : engine::CameraView{});
    // An empty name means no file. One shot fits in a frame, so of several screenshot commands on
    // it the last one wins.
    std::string shot = frame == shotFrame ? o.screenshot : std::string();
    bool quit = frame == shotFrame;
    for (const engine::ScriptCommand& c : commands) {
      if (c.name == "screenshot") shot = c.argument;
      // Commands act after the step, so the state written is the one this frame reached.
      if (c.name == "state" && !writeState(world, c.argument))
        engine::Debug::error("the state file \"" + c.argument + "\" could not be written");
      if (c.name == "press" && !engine::ui::HandlerRegistry::invoke(world, c.argument))
        engine::Debug::warning("script line " + std::to_string(c.line) + ": no button \"" + c.argument +
                               "\"");
      if (c.name == "await") {
        // Checked just below in this same frame, so a panel that is already open does not delay
        // the script.
        awaiting = c;
        awaitingSince = frame;
      }
      if (c.name == "quit") quit = true;
    }
    if (awaiting) {
      const std::vector<std::string> open = content::openPanels(world);
      if (std::find(open.begin(), open.end(), awaiting->argument) != open.end()) {
        awaiting.reset();
      } else if (frame - awaitingSince > kAwaitFrames) {
        engine::Debug::error("script line " + std::to_string(awaiting->line) + ": the panel \"" +
                             awaiting->argument + "\" did not open within 600 s");
        code = 1;
        quit = true;
      }
    }
    if (!renderer->endFrame(shot)) {
      engine::Debug::error("the screenshot \"" + shot + "\" could not be written");
      code = 1;
    }
    // A quit takes effect once its frame is drawn. A script also gets a few frames to settle: with
    // lastFrame() 100, scriptFrame reaches 105 after script frame 104 has played. A pending await
    // keeps scriptFrame still, so it cannot end the run this way.
    if (quit || (script && scriptFrame > script->lastFrame() + 4)) {
      run.quit();
      break;
    }
  }
  if (!o.state.empty()) writeState(world, o.state);
  engine::Application::removeFocusListener(focusListener);
  // The device's thread mixes until the device is closed; left open, it
  // renders on while exit destroys the mixer under it.
  engine::AudioOutput::close();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  engine::CommandLine cl(engine::withEngineFlags({
      {"no-graphics", engine::FlagKind::Switch, "run the game with no window and no audio device"},
      {"level", engine::FlagKind::Int, "start straight in career level N", 1, 999},
      {"free-mode", engine::FlagKind::Switch, "start straight in a free drive"},
      {"tutorial", engine::FlagKind::Switch, "start in the tutorial scene: the first car to try out"},
      {"vehicle", engine::FlagKind::Int, "the car for a direct start, an index from 0", 0, 99},
      {"autoplay", engine::FlagKind::Switch, "the game plays each level by itself (demo mode)"},
      {"seconds", engine::FlagKind::Double, "stop after S simulated seconds (result \"timeout\")", 0, 1e7},
      {"frames", engine::FlagKind::Int, "stop after N frames; with --screenshot, the frame to write", 1, 1e9},
      {"json", engine::FlagKind::Switch, "print a one-line JSON summary at the end"},
      {"screenshot", engine::FlagKind::String, "write a PNG of the window after --frames (default 120)"},
      {"script", engine::FlagKind::String, "play timed input and commands from a file"},
      {"state", engine::FlagKind::String, "write the game's state as JSON at the end"},
      {"threads", engine::FlagKind::Int,
       "threads for the crowd's parallel passes (default 2); results do not depend on it", 1,
       engine::Jobs::kMaxThreads},
      {"version", engine::FlagKind::Switch, "print the version"},
      {"help", engine::FlagKind::Switch, "show the flags"},
  }));
  if (!cl.parse(argc, argv)) {
    std::fprintf(stderr, "taxicity: %s\n%s", cl.error().c_str(), cl.usage().c_str());
    return 2;
  }
  // Help and version are answered before the flags are checked against each other and before
  // progress is loaded.
  if (cl.has("help")) {
    std::printf("usage: taxicity [flags]\n%s", cl.usage().c_str());
    return 0;
  }
  if (cl.has("version")) {
    std::printf("%s\n", kVersion);
    return 0;
  }
  if (int(cl.has("level")) + int(cl.has("free-mode")) + int(cl.has("tutorial")) > 1) {
    std::fprintf(stderr, "taxicity: --level, --free-mode and --tutorial exclude each other\n");
    return 2;
  }
  Options o;
  o.graphics = !cl.has("no-graphics");
  o.json = cl.has("json");
  o.frames = cl.getInt("frames", 0);
  o.screenshot = cl.getString("screenshot", "");
  o.script = cl.getString("script", "");
  o.state = cl.getString("state", "");
  o.run.level = cl.getInt("level", 0);
  o.run.freeMode = cl.has("free-mode");
  o.run.tutorial = cl.has("tutorial");
  o.run.vehicle = cl.getInt("vehicle", 0);
  o.run.seconds = cl.getDouble("seconds", 0.0);
  // A player who started straight in a level goes on from its result panel;
  // a bounded or headless run ends there, with its summary.
  o.run.stopAtLevelEnd = o.json || o.run.seconds > 0.0 || !o.graphics;
  if (!o.graphics && (!o.screenshot.empty() || !o.script.empty())) {
    std::fprintf(stderr, "taxicity: --screenshot and --script need the window (drop --no-graphics)\n");
    return 2;
  }
  // Seeded before the world and the run exist, so whatever they draw at random follows the seed.
  const auto seed = engine::applyEngineFlags(cl);
  engine::Jobs::setThreads(cl.getInt("threads", 2));
  engine::Application::setHeadless(!o.graphics);
  // With --json, main prints only the summary to standard output, so a caller can parse it.
  if (!o.json) std::printf("taxicity: seed %llu\n", static_cast<unsigned long long>(seed));

  bool stored = true;
  if (!GameManager::Instance().Initialized) {
    // A fresh instance is in place before the load, and setting Initialized afterwards keeps later
    // checks from replacing it.
    SaveData::Instance = std::make_shared<SaveData>();
    stored = Tallo_SaveLoad::LoadProgress();
    GameManager::Instance().Initialized = true;
  }
  if (!stored)
    std::fprintf(stderr,
                 "taxicity: your progress could not be stored in %s; nothing won this run will be kept\n",
                 Tallo_SaveLoad::GetSavePath().c_str());
  if (!o.json)
    std::printf("taxicity: progress from %s: level %d unlocked, %d coins\n",
                Tallo_SaveLoad::GetSavePath().c_str(), SaveData::Instance->Level, SaveData::Instance->Coins);

  engine::World world;
  content::GameRun run(world, o.run, content::defaultGameFiles());
  // Set before begin(), so the hook is in place before a scene can be built.
  if (cl.has("autoplay")) run.onGameplayScene = content::attachAutoplayPlayer;
  const auto wallStart = std::chrono::steady_clock::now();
  run.begin();
  std::vector<float> frameMs;
  const int code = o.graphics ? runWindow(world, run, o, frameMs) : runHeadless(world, run, o);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  // runWindow writes its own state file before it returns.
  if (!o.graphics && !o.state.empty()) writeState(world, o.state);
  if (o.json) std::printf("%s\n", run.summary(wall, frameMs).dump().c_str());

  // Reached after a failed loop too, so changed settings are kept even then.
  if (!engine::StoredSettings::save()) {
    std::fprintf(stderr, "taxicity: the settings could not be stored in %s\n",
                 engine::StoredSettings::filePath().c_str());
    stored = false;
  }
  // A loop's own code takes precedence; a failed store of progress or settings turns a good run
  // into 1.
  if (code != 0) return code;
  return stored ? 0 : 1;
}
