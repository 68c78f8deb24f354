// crowdsim [--citizens N] [--seconds S] [--seed K] [--threads N] [--population FILE] [--no-producers]
// [--every T] [--found-at-once] [--lean-steering | --reference-steering]
//          [--csv FILE] [--json] [--window] [--screenshot FILE] [--script FILE] [--state FILE]
//          (plus the engine's flags)
// Runs the city's crowd headless for S simulated seconds and reports what it did.
#include <csignal>
#include <cstdio>

#include "content/crowd_scene/crowd_sim.h"
#include "crowd_viewer.h"
#include "platform/app/application.h"
#include "platform/app/command_line.h"
#include "platform/app/program_start.h"
#include "platform/jobs/jobs.h"

namespace {

// Builds the table that the command line is parsed against: each entry gives a name, a kind, its
// help text and, for most numbers, the lowest and highest value. The names must match the strings
// main() passes to has(), getInt(), getDouble() and getString(), since nothing else ties the two
// together.
std::vector<engine::FlagDef> flags() {
  using engine::FlagKind;
  return engine::withEngineFlags({
      {"citizens", FlagKind::Int, "founding citizens, replacing the population file's", 0, 16383},
      {"seconds", FlagKind::Double, "simulated seconds (default 120)", 0, 1e7},
      {"population", FlagKind::String, "another population file instead of Hivara/population"},
      {"no-producers", FlagKind::Switch, "citizens neither sense nor choose the producers"},
      {"every", FlagKind::Double, "simulated seconds between progress lines and CSV rows (default 10)", 0.01,
       1e7},
      {"csv", FlagKind::String, "write one row per progress line to this file"},
      {"json", FlagKind::Switch, "end the output with the summary as one JSON object"},
      {"window", FlagKind::Switch, "watch the crowd live (after --seconds S, when given)"},
      {"screenshot", FlagKind::String, "after the run, render one frame into this PNG file"},
      {"script", FlagKind::String,
       "drive the window with timed input from this file (implies --window), then close it; see below"},
      {"state", FlagKind::String,
       "when the window closes, write its state as JSON: selection, follow, pause, speed, overlays, camera, "
       "panels, citizens on screen with their pixels"},
      {"found-at-once", FlagKind::Switch,
       "measuring: every founding citizen spawns on the first frame, not one per 0.05 s"},
      {"lean-steering", FlagKind::Switch,
       "the crowd's lean steering, avoidance sampled only where needed (the default)"},
      {"reference-steering", FlagKind::Switch,
       "DetourCrowd's own update, sampling avoidance for every agent (the game's steering), instead of the lean one"},
      {"threads", FlagKind::Int,
       "threads for the crowd's parallel passes (default: the cores this process may run on); results do not depend on it", 1,
       engine::Jobs::kMaxThreads},
      {"help", FlagKind::Switch, "show this help"},
  });
}

// Appended to --help.
constexpr const char* kScriptHelp = R"(
A script has one step per line, "SECONDS STEP", in viewer time: each drawn frame is 1/60 s
('#' starts a comment; pixels of the window, origin top left):
  0.0 key space                 press a key (SDL names: space, 1, 2, 3, f, o, w, escape)
  0.1 keydown w    0.9 keyup w  hold a key and let go
  0.5 click 640 360             left click; the pointer moves first, the press lands a frame later
  1.0 drag right 600 300 700 300 0.5   a button (left, right, middle) held while moving
  1.5 wheel 3                   wheel notches, positive zooms in
  1.6 move 640 360              the pointer alone
  2.0 screenshot FILE           a PNG of this frame
  2.0 state FILE                the --state JSON of this frame
  3.0 quit
Keys of the viewer: space pause, 1 2 3 speed 1x 4x 16x, O debug overlays, F follow the inspected
citizen, WASD pan, Q E zoom, Escape quit; mouse: click inspect, right drag orbit, middle drag pan, wheel zoom.
)";

// Zero means no signal has arrived. The type is one that a signal handler may write while main()
// later reads it.
volatile std::sig_atomic_t stopSignal = 0;

// Stops the run at the next frame, so it ends like a finished one: summary,
// CSV, and the private copy of the resources removed. A second signal kills.
void stopRun(int sig) {
  // Only the number is kept here; main() uses it after the run to end the process by the same
  // signal.
  stopSignal = sig;
  engine::Application::quit();
}

