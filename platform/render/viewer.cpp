/*
 * Runs a tool's frame loop over a world and returns its exit code. Each turn plays scripted input,
 * polls the window, picks, moves the camera, steps the world, draws it and then carries out script
 * commands. Picking needs the view that was on screen at the click, so every turn saves its view
 * and size for the next one. The selection is a Ref looked up again at each use, since the object
 * may be gone by then. The interface renderer is optional, and its uses check for null.
 */
#include "platform/render/viewer.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "imgui.h"
#include "platform/app/application.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/debug/debug_draw.h"
#include "platform/graphics/frame_timer.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/graphics/picking.h"
#include "platform/input/input_actions.h"
#include "platform/log/log.h"
#include "platform/render/renderer.h"
#include "platform/render/ui_renderer.h"

namespace engine {
namespace {

// CPU time of the calling thread, in ms: under a software rasteriser the
// frame's limit is the main thread's own work, which other load on the
// machine does not inflate the way it does wall time.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  // Both parts become milliseconds: 2 s and 500,000,000 ns give 2500.
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The picked object's world bounds as twelve edges.
void outlinePicked(Renderer& renderer, const GameObject& g) {
  const MeshRenderer* r = g.getComponent<MeshRenderer>();
  if (!r) return;
  const BoundingBox b = r->worldBounds();
  if (b.empty()) return;
  LineSegment edges[12];
  int n = 0;
  // Bits 0, 1 and 2 of a corner's number choose max over min for x, y and z: corner 5 (binary 101)
  // is max x, min y, max z.
  for (int i = 0; i < 8; ++i) {
    const Vec3 c((i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z);
    for (int axis = 0; axis < 3; ++axis) {
      // An edge is made only from the end whose bit is clear, so none comes twice. Corner 0 starts
      // three edges, corners 1, 2 and 4 two each, 3, 5 and 6 one each, and 7 none: 3 + 6 + 3 = 12,
      // which fills the array exactly.
      if (i & (1 << axis)) continue;
      const int j = i | (1 << axis);
      const Vec3 d((j & 1) ? b.max.x : b.min.x, (j & 2) ? b.max.y : b.min.y, (j & 4) ? b.max.z : b.min.z);
      edges[n++] = {c, d, Color::yellow()};
    }
  }
  renderer.drawLines(edges);
}

// Returns where the panel ends, in points from the top, for the tool's panels to start below.
float statsPanel(Renderer& renderer, const FrameTimer& timer, const OrbitCamera& cam, const GameObject* picked,
                 const Window& window) {
  ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowBgAlpha(0.75f);
  const bool open = ImGui::Begin("View", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
  const float bottom = ImGui::GetWindowPos().y + ImGui::GetWindowSize().y;
  if (!open) {
    // ImGui wants an End for each Begin, even when Begin returns false for a collapsed window.
    ImGui::End();
    return bottom;
  }
  const RenderStats& s = renderer.stats();
  ImGui::Text("%.1f ms  %.0f fps", timer.averageMs(), timer.framesPerSecond());
  ImGui::Text("%d draw calls, %d instances, %d lines", s.drawCalls, s.instances, s.lines);
  ImGui::Text("%d people in %d draw calls, shadow map %d", s.figures, s.figureDrawCalls, s.shadowMapSize);
  ImGui::Text("target %.0f %.0f %.0f  distance %.0f m", cam.target.x, cam.target.y, cam.target.z,
              cam.distance);
  ImGui::Text("%s | %s", window.videoDriver().c_str(), window.glRenderer().c_str());
  ImGui::Checkbox("grid", &renderer.settings.drawGrid);
  ImGui::SameLine();
  ImGui::Checkbox("labels", &renderer.settings.drawLabels);
  ImGui::SameLine();
  bool overlays = DebugDraw::enabled();
  if (ImGui::Checkbox("debug overlays", &overlays)) DebugDraw::setEnabled(overlays);
  ImGui::Text("picked: %s", picked ? picked->name().c_str() : "(click an object; F centres it)");
  ImGui::End();
  return bottom;
}

}  // namespace

// Mouse movement is already an amount per frame and is used without dt; held keys are rates and
// are multiplied by it. The mouse and keyboard are gated separately, so a panel that takes one
// leaves the other to the camera.
void applyCameraInput(OrbitCamera& camera, const InputState& in, float dt) {
  if (!in.uiWantsMouse) {
    if (in.rightDown) camera.orbit(in.mouseDelta.x * 0.25f, in.mouseDelta.y * 0.25f);
    // Panning moves the ground under the cursor at about the cursor's speed.
    if (in.middleDown)
      camera.pan(-in.mouseDelta.x * camera.distance * 0.0015f, in.mouseDelta.y * camera.distance * 0.0015f);
    if (in.wheel != 0.f) camera.zoom(in.wheel);
  }
  if (in.uiWantsKeyboard) return;
  // Speed grows with distance, so the view seems to move equally fast at any zoom. At distance 100
  // and dt 1/60, a key pans 100 * 0.8 / 60 = 1.33 units a frame, or 3.33 with Shift.
  const float speed = camera.distance * (in.key(Key::Shift) ? 2.f : 0.8f) * dt;
  // Opposite keys held together cancel to 0.
  const float right = (in.key(Key::D) ? 1.f : 0.f) - (in.key(Key::A) ? 1.f : 0.f);
  const float forward = (in.key(Key::W) ? 1.f : 0.f) - (in.key(Key::S) ? 1.f : 0.f);
  if (right != 0.f || forward != 0.f) camera.pan(right * speed, forward * speed);
  const float zoom = (in.key(Key::E) ? 1.f : 0.f) - (in.key(Key::Q) ? 1.f : 0.f);
  // Holding E for a second adds up to 6, the same total as six wheel notches.
  if (zoom != 0.f) camera.zoom(zoom * 6.f * dt);
}

// The flag is true for the command that carries an argument, the file to write. Both names are
// matched by hand in runViewer's command loop, so a command added here needs a branch there too.
std::vector<ScriptCommandSpec> viewerScriptCommands() { return {{"screenshot", true}, {"quit", false}}; }

int runViewer(World& world, const ViewerOptions& options, const std::function<void(ViewerFrame&)>& perFrame,
              const std::function<void(const ScriptCommand&, ViewerFrame&)>& onCommand) {
  std::string error;
  WindowConfig config = options.window;
  config.offscreenFallback = !options.screenshotPath.empty() && !options.script;
  auto window = Window::open(config, error);
  if (!window) {
    Debug::error(error);  // the console sink prints it on stderr
    return 1;
  }
  auto renderer = Renderer::create(*window, error);
  if (!renderer) {
    Debug::error(error);  // the console sink prints it on stderr
    return 1;
  }
  std::unique_ptr<UiRenderer> ui = UiRenderer::create(error);
  if (!ui) Debug::warning("the interface is not drawn: " + error);
  if (ui) {
    ui->mapKeys = options.focusKeys;
    // The lambda refers to the local ui, which is destroyed before renderer because locals go in
    // reverse order; the overlay must not be called once the loop has ended.
    renderer->overlay = [&ui] { ui->draw(); };
  }
  const bool screenshot = !options.screenshotPath.empty();
  const InputScript* script = options.script;
  // At least one frame is drawn before a screenshot. With 3 warm-up and 100 measured frames, the
  // picture is taken on frame 103.
  const int warmUp = screenshot ? std::max(options.frames, 1) : 0;
  const int measured = screenshot ? std::max(options.measureFrames, 0) : 0;
  const int frames = warmUp + measured;
  std::vector<float> frameMs, frameCpuMs;
  double cpuAt = threadCpuMs();
  // An explicit step wins; otherwise screenshot and scripted runs get 1/60 s, and interactive runs
  // get 0, which means real time below.
  const float fixed =
      options.fixedFrameTime > 0.f ? options.fixedFrameTime : (screenshot || script ? 1.f / 60.f : 0.f);
  OrbitCamera camera = options.camera;
  const RenderSettings baseSettings = renderer->settings;
  FrameTimer timer;
  Ref<GameObject> picked;
  CameraView drawnView;
  Vec2 drawnSize{1.f};
  bool drawn = false;
  for (int frame = 1;; ++frame) {
    std::vector<ScriptCommand> commands;
    if (script) {
      bool pushed = true;
      // Turns count from 1 but script frames from 0. Playing comes before pollEvents so that the
      // events are read in this same turn.
      commands = script->play(*window, frame - 1, pushed);
      if (!pushed) Debug::warning("the input script's events did not all fit SDL's queue");
    }
    if (!window->pollEvents()) return 0;
    const InputState& in = window->input();
    if (options.escapeQuits && in.key(Key::Escape) && !in.uiWantsKeyboard && !screenshot && !script) return 0;
    const float real = timer.tick(window->seconds());
    const float dt = fixed > 0.f ? fixed : real;
    if (ui) ui->handleInput(world, *window);
    // The time of the frame before this one, from poll to swap.
    const double cpuNow = threadCpuMs();
    // The time read now belongs to the previous frame. With 3 warm-up frames the first sample is
    // taken in turn 5 and covers frame 4, the first one after the warm-up.
    if (frame > warmUp + 1) {
      frameMs.push_back(timer.lastMs());
      frameCpuMs.push_back(static_cast<float>(cpuNow - cpuAt));
    }
    cpuAt = cpuNow;
    // Picked in the view and world the user clicked on, before either moves on.
    if (in.leftClicked && !in.uiWantsMouse && drawn && !(ui && ui->pointerTaken())) {
      const auto hit = pickObject(world, drawnView.screenPointToRay(in.mouse, drawnSize));
      // A click that hits nothing clears the selection.
      picked = hit ? hit->object : Ref<GameObject>();
    }
    // A press that the interface took holds the camera still while the left button stays down,
    // keys and wheel included. The camera gets real time, so its pace does not change when the
    // world runs on a fixed step.
    if (!screenshot && options.freeCamera && !(ui && ui->pointerTaken() && in.leftDown))
      applyCameraInput(camera, in, real);
    world.frame(dt);
    if (InputActions* actions = world.findSystem<InputActions>()) actions->endFrame();

    CameraView view = camera.view();
    // What the quality level allows: how far the view and its labels reach, and fog.
    const GraphicsQuality quality = currentGraphicsQuality();
    view.farClip = std::min(view.farClip, quality.drawDistance);
    // The limit is taken from the settings saved at the start, not from last frame's result;
    // otherwise a distance once lowered would stay low after the quality is raised again.
    renderer->settings.labelDistance = std::min(baseSettings.labelDistance, quality.labelDistance);
    renderer->settings.fogDensity = quality.fog ? baseSettings.fogDensity : 0.f;
    drawnView = view;
    drawnSize = window->drawableSize();
    drawn = true;
    // The view for this turn is already built, so the new target shows from the next turn on.
    if (in.key(Key::F) && !in.uiWantsKeyboard) {
      if (GameObject* g = picked.get())
        if (const MeshRenderer* r = g->getComponent<MeshRenderer>())
          camera.target = r->worldBounds().center();
    }
    renderer->beginFrame();
    if (ui) ui->prepare(world, *renderer, drawnSize);
    if (DebugDraw::enabled()) world.drawGizmos();
    renderer->drawWorld(world, view);
    if (GameObject* g = picked.get()) outlinePicked(*renderer, *g);
    const float panelsEnd = options.showPanels ? statsPanel(*renderer, timer, camera, picked.get(), *window) : 0.f;
    // The camera is passed by reference, so a callback's changes reach the next turn's view. The
    // selection is a copy, and changing it there leaves the viewer's own as it was.
    ViewerFrame f{world, *renderer, camera, in, picked, options.showPanels, ui.get(), panelsEnd};
    if (perFrame) perFrame(f);
    std::string shot;
    bool quit = false;
    // Commands run after the drawing calls, so a screenshot shows the turn it was asked for in. If
    // several come in one turn, the last file name is used.
    for (const ScriptCommand& c : commands) {
      if (c.name == "screenshot")
        shot = c.argument;
      else if (c.name == "quit")
        quit = true;
      else if (onCommand)
        onCommand(c, f);
    }
    const bool last = screenshot && frame >= frames;
    if (last && measured > 0) {
      const RenderStats& st = renderer->stats();
      std::printf(
          "frame time over %zu frames: p50 %.1f ms, p90 %.1f ms; %d draw calls (%d for %d people), "
          "%d instances, shadow map %d; main thread CPU p50 %.1f ms, p90 %.1f ms; people by level "
          "%d fine, %d medium, %d coarse, %d distant, %d pictures; %d shadow casters\n",
          frameMs.size(), percentileMs(frameMs, 50.f), percentileMs(frameMs, 90.f), st.drawCalls,
          st.figureDrawCalls, st.figures, st.instances, st.shadowMapSize, percentileMs(frameCpuMs, 50.f),
          percentileMs(frameCpuMs, 90.f), st.figureLevels[0], st.figureLevels[1], st.figureLevels[2],
          st.figureLevels[3], st.figureLevels[4], st.figureShadowCasters);
      std::fflush(stdout);
    }
    // On the last frame the path from the options replaces one given by a script.
    if (last) shot = options.screenshotPath;
    if (!renderer->endFrame(shot)) {
      Debug::error("the screenshot \"" + shot + "\" could not be written");
      return 1;
    }
    if (last || quit) return 0;
    // Script frame 10 plays in turn 11, and the run returns at the end of turn 14, leaving three
    // turns for its effects to show.
    if (script && frame > script->lastFrame() + 3) return 0;
  }
}

}  // namespace engine
