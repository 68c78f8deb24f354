#pragma once
// A ready-made window loop for tools: a free camera over a world (orbit with
// the right mouse button, pan with the middle button or WASD, zoom with the
// wheel or Q/E), picking with a left click, a statistics panel, and a
// screenshot mode that renders a few frames, writes a PNG and returns.
#include <functional>
#include <string>

#include "platform/core/handle.h"
#include "platform/graphics/camera.h"
#include "platform/render/input_script.h"
#include "platform/render/window.h"

namespace engine {

class GameObject;
class Renderer;
class UiRenderer;
class World;

struct ViewerOptions {
  WindowConfig window;
  OrbitCamera camera;
  std::string screenshotPath;  // when set: render `frames` frames, write it, return
  int frames = 3;
  // Frame time handed to the world; 0 uses real (clamped) frame times.
  // Screenshot runs default to the headless runner's 1/60 s, so they repeat exactly.
  float fixedFrameTime = 0.f;
  bool showPanels = true;   // the statistics panel and the tool's own
  bool escapeQuits = true;  // off when Esc means "back" to the tool's interface
  bool freeCamera = true;   // the mouse and WASD move the camera
  // The world's interface (ui::Canvas widgets) is drawn over the view and
  // takes the pointer first; with focusKeys, Tab, arrows, Enter and Esc move
  // its focus (for tools without a device mapping of their own).
  bool focusKeys = false;
  // Timed input played into the window from the first frame (fixed 1/60 s
  // frames). Its commands: "screenshot FILE" writes that frame, "quit" ends
  // the run after it; any other goes to onCommand. The run ends a few frames
  // after the script's last step.
  const InputScript* script = nullptr;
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
  UiRenderer* ui = nullptr;  // none when the interface renderer could not start
  float panelsEnd = 0.f;     // points from the top where the viewer's own panel ends (0 without it)
};

// Returns the process exit code: 0, or 1 when the window cannot be opened or
// the screenshot cannot be written (the reason goes to stderr and the log).
int runViewer(World& world, const ViewerOptions& options,
              const std::function<void(ViewerFrame&)>& perFrame = {},
              const std::function<void(const ScriptCommand&, ViewerFrame&)>& onCommand = {});
// The script commands runViewer handles itself, for InputScript::parse.
std::vector<ScriptCommandSpec> viewerScriptCommands();

// Orbits, pans and zooms the camera from one frame's input; dt in seconds.
void applyCameraInput(OrbitCamera& camera, const InputState& input, float dt);

}  // namespace engine
