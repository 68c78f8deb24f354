#pragma once
// The crowdsim tool once its arguments are read: run the crowd headless (or
// live in a window), print progress and a summary, write the CSV, take the
// screenshot. The window itself comes from the executable, which links the
// renderer; this library never does.
#include <cstdio>
#include <functional>
#include <string>

#include "content/crowd_scene/crowd_run.h"

namespace content {

struct CrowdSimOptions {
  CrowdRunOptions run;
  bool secondsGiven = false;   // with --window: fast-forward that far before showing
  std::string csvPath;         // one row per sample
  bool json = false;           // the summary's JSON object as the last line of the output
  bool window = false;         // live viewer
  std::string screenshotPath;  // render one frame after the run, as PNG
};

struct CrowdViewRequest {
  bool live = false;           // interactive until the window is closed
  std::string screenshotPath;  // otherwise: one frame into this file
};
// Returns the exit code: 0, or 1 when the window or the screenshot failed.
using CrowdViewer = std::function<int(CrowdRun&, const CrowdViewRequest&)>;

// Exit codes: 0 done, 1 the window or screenshot failed, 2 unusable input
// (population file, CSV path).
int runCrowdSim(const CrowdSimOptions& options, const CrowdViewer& viewer, std::FILE* out, std::FILE* err);

}  // namespace content