void stopOnSignals() {
  struct sigaction sa {};
  sa.sa_handler = stopRun;
  // The first delivery puts the default action back, which is what makes a repeat fatal. The reset
  // is per signal: a second SIGINT kills, but a first SIGTERM after a SIGINT still runs stopRun
  // and replaces the stored number.
  sa.sa_flags = SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace

// Turns the flags into run options and viewer setup, rejects bad combinations before any
// simulation starts, then hands over to runCrowdSim and passes its exit code on unless a signal
// stopped the run.
int main(int argc, char** argv) {
  engine::ProgramStart program("crowdsim", flags());
  // A returned value means the program is to end now with that exit code; an empty one means the
  // command line can be used.
  if (const auto code =
          program.open(argc, argv, {"population", "csv", "screenshot", "script", "state"}, kScriptHelp))
    return *code;
  const engine::CommandLine& cl = program.commandLine();

  content::CrowdSimOptions o;
  o.run.seed = engine::applyEngineFlags(cl);
  engine::Jobs::setThreads(cl.getInt("threads", engine::Jobs::availableCores()));
  // Tested by presence, not by value, because 0 is a valid count. Without the flag the option
  // keeps its own default.
  if (cl.has("citizens")) o.run.citizens = cl.getInt("citizens");
  o.run.seconds = cl.getDouble("seconds", 120.0);
  // Kept apart from the value, so that an explicit --seconds 120 can be told from the default 120.
  o.secondsGiven = cl.has("seconds");
  // The flag's own minimum of 0.01 is not enough, as the period must also reach one frame. The
  // 1e-9 slack in the check lets a period equal to the frame time pass despite rounding.
  o.run.every = cl.getDouble("every", 10.0);
  // Samples are taken after frames: a shorter period would only repeat rows.
  if (o.run.every + 1e-9 < o.run.frameTime)
    return program.usageError("--every must be at least one frame (" + std::to_string(o.run.frameTime) +
                              " s)");
  if (cl.has("population")) o.run.populationFile = cl.getString("population");
  o.run.producers = !cl.has("no-producers");
  o.run.foundAtOnce = cl.has("found-at-once");
  if (cl.has("lean-steering") && cl.has("reference-steering"))
    return program.usageError("--lean-steering and --reference-steering exclude each other");
  // Lean is the default, so only --reference-steering changes the result; --lean-steering matters
  // just for the conflict check above.
  o.run.leanSteering = !cl.has("reference-steering");
  o.csvPath = cl.getString("csv");
  o.json = cl.has("json");
  // A script needs a window to play in, so --script alone opens one. The --state check below
  // relies on this being set already.
  o.window = cl.has("window") || cl.has("script");
  o.screenshotPath = cl.getString("screenshot");

  crowdsim::ViewerSetup viewer;
  viewer.statePath = cl.getString("state");
  // For example, --state with only --csv is refused, while --state with --screenshot passes
  // because the viewer then renders one frame.
  if (!viewer.statePath.empty() && !o.window && o.screenshotPath.empty())
    return program.usageError("--state needs the window: --window, --script or --screenshot");
  if (cl.has("script")) {
    std::string error;
    // Loading before the run makes a bad script fail at once with its error text, not after the
    // simulated seconds. The viewer's own commands are passed in so that the parser accepts them
    // beside plain input.
    viewer.script = engine::InputScript::load(cl.getString("script"), crowdsim::scriptCommands(), error);
    if (!viewer.script) return program.usageError(error);
  }
  // Installed after the usage checks and before the run, so up to here a signal still has its
  // default effect.
  stopOnSignals();
  const int code = content::runCrowdSim(
      o,
      [&](content::CrowdRun& run, const content::CrowdViewRequest& r) {
        // Captured by reference, which holds because viewer lives in main() until runCrowdSim has
        // returned.
        return crowdsim::runViewer(run, r, viewer);
      },
      stdout, stderr);
  if (stopSignal) {
    // Everything is cleaned up; end as the signal would have, so the caller sees why.
    std::fflush(nullptr);
    // With the default action in place, raise() ends the process, so the return below is not
    // reached. After SIGINT, number 2, a shell typically reports 130, that is 128 + 2. Death by
    // signal does not flush stdio buffers, hence the flush first.
    std::signal(stopSignal, SIG_DFL);
    std::raise(stopSignal);
  }
  return code;
}
