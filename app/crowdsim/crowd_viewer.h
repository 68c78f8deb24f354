#pragma once
// The crowd's live viewer: the city and its characters drawn in a window, a
// free camera, pause and 1x/4x/16x, a click inspects a citizen (and the
// camera can follow it), a population panel with plots, and the debug
// overlays on demand. In screenshot mode it renders one frame and returns;
// with a script it plays the script's input and closes after its last step.
#include <optional>
#include <string>
#include <vector>

#include "content/crowd_scene/crowd_sim.h"
#include "platform/render/input_script.h"

namespace crowdsim {

struct ViewerSetup {
  std::optional<engine::InputScript> script;  // timed input; frames then take 1/60 s each
  std::string statePath;                      // the viewer's state as JSON, written when it closes
};

// What a script may ask of the viewer besides input: "screenshot FILE",
// "state FILE" (the JSON of --state, at that moment), "measure FILE" (JSON:
// the real frame times since the last measure, p50 and p90, with the citizens
// in view and the draw calls) and "quit".
const std::vector<engine::ScriptCommandSpec>& scriptCommands();

int runViewer(content::CrowdRun& run, const content::CrowdViewRequest& request,
              const ViewerSetup& setup = {});

}  // namespace crowdsim
