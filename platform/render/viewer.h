#pragma once
// A ready-made window loop for tools: a free camera over a world (orbit with
// the right mouse button, pan with the middle button or WASD, zoom with the
// wheel or Q/E), picking with a left click, a statistics panel, and a
// screenshot mode that renders a few frames, writes a PNG and returns.
#include <functional>
#include <string>

#include "platform/core/handle.h"
#include "platform/graphics/camera.h"
#include "platform/render/window.h"

namespace engine {

class GameObject;
class Renderer;
class World;

struct ViewerOptions {
  WindowConfig window;
  OrbitCamera camera;
  std::string screenshotPath;  // when set: render `frames` frames, write it, return
  int frames = 3;
  // Frame time handed to the world; 0 uses real (clamped) frame times.
  // Screenshot runs default to the headless runner's 1/60 s, so they repeat exactly.
  float fixedFrameTime = 0.f;
  bool showPanels = true;  // the statistics panel and the tool's own
  // When above 0 (with a screenshot path): after the warm-up frames, this many
  // more are timed and their frame times reported on stdout before the shot.
  int measureFrames = 0;
};

// What a tool's per-frame callback may look at and draw into.
struct ViewerFrame {
  World& world;
  Renderer& renderer;
  OrbitCamera& camera;
  const InputState& input;
  Ref<GameObject> picked;  // the object last clicked, if it still exists
  bool showPanels = true;
};

// Returns the process exit code: 0, or 1 when the window cannot be opened or
// the screenshot cannot be written (the reason goes to stderr and the log).
int runViewer(World& world, const ViewerOptions& options,
              const std::function<void(ViewerFrame&)>& perFrame = {});

// Orbits, pans and zooms the camera from one frame's input; dt in seconds.
void applyCameraInput(OrbitCamera& camera, const InputState& input, float dt);

}  // namespace engine
