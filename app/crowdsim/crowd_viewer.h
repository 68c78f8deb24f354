#pragma once
// The crowd's live viewer: the city and its characters drawn in a window, a
// free camera, pause and 1x/4x/16x, a click inspects a citizen (and the
// camera can follow it), a population panel with plots, and the debug
// overlays on demand. In screenshot mode it renders one frame and returns.
#include "content/crowd_scene/crowd_sim.h"

namespace crowdsim {

int runViewer(content::CrowdRun& run, const content::CrowdViewRequest& request);

}  // namespace crowdsim
