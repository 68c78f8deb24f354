#include "crowd_viewer.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "content/crowd_scene/crowd_view.h"
#include "crowd/population/citizen_factory.h"
#include "crowd/population/gajo_citizen.h"
#include "imgui.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/debug/debug_draw.h"
#include "platform/graphics/frame_timer.h"
#include "platform/render/renderer.h"
#include "platform/render/viewer.h"
#include "platform/render/window.h"

namespace crowdsim {
namespace {

using content::CrowdRun;
using engine::Color;
using engine::Vec3;

constexpr int kSpeeds[] = {1, 4, 16};
// Screenshots render a few frames: ImGui sizes auto-resizing panels on the first.
constexpr int kScreenshotFrames = 3;

struct ViewerState {
  engine::OrbitCamera camera;
  bool paused = false;
  int speed = 1;  // world frames per drawn frame
  bool follow = false;
  int colouring = 0;  // content::CrowdColouring
  engine::Ref<Crowd::GajoCitizen> picked;
};

void controlPanel(ViewerState& st, const CrowdRun& run, const engine::FrameTimer& timer) {
  ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowBgAlpha(0.8f);
  if (ImGui::Begin("Crowd", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::Text("t = %.1f s   %.1f ms per frame", run.simulatedSeconds(), timer.averageMs());
    ImGui::Checkbox("pause", &st.paused);
    for (int s : kSpeeds) {
      ImGui::SameLine();
      if (ImGui::RadioButton((std::to_string(s) + "x").c_str(), st.speed == s)) st.speed = s;
    }
    ImGui::RadioButton("diet & life", &st.colouring, static_cast<int>(content::CrowdColouring::DietAndLife));
    ImGui::SameLine();
    ImGui::RadioButton("looks", &st.colouring, static_cast<int>(content::CrowdColouring::Looks));
    bool overlays = engine::DebugDraw::enabled();
    if (ImGui::Checkbox("debug overlays", &overlays)) engine::DebugDraw::setEnabled(overlays);
    if (st.colouring == static_cast<int>(content::CrowdColouring::DietAndLife)) {
      ImGui::TextUnformatted("diet class:");
      for (int k = 0; k < 8; ++k) {
        const Color c = content::dietClassColour(k);
        ImGui::SameLine();
        ImGui::TextColored(ImVec4(c.r, c.g, c.b, 1.f), "%d%d%d", (k >> 2) & 1, (k >> 1) & 1, k & 1);
      }
      ImGui::TextColored(ImVec4(0.5f, 0.6f, 0.5f, 1.f), "zombie");
      ImGui::SameLine();
      ImGui::TextColored(ImVec4(1.f, 0.62f, 0.f, 1.f), "producer");
      ImGui::SameLine();
      ImGui::TextColored(ImVec4(0.93f, 0.93f, 0.9f, 1.f), "follower");
    }
    ImGui::TextUnformatted("right drag: orbit, middle drag / WASD: pan, wheel / Q E: zoom, click: inspect");
  }
  ImGui::End();
}

void populationPanel(const CrowdRun& run) {
  ImGui::SetNextWindowPos(ImVec2(8, 190), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowBgAlpha(0.8f);
  if (ImGui::Begin("Population", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    const content::CrowdSample s = run.sample();
    const content::CrowdTotals& t = s.totals;
    ImGui::Text("alive %d   zombies %d   rebirths %lld", s.census.alive, s.census.zombies,
                static_cast<long long>(t.rebirths));
    ImGui::Text("energy %.1f   connectedness %.1f (mean of the living)", s.census.meanEnergy,
                s.census.meanConnectedness);
    ImGui::Text("decision cycles %lld   links %lld", static_cast<long long>(t.decisionCycles),
                static_cast<long long>(t.linksStarted()));
    ImGui::Text("trades %lld   attacks %lld   matings %lld   feedings %lld", static_cast<long long>(t.trades),
                static_cast<long long>(t.attacks), static_cast<long long>(t.matings),
                static_cast<long long>(t.feedings));
    ImGui::Text("Shannon %.3f   evenness %.3f", s.census.diet.shannon, s.census.diet.evenness);
    const auto& h = run.history();
    if (!h.empty()) {
      const int n = static_cast<int>(h.size());
      const int stride = static_cast<int>(sizeof(content::HistoryPoint));
      ImGui::PlotLines("Shannon", &h[0].shannon, n, 0, nullptr, 0.f, 2.0795f, ImVec2(300, 60), stride);
      float most = 1.f;
      for (const auto& p : h) most = std::max({most, p.alive, p.zombies});
      ImGui::PlotLines("alive", &h[0].alive, n, 0, nullptr, 0.f, most, ImVec2(300, 60), stride);
      ImGui::PlotLines("zombies", &h[0].zombies, n, 0, nullptr, 0.f, most, ImVec2(300, 60), stride);
    }
  }
  ImGui::End();
}

void inspectorPanel(ViewerState& st) {
  const Crowd::GajoCitizen* c = st.picked.get();
  if (!c) return;
  ImGui::SetNextWindowPos(ImVec2(900, 8), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowBgAlpha(0.8f);
  if (ImGui::Begin("Citizen", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::Checkbox("follow", &st.follow);
    for (const std::string& line : content::inspectLines(*c)) ImGui::TextUnformatted(line.c_str());
  }
  ImGui::End();
}

// A ring at the picked citizen's feet and a stalk above its head.
void markPicked(engine::Renderer& renderer, const Crowd::GajoCitizen& c) {
  const Vec3 p = c.transform().position();
  std::vector<engine::LineSegment> lines;
  constexpr int kSides = 16;
  for (int i = 0; i < kSides; ++i) {
    const float a0 = 6.2831853f * i / kSides, a1 = 6.2831853f * (i + 1) / kSides;
    lines.push_back({p + Vec3(std::cos(a0), 0.05f, std::sin(a0)) * 0.8f,
                     p + Vec3(std::cos(a1), 0.05f, std::sin(a1)) * 0.8f, Color::yellow()});
  }
  lines.push_back({p + Vec3(0.f, 2.2f, 0.f), p + Vec3(0.f, 4.f, 0.f), Color::yellow()});
  renderer.drawLines(lines);
}

}  // namespace

int runViewer(CrowdRun& run, const content::CrowdViewRequest& request) {
  engine::WindowConfig config;
  config.title = "crowdsim - Hivara";
  config.vsync = request.live;
  std::string error;
  auto window = engine::Window::open(config, error);
  if (!window) {
    std::fprintf(stderr, "crowdsim: no window: %s\n", error.c_str());
    return 1;
  }
  auto renderer = engine::Renderer::create(*window, error);
  if (!renderer) {
    std::fprintf(stderr, "crowdsim: no renderer: %s\n", error.c_str());
    return 1;
  }
  ViewerState st;
  st.camera = content::crowdCamera();
  engine::FrameTimer timer;
  renderer->toolPanels = [&] {
    controlPanel(st, run, timer);
    populationPanel(run);
    inspectorPanel(st);
  };
  for (int frame = 1;; ++frame) {
    if (!window->pollEvents()) return 0;
    const engine::InputState& in = window->input();
    if (request.live && in.key(engine::Key::Escape) && !in.uiWantsKeyboard) return 0;
    const float dt = timer.tick(window->seconds());
    if (request.live) {
      engine::applyCameraInput(st.camera, in, dt);
      if (!st.paused)
        for (int i = 0; i < st.speed; ++i) run.step(dt);
      if (in.leftClicked && !in.uiWantsMouse) {
        st.picked = content::pickCitizen(st.camera.view().screenPointToRay(in.mouse, window->drawableSize()));
        if (!st.picked) st.follow = false;
      }
    }
    if (st.follow)
      if (const Crowd::GajoCitizen* c = st.picked.get()) st.camera.target = c->transform().position();

    content::paintCrowd(static_cast<content::CrowdColouring>(st.colouring));
    renderer->beginFrame();
    if (engine::DebugDraw::enabled()) run.world().drawGizmos();
    renderer->drawWorld(run.world(), st.camera.view());
    if (const Crowd::GajoCitizen* c = st.picked.get()) markPicked(*renderer, *c);
    const bool last = !request.live && frame >= kScreenshotFrames;
    if (!renderer->endFrame(last ? request.screenshotPath : std::string())) {
      std::fprintf(stderr, "crowdsim: the screenshot %s could not be written\n",
                   request.screenshotPath.c_str());
      return 1;
    }
    if (last) return 0;
  }
}

}  // namespace crowdsim
