// crowdsim [--citizens N] [--seconds S] [--seed K] [--population FILE] [--no-producers] [--every T]
//          [--csv FILE] [--json] [--window] [--screenshot FILE]   (plus the engine's flags)
// Runs the city's crowd headless for S simulated seconds and reports what it did.
#include <cstdio>

#include "content/crowd_scene/crowd_sim.h"
#include "crowd_viewer.h"
#include "platform/app/command_line.h"

namespace {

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
      {"help", FlagKind::Switch, "show this help"},
  });
}

int usageError(const engine::CommandLine& cl, const std::string& problem) {
  std::fprintf(stderr, "crowdsim: %s\nusage: crowdsim [flags]\n%s", problem.c_str(), cl.usage().c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  engine::CommandLine cl(flags());
  if (!cl.parse(argc, argv)) return usageError(cl, cl.error());
  if (cl.has("help")) {
    std::printf("usage: crowdsim [flags]\n%s", cl.usage().c_str());
    return 0;
  }
  for (const char* path : {"population", "csv", "screenshot"})
    if (cl.has(path) && cl.getString(path).empty())
      return usageError(cl, std::string("--") + path + " needs a file");

  content::CrowdSimOptions o;
  o.run.seed = engine::applyEngineFlags(cl);
  if (cl.has("citizens")) o.run.citizens = cl.getInt("citizens");
  o.run.seconds = cl.getDouble("seconds", 120.0);
  o.secondsGiven = cl.has("seconds");
  o.run.every = cl.getDouble("every", 10.0);
  if (cl.has("population")) o.run.populationFile = cl.getString("population");
  o.run.producers = !cl.has("no-producers");
  o.csvPath = cl.getString("csv");
  o.json = cl.has("json");
  o.window = cl.has("window");
  o.screenshotPath = cl.getString("screenshot");
  return content::runCrowdSim(o, crowdsim::runViewer, stdout, stderr);
}
