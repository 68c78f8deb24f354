/*
 * Takes one simulation from its options to an exit code: it opens the CSV file, starts the run,
 * advances it headless, in the viewer or both, and prints the summary. The code is 2 when the run
 * could not begin, 1 when there is no viewer or the CSV failed, and otherwise the viewer's own, or
 * 0.
 */
#include "content/crowd_scene/crowd_sim.h"

#include <fstream>

#include "platform/log/log.h"

namespace content {

int runCrowdSim(const CrowdSimOptions& options, const CrowdViewer& viewer, std::FILE* out, std::FILE* err) {
  std::ofstream csv;
  if (!options.csvPath.empty()) {
    csv.open(options.csvPath, std::ios::out | std::ios::trunc);
    if (!csv) {
      std::fprintf(err, "crowdsim: cannot write the CSV file %s\n", options.csvPath.c_str());
      return 2;
    }
    csv << csvHeader() << '\n';
    csv.flush();
  }
  // The crowd's own messages are counted in the summary; only problems reach the console.
  engine::Debug::setConsoleMinLevel(engine::LogLevel::Warning);

  CrowdRun run;
  std::string error;
  if (!run.start(options.run, error)) {
    std::fprintf(err, "crowdsim: %s\n", error.c_str());
    return 2;
  }
  bool csvFailed = csv.is_open() && !csv;  // a full disk shows at the first flush
  double lastTime = 0.0, lastWall = 0.0;
  run.onSample = [&](const CrowdSample& s) {
    // Simulated over wall seconds since the previous line: the speed now, not averaged since the start.
    const double wall = run.wallSeconds();
    // The first line counts from zero, so its speed includes the time spent loading the scene.
    const double rt = wall > lastWall ? (s.time - lastTime) / (wall - lastWall) : 0.0;
    lastTime = s.time;
    lastWall = wall;
    std::fprintf(out, "%s rt %.2fx\n", progressLine(s, wall).c_str(), rt);
    std::fflush(out);
    if (csv.is_open()) {
      csv << csvRow(s) << '\n';
      csv.flush();
      csvFailed = csvFailed || !csv;
    }
  };

  int code = 0;
  const bool screenshot = !options.screenshotPath.empty();
  // A window without given seconds skips this and leaves all stepping to the viewer.
  if (!options.window || screenshot || options.secondsGiven) run.runHeadless();
  if (options.window || screenshot) {
    if (!viewer) {
      std::fprintf(err, "crowdsim: this build has no window\n");
      code = 1;
    } else {
      code = viewer(run, CrowdViewRequest{!screenshot, options.screenshotPath});
    }
  }
  if (csv.is_open()) {
    // Closing writes out what is still buffered, so a last failure can show only here.
    csv.close();
    csvFailed = csvFailed || csv.fail();
  }
  if (csvFailed) {
    std::fprintf(err, "crowdsim: writing the CSV file %s failed\n", options.csvPath.c_str());
    // A failure code from the viewer is kept.
    code = code ? code : 1;
  }

  // Taken after the viewer returns, so frames stepped there are included.
  const nlohmann::json summary = run.summary();
  std::fprintf(out, "%s", summaryText(summary).c_str());
  if (options.json) std::fprintf(out, "%s\n", summary.dump().c_str());
  std::fflush(out);
  return code;
}

}  // namespace content
