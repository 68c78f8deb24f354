#include "crowd_viewer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/crowd_scene/crowd_stats.h"
#include "content/crowd_scene/crowd_view.h"
#include "crowd/body/interaction_handler.h"
#include "crowd/body/walker_ai.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/population/citizen_factory.h"
#include "crowd/population/gajo_citizen.h"
#include "imgui.h"
#include "platform/app/application.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/debug/debug_draw.h"
#include "platform/files/atomic_file.h"
#include "platform/graphics/figure.h"
#include "platform/graphics/frame_timer.h"
#include "platform/render/renderer.h"
#include "platform/render/viewer.h"
#include "platform/render/window.h"

namespace crowdsim {
namespace {

using content::CrowdRun;
using engine::Color;
using engine::Key;
using engine::Vec2;
using engine::Vec3;
using nlohmann::json;

constexpr int kSpeeds[] = {1, 4, 16};
constexpr Key kSpeedKeys[] = {Key::Num1, Key::Num2, Key::Num3};
// Screenshots render a few frames: ImGui sizes auto-resizing panels on the first.
constexpr int kScreenshotFrames = 3;
constexpr float kScriptFrameTime = 1.f / engine::InputScript::kFramesPerSecond;
constexpr float kMargin = 8.f;           // pixels between the panels and the window's edges
constexpr float kInspectorWrap = 350.f;  // pixels of value text before it wraps

constexpr Color kGoalColour{0.2f, 0.45f, 1.f, 0.8f};
constexpr Color kZombieGoalColour{0.45f, 0.75f, 0.35f, 0.9f};
constexpr Color kLinkColour{1.f, 0.2f, 0.85f, 1.f};

struct PanelRect {
  std::string name;
  Vec2 min{0.f}, max{0.f};  // back-buffer pixels
};

struct ViewerState {
  engine::OrbitCamera camera;
  bool paused = false;
  int speed = 1;  // world frames per drawn frame
  bool follow = false;
  int colouring = 0;  // content::CrowdColouring
  engine::Ref<Crowd::GajoCitizen> picked;
  // What the last frame showed: a click picks in that view, before the world steps on.
  engine::CameraView drawnView;
  bool drawn = false;
  Vec2 viewport{1.f};
  std::vector<PanelRect> panels;  // this frame's, in drawing order
  std::size_t debugLines = 0;     // overlay lines drawn in the last frame
  std::size_t crowdLines = 0;     // of them, the viewer's own (goals, links)
  bool allLines = false;          // overlays for every citizen, not just the inspected one
  bool cameraMoved = false;       // by the user: the viewer stops choosing the view
  bool settled = false;           // the opening view was chosen on a filled crowd
  std::optional<engine::OrbitCamera> rememberedLens;  // distance, yaw and pitch of the last session
  // Sizes of the panels last frame, for laying them out in the window (points).
  Vec2 crowdSize{0.f}, populationSize{0.f}, inspectorSize{0.f};
  std::optional<bool> plotsForTall;  // the window class the plots were last opened or folded for
};

void loadSettings(ViewerState& st) {
  std::string problem;
  const content::ViewerSettings v = content::loadViewerSettings(content::viewerSettingsPath(), &problem);
  if (!problem.empty())
    std::fprintf(stderr, "crowdsim: viewer settings: %s; the defaults stand\n", problem.c_str());
  st.speed = v.speed;
  st.colouring = static_cast<int>(v.colouring);
  if (v.distance || v.yaw || v.pitch) {
    engine::OrbitCamera lens = content::crowdCamera();
    lens.distance = v.distance.value_or(lens.distance);
    lens.yaw = v.yaw.value_or(lens.yaw);
    lens.pitch = v.pitch.value_or(lens.pitch);
    st.rememberedLens = lens;
  }
}

void saveSettings(const ViewerState& st) {
  content::ViewerSettings v;
  v.speed = st.speed;
  v.colouring = static_cast<content::CrowdColouring>(st.colouring);
  v.distance = st.camera.distance;
  v.yaw = st.camera.yaw;
  v.pitch = st.camera.pitch;
  std::string error;
  if (!content::saveViewerSettings(content::viewerSettingsPath(), v, &error))
    std::fprintf(stderr, "crowdsim: the viewer settings could not be saved: %s\n", error.c_str());
}

// The opening view: the busiest place, seen the way the last session looked.
engine::OrbitCamera openingView(const ViewerState& st) {
  engine::OrbitCamera cam = content::crowdCamera();
  if (st.rememberedLens) {
    cam.distance = st.rememberedLens->distance;
    cam.yaw = st.rememberedLens->yaw;
    cam.pitch = st.rememberedLens->pitch;
  }
  return cam;
}

// Records the current ImGui window's rectangle, in pixels, and its size in points.
void notePanel(ViewerState& st, const char* name) {
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 size = ImGui::GetWindowSize();
  const std::string_view n(name);
  (n == "Crowd"        ? st.crowdSize
   : n == "Population" ? st.populationSize
                       : st.inspectorSize) = Vec2(size.x, size.y);
  const Vec2 scale(st.viewport.x / std::max(io.DisplaySize.x, 1.f),
                   st.viewport.y / std::max(io.DisplaySize.y, 1.f));
  const ImVec2 p = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
  st.panels.push_back({name, Vec2(p.x, p.y) * scale, Vec2(p.x + s.x, p.y + s.y) * scale});
}

void controlPanel(ViewerState& st, const CrowdRun& run, const engine::FrameTimer& timer) {
  ImGui::SetNextWindowPos(ImVec2(kMargin, kMargin), ImGuiCond_Always);
  ImGui::SetNextWindowBgAlpha(0.9f);
  if (ImGui::Begin("Crowd", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    notePanel(st, "Crowd");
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
    if (overlays) {
      ImGui::SameLine();
      ImGui::Checkbox("all citizens", &st.allLines);
      const auto swatch = [](const Color& c, const char* what) {
        ImGui::TextColored(ImVec4(c.r, c.g, c.b, 1.f), "---");
        ImGui::SameLine();
        ImGui::TextUnformatted(what);
      };
      swatch(kGoalColour, "walking to its goal");
      ImGui::SameLine();
      swatch(kZombieGoalColour, "zombie to its cemetery");
      swatch(kLinkColour, "linked with a partner");
      ImGui::SameLine();
      swatch(Color::yellow(), "inspected");
      if (!st.allLines && !st.picked)
        ImGui::TextDisabled("click a citizen to see its lines, or tick \"all citizens\"");
    }
    if (st.colouring == static_cast<int>(content::CrowdColouring::DietAndLife)) {
      ImGui::TextUnformatted("diet class:");
      for (int k = 0; k < 8; ++k) {
        const Color c = content::dietClassColour(k);
        ImGui::SameLine();
        ImGui::TextColored(ImVec4(c.r, c.g, c.b, 1.f), "%d%d%d", (k >> 2) & 1, (k >> 1) & 1, k & 1);
      }
      // The zombies' body colour itself is too dark to read on the panel.
      ImGui::TextColored(ImVec4(0.5f, 0.6f, 0.5f, 1.f), "zombie");
      ImGui::SameLine();
      ImGui::TextColored(ImVec4(1.f, 0.62f, 0.f, 1.f), "producer");
      ImGui::SameLine();
      ImGui::TextColored(ImVec4(0.93f, 0.93f, 0.9f, 1.f), "follower");
    }
    // Four short lines rather than two long ones: the panel's width is the view's loss.
    ImGui::TextDisabled("right drag: orbit   middle drag, WASD: pan");
    ImGui::TextDisabled("wheel, Q E: zoom   click: inspect   F: follow");
    ImGui::TextDisabled("space: pause   1 2 3: speed   O: overlays");
  }
  ImGui::End();
}

// A history plot with its latest value written over it.
void plot(const char* id, const std::vector<content::HistoryPoint>& h, float content::HistoryPoint::*field,
          float top) {
  char overlay[48];
  std::snprintf(overlay, sizeof overlay, "now %.*f", top > 3.f ? 0 : 3, h.back().*field);
  ImGui::PlotLines(id, &(h.front().*field), static_cast<int>(h.size()), 0, overlay, 0.f, top, ImVec2(320, 56),
                   static_cast<int>(sizeof(content::HistoryPoint)));
}

void populationPanel(ViewerState& st, const CrowdRun& run) {
  // Bottom left while it fits under the control panel; in a smaller window to
  // the right of it; in a window too small for both, folded to its title.
  const Vec2 display(ImGui::GetIO().DisplaySize.x, ImGui::GetIO().DisplaySize.y);
  const bool fitsBelow = st.crowdSize.y + st.populationSize.y + 3.f * kMargin <= display.y;
  const bool fitsBeside = st.crowdSize.x + st.populationSize.x + 3.f * kMargin <= display.x &&
                          st.populationSize.y + 2.f * kMargin <= display.y;
  if (fitsBelow || st.populationSize.y == 0.f)
    ImGui::SetNextWindowPos(ImVec2(kMargin, display.y - kMargin), ImGuiCond_Always, ImVec2(0.f, 1.f));
  else if (fitsBeside)
    ImGui::SetNextWindowPos(ImVec2(st.crowdSize.x + 2.f * kMargin, kMargin), ImGuiCond_Always);
  else
    ImGui::SetNextWindowPos(ImVec2(kMargin, std::min(st.crowdSize.y + 2.f * kMargin, display.y - 30.f)),
                            ImGuiCond_Always);
  ImGui::SetNextWindowCollapsed(!fitsBelow && !fitsBeside && st.populationSize.y > 0.f, ImGuiCond_Always);
  ImGui::SetNextWindowBgAlpha(0.9f);
  if (ImGui::Begin("Population", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    notePanel(st, "Population");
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
    // The plots fold away in a short window, where they would cover most of
    // the view; the user can open them again.
    const bool tall = display.y >= 700.f;
    if (st.plotsForTall != tall) ImGui::SetNextItemOpen(tall, ImGuiCond_Always);
    st.plotsForTall = tall;
    const auto& h = run.history();
    if (!h.empty() && ImGui::CollapsingHeader("history")) {
      // Eight diet classes at most: ln 8 is the highest index there can be.
      plot("Shannon", h, &content::HistoryPoint::shannon, 2.0795f);
      float most = 1.f;
      for (const auto& p : h) most = std::max({most, p.alive, p.zombies});
      plot("alive", h, &content::HistoryPoint::alive, most);
      plot("zombies", h, &content::HistoryPoint::zombies, most);
      ImGui::TextDisabled("0 to %.0f citizens, over %.0f s of simulated time", most,
                          h.back().time - h.front().time);
    }
  }
  ImGui::End();
}

// A value's parts ("pleasure 0.69  arousal 0.09", "links 0, recorded 0")
// between `left` and `right`, on the line of its label: a part that does not
// fit starts a new line, so a number is never broken; only a part wider than
// the column wraps.
void flowValue(std::string_view value, float left, float right) {
  const float wide = ImGui::CalcTextSize("  ").x, narrow = ImGui::CalcTextSize(" ").x;
  float x = left, gap = 0.f;
  bool first = true;
  for (std::size_t from = 0; from < value.size();) {
    const std::size_t spaces = std::min(value.find("  ", from), value.size());
    const std::size_t comma = std::min(value.find(", ", from), value.size());
    // A comma stays with the part before it; the next part follows one space on.
    const std::size_t to = comma < spaces ? comma + 1 : spaces;
    const std::string_view text = value.substr(from, to - from);
    from = to + (comma < spaces ? 1 : 2);
    const float nextGap = comma < spaces ? narrow : wide;
    if (text.empty()) continue;
    const float w = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
    if (first) {
      ImGui::SameLine(left);
      x = left + w;
    } else if (x + gap + w <= right) {
      ImGui::SameLine(0.f, gap);
      x += gap + w;
    } else {
      ImGui::SetCursorPosX(left);
      x = left + w;
    }
    ImGui::TextWrapped("%.*s", static_cast<int>(text.size()), text.data());
    gap = nextGap;
    first = false;
  }
}

void inspectorPanel(ViewerState& st) {
  const Crowd::GajoCitizen* c = st.picked.get();
  if (!c) return;
  // Where it covers nothing of the citizen it describes, and none of the other
  // panels where it can: a right-hand corner, beside the panels, or beside,
  // below or above the citizen. Never taller than the window.
  const ImGuiIO& io = ImGui::GetIO();
  const Vec2 toPoints(io.DisplaySize.x / std::max(st.viewport.x, 1.f),
                      io.DisplaySize.y / std::max(st.viewport.y, 1.f));
  const Vec2 size = st.inspectorSize.x > 0.f ? st.inspectorSize : Vec2(420.f, 320.f);
  Vec2 lo(1e9f), hi(-1e9f);  // the citizen's outline on screen, in points, with some room
  const float h = c->gameObject().getComponent<engine::FigureRenderer>()
                      ? c->gameObject().getComponent<engine::FigureRenderer>()->height
                      : 1.8f;
  for (const float up : {0.f, h})
    if (const auto p =
            st.drawnView.worldToScreenPoint(c->transform().position() + Vec3(0.f, up, 0.f), st.viewport)) {
      lo = glm::min(lo, *p * toPoints);
      hi = glm::max(hi, *p * toPoints);
    }
  lo -= Vec2(40.f, 24.f);
  hi += Vec2(40.f, 12.f);
  const float w = io.DisplaySize.x, hgt = io.DisplaySize.y;
  const Vec2 mid = (lo + hi) * 0.5f;
  const auto alongX = [&](float x) { return std::clamp(x, kMargin, std::max(w - kMargin - size.x, kMargin)); };
  const auto alongY = [&](float y) { return std::clamp(y, kMargin, std::max(hgt - kMargin - size.y, kMargin)); };
  // The corners first, then beside, left, right, below and above the citizen.
  const Vec2 candidates[] = {
      {w - kMargin - size.x, kMargin},
      {std::max(st.crowdSize.x, st.populationSize.x) + 2.f * kMargin, kMargin},
      {w - kMargin - size.x, hgt - kMargin - size.y},
      {lo.x - size.x, alongY(mid.y - size.y * 0.5f)},
      {hi.x, alongY(mid.y - size.y * 0.5f)},
      {alongX(mid.x - size.x * 0.5f), hi.y},
      {alongX(mid.x - size.x * 0.5f), lo.y - size.y},
  };
  // The other panels of this frame, in points.
  std::vector<std::pair<Vec2, Vec2>> others;
  for (const PanelRect& r : st.panels)
    if (r.name != "Citizen") others.emplace_back(r.min * toPoints, r.max * toPoints);
  const auto apart = [](Vec2 a0, Vec2 a1, Vec2 b0, Vec2 b1) {
    return a1.x < b0.x || a0.x > b1.x || a1.y < b0.y || a0.y > b1.y;
  };
  Vec2 at = candidates[0];
  bool placed = false;
  // Clear of the citizen and of the other panels if it can be, else of the citizen alone.
  for (const bool avoidPanels : {true, false}) {
    for (const Vec2& cnd : candidates) {
      const Vec2 end = cnd + size;
      const bool inside = cnd.x >= 0.f && cnd.y >= 0.f && end.x <= w + 0.5f && end.y <= hgt + 0.5f;
      bool clear = inside && apart(cnd, end, lo, hi);
      if (clear && avoidPanels)
        for (const auto& [a, b] : others) clear = clear && apart(cnd, end, a, b);
      if (clear) {
        at = cnd;
        placed = true;
        break;
      }
    }
    if (placed) break;
  }
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y), ImGuiCond_Always);
  ImGui::SetNextWindowSizeConstraints(
      ImVec2(0.f, 0.f),
      ImVec2(io.DisplaySize.x - 2.f * kMargin, std::max(io.DisplaySize.y - 2.f * kMargin, 60.f)));
  ImGui::SetNextWindowBgAlpha(0.9f);
  if (ImGui::Begin("Citizen", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    notePanel(st, "Citizen");
    const std::vector<std::string> lines = content::inspectLines(*c);
    if (!lines.empty()) ImGui::TextColored(ImVec4(1.f, 0.9f, 0.3f, 1.f), "%s", lines.front().c_str());
    ImGui::Checkbox("follow (F)", &st.follow);
    // The values stand in a column after the labels; a rare long label
    // ("partners remembered") runs into it rather than widen the panel.
    constexpr std::size_t kLongLabel = 14;
    const float spacing = ImGui::GetStyle().ItemSpacing.x * 2.f;
    float labels = 0.f;
    for (const std::string& line : lines)
      if (const auto colon = line.find(": "); colon != std::string::npos && colon < kLongLabel)
        labels = std::max(labels, ImGui::CalcTextSize(line.c_str(), line.c_str() + colon + 1).x);
    const float column = labels + spacing;
    // In a small window, narrow enough to stand beside a citizen in the middle:
    // half the window less the margin, the room kept round the citizen and the panel's padding.
    const float budget = io.DisplaySize.x * 0.5f - kMargin - 46.f - 2.f * ImGui::GetStyle().WindowPadding.x;
    const float wrap = std::clamp(budget - column, 140.f, kInspectorWrap);
    ImGui::PushTextWrapPos(column + wrap);
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      const auto colon = line.find(": ");
      if (colon == std::string::npos) {
        ImGui::TextWrapped("%s", line.c_str());
        continue;
      }
      ImGui::TextDisabled("%s", line.substr(0, colon + 1).c_str());
      const float left =
          colon < kLongLabel ? column : ImGui::CalcTextSize(line.c_str(), line.c_str() + colon + 1).x + spacing;
      flowValue(std::string_view(line).substr(colon + 2), left, column + wrap);
    }
    ImGui::PopTextWrapPos();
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

// The viewer's own overlays, shown with the engine's debug lines: where a
// citizen walks to, and whom it is linked with; for the inspected citizen
// alone unless all are asked for. The scene's own overlays (producers'
// customers) are rare and always shown.
std::size_t drawCrowdOverlays(engine::Renderer& renderer, const Crowd::GajoCitizen* only) {
  using State = Crowd::GajoCitizen::GajoState;
  const Vec3 lift(0.f, 0.1f, 0.f), head(0.f, 1.9f, 0.f);
  std::vector<engine::LineSegment> lines;
  auto add = [&](const Crowd::GajoCitizen& c, bool bothEnds) {
    if (!c.gameObject().activeInHierarchy()) return;
    const Vec3 p = c.transform().position();
    if (const Crowd::WalkerAI* w = c.walker.get();
        w && (c.iEstado == State::VIVO || c.iEstado == State::ZOMBIE))
      lines.push_back(
          {p + lift, w->target() + lift, c.iEstado == State::VIVO ? kGoalColour : kZombieGoalColour});
    const Crowd::InteractionHandler* h = c.behavior ? c.behavior->Interacao() : nullptr;
    if (!h || !h->isInteracting) return;
    // Each pair once, from the lower id, unless only this citizen is shown.
    if (const Crowd::GajoCitizen* o = h->interactingPartner().get(); o && (bothEnds || o->id > c.id))
      lines.push_back({p + head, o->transform().position() + head, kLinkColour});
  };
  if (only) {
    add(*only, true);
  } else {
    for (const auto& entry : Crowd::CitizenFactory::listaGajos)
      if (const Crowd::GajoCitizen* c = entry.get()) add(*c, false);
  }
  renderer.drawLines(lines);
  return lines.size();
}

// Clicks, and the keys that work like the panel's controls.
void handleInput(ViewerState& st, const engine::InputState& in) {
  if (in.leftClicked && !in.uiWantsMouse && st.drawn) {
    st.picked = content::pickCitizen(st.drawnView.screenPointToRay(in.mouse, st.viewport));
    if (!st.picked) st.follow = false;
  }
  if (in.uiWantsKeyboard) return;
  if (in.keyPressed(Key::Space)) st.paused = !st.paused;
  for (std::size_t i = 0; i < std::size(kSpeeds); ++i)
    if (in.keyPressed(kSpeedKeys[i])) st.speed = kSpeeds[i];
  if (in.keyPressed(Key::O)) engine::DebugDraw::setEnabled(!engine::DebugDraw::enabled());
  if (in.keyPressed(Key::F) && st.picked) st.follow = !st.follow;
}

json vec3(const Vec3& v) { return json::array({v.x, v.y, v.z}); }

const engine::FigureRenderer* bodyOf(const Crowd::GajoCitizen& c) {
  if (!c.gameObject().activeInHierarchy()) return nullptr;
  const auto* body = c.gameObject().getComponent<engine::FigureRenderer>();
  return body && !body->worldBounds().empty() ? body : nullptr;
}

std::optional<Vec2> onScreen(const ViewerState& st, const Vec3& world) {
  const auto p = st.drawnView.worldToScreenPoint(world, st.viewport);
  if (!p || p->x < 0.f || p->y < 0.f || p->x >= st.viewport.x || p->y >= st.viewport.y) return std::nullopt;
  if (glm::dot(world - st.drawnView.position, st.drawnView.forward()) <= 0.f) return std::nullopt;
  return p;
}

bool underPanel(const ViewerState& st, Vec2 p) {
  return std::any_of(st.panels.begin(), st.panels.end(), [&](const PanelRect& r) {
    return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
  });
}

// What the viewer shows, for scripts and tests: the controls' settings, the
// camera, the selection with its inspector lines, the panels, and every
// citizen on screen with its pixel and whether a click there would pick it.
json viewerState(const ViewerState& st, const CrowdRun& run, int frame) {
  json j;
  j["frame"] = frame;
  j["sim_seconds"] = run.simulatedSeconds();
  j["paused"] = st.paused;
  j["speed"] = st.speed;
  j["overlays"] = engine::DebugDraw::enabled();
  j["all_lines"] = st.allLines;
  j["crowd_lines"] = st.crowdLines;
  j["debug_lines"] = st.debugLines;
  j["colouring"] = st.colouring == static_cast<int>(content::CrowdColouring::Looks) ? "looks" : "diet & life";
  j["follow"] = st.follow;
  j["viewport"] = json::array({st.viewport.x, st.viewport.y});
  j["camera"] = {{"target", vec3(st.camera.target)},
                 {"distance", st.camera.distance},
                 {"yaw", st.camera.yaw},
                 {"pitch", st.camera.pitch}};
  j["selected"] = nullptr;
  if (const Crowd::GajoCitizen* c = st.picked.get()) {
    json s{{"id", c->id},
           {"name", c->gameObject().name()},
           {"life_state", content::lifeStateName(c->iEstado)},
           {"position", vec3(c->transform().position())},
           {"inspector", content::inspectLines(*c)}};
    s["pixel"] = nullptr;
    if (const auto* body = bodyOf(*c))
      if (const auto p = onScreen(st, body->worldBounds().center())) s["pixel"] = json::array({p->x, p->y});
    j["selected"] = s;
  }
  json panels = json::array();
  for (const PanelRect& r : st.panels)
    panels.push_back({{"name", r.name},
                      {"x", r.min.x},
                      {"y", r.min.y},
                      {"w", r.max.x - r.min.x},
                      {"h", r.max.y - r.min.y}});
  j["panels"] = panels;
  json citizens = json::array();
  for (const auto& entry : Crowd::CitizenFactory::listaGajos) {
    const Crowd::GajoCitizen* c = entry.get();
    const engine::FigureRenderer* body = c ? bodyOf(*c) : nullptr;
    if (!body) continue;
    const auto p = onScreen(st, body->worldBounds().center());
    if (!p) continue;
    const bool clickable = !underPanel(st, *p) &&
                           content::pickCitizen(st.drawnView.screenPointToRay(*p, st.viewport)).get() == c;
    citizens.push_back({{"id", c->id},
                        {"pixel", json::array({p->x, p->y})},
                        {"position", vec3(c->transform().position())},
                        {"clickable", clickable}});
  }
  j["citizens_on_screen"] = citizens;
  return j;
}

bool writeState(const std::string& path, const json& state) {
  std::string error;
  if (engine::writeFileAtomically(path, state.dump(1) + "\n", &error)) return true;
  std::fprintf(stderr, "crowdsim: the state file %s could not be written: %s\n", path.c_str(), error.c_str());
  return false;
}

}  // namespace

const std::vector<engine::ScriptCommandSpec>& scriptCommands() {
  static const std::vector<engine::ScriptCommandSpec> commands = {
      {"screenshot", true}, {"state", true}, {"measure", true}, {"quit", false}};
  return commands;
}

int runViewer(CrowdRun& run, const content::CrowdViewRequest& request, const ViewerSetup& setup) {
  const engine::InputScript* script = setup.script ? &*setup.script : nullptr;
  // A script plays in viewer frames of fixed length, so the same script repeats.
  const bool interactive = request.live || script;
  engine::WindowConfig config;
  config.title = "crowdsim - Hivara";
  config.vsync = request.live && !script;
  config.offscreenFallback = !request.live && !script;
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
  // A session watched by a person remembers its settings; scripted ones repeat exactly.
  const bool remember = request.live && !script;
  if (remember) loadSettings(st);
  st.camera = openingView(st);
  engine::FrameTimer timer;
  renderer->toolPanels = [&] {
    st.panels.clear();
    controlPanel(st, run, timer);
    populationPanel(st, run);
    inspectorPanel(st);
  };
  int frame = 0;
  std::vector<float> frameMs;  // real frame times since the last "measure"
  int measureFrom = 0;
  auto finish = [&](int code) {
    if (remember) saveSettings(st);
    if (!setup.statePath.empty() && !writeState(setup.statePath, viewerState(st, run, frame)))
      code = code ? code : 1;
    return code;
  };
  for (;; ++frame) {
    std::vector<engine::ScriptCommand> commands;
    if (script) {
      bool pushed = true;
      commands = script->play(*window, frame, pushed);
      if (!pushed) {
        std::fprintf(stderr, "crowdsim: the window's event queue refused the script's input\n");
        return finish(1);
      }
    }
    if (!window->pollEvents() || engine::Application::quitRequested()) return finish(0);
    const engine::InputState& in = window->input();
    if (interactive && in.key(Key::Escape) && !in.uiWantsKeyboard) return finish(0);
    const float real = timer.tick(window->seconds());
    if (frame > measureFrom + 1) frameMs.push_back(timer.lastMs());
    const float dt = script ? kScriptFrameTime : real;
    if (interactive) {
      handleInput(st, in);
      const engine::OrbitCamera before = st.camera;
      engine::applyCameraInput(st.camera, in, dt);
      st.cameraMoved = st.cameraMoved || before.target != st.camera.target ||
                       before.distance != st.camera.distance || before.yaw != st.camera.yaw ||
                       before.pitch != st.camera.pitch;
      if (!st.paused)
        for (int i = 0; i < st.speed; ++i) run.step(dt);
    }
    // Until the user takes the camera, it moves to the busiest place while the
    // crowd spawns, and settles there once everyone is out.
    if (!st.cameraMoved && !st.settled && !st.follow && frame % 30 == 0) {
      const bool filled = static_cast<int>(Crowd::CitizenFactory::listaGajos.size()) >=
                          Crowd::CitizenFactory::quantity_Production;
      st.camera = openingView(st);
      st.settled = filled;
    }
    if (st.follow) {
      if (const Crowd::GajoCitizen* c = st.picked.get())
        st.camera.target = c->transform().position();
      else
        st.follow = false;  // the citizen was removed
    }

    bool quit = false;
    std::vector<std::string> shots;
    for (const engine::ScriptCommand& c : commands) {
      if (c.name == "screenshot") shots.push_back(c.argument);
      quit = quit || c.name == "quit";
    }
    const bool last =
        script ? (quit || frame >= script->lastFrame()) : (!request.live && frame + 1 >= kScreenshotFrames);
    if (last && !request.screenshotPath.empty()) shots.push_back(request.screenshotPath);

    content::paintCrowd(static_cast<content::CrowdColouring>(st.colouring));
    renderer->beginFrame();
    st.viewport = window->drawableSize();
    st.drawnView = st.camera.view();
    st.drawn = true;
    const bool overlays = engine::DebugDraw::enabled();
    if (overlays) run.world().drawGizmos();
    renderer->drawWorld(run.world(), st.drawnView);
    std::size_t crowdLines = 0;
    if (overlays && (st.allLines || st.picked))
      crowdLines = drawCrowdOverlays(*renderer, st.allLines ? nullptr : st.picked.get());
    if (const Crowd::GajoCitizen* c = st.picked.get()) markPicked(*renderer, *c);
    const std::string shot = shots.empty() ? std::string() : shots.front();
    if (!renderer->endFrame(shot)) {
      std::fprintf(stderr, "crowdsim: the screenshot %s could not be written\n", shot.c_str());
      return finish(1);
    }
    st.crowdLines = crowdLines;
    st.debugLines = crowdLines + (overlays ? engine::DebugDraw::lines().size() : 0);
    for (std::size_t i = 1; i < shots.size(); ++i) {
      std::error_code ec;
      std::filesystem::copy_file(shot, shots[i], std::filesystem::copy_options::overwrite_existing, ec);
      if (ec) {
        std::fprintf(stderr, "crowdsim: the screenshot %s could not be written\n", shots[i].c_str());
        return finish(1);
      }
    }
    for (const engine::ScriptCommand& c : commands) {
      if (c.name == "state" && !writeState(c.argument, viewerState(st, run, frame))) return finish(1);
      if (c.name == "measure") {
        // The real frame times since the last measure (the first frame after one
        // is left out: it carries the wait of the measure itself).
        const engine::RenderStats& rs = renderer->stats();
        int inView = 0;
        for (const auto& entry : Crowd::CitizenFactory::listaGajos)
          if (const Crowd::GajoCitizen* g = entry.get();
              g && bodyOf(*g) && onScreen(st, g->transform().position()))
            ++inView;
        const json m{{"frames", frameMs.size()},
                     {"p50_ms", engine::percentileMs(frameMs, 50.f)},
                     {"p90_ms", engine::percentileMs(frameMs, 90.f)},
                     {"citizens_in_view", inView},
                     {"figures_drawn", rs.figures},
                     {"draw_calls", rs.drawCalls},
                     {"people_draw_calls", rs.figureDrawCalls},
                     {"shadow_map", rs.shadowMapSize},
                     {"paused", st.paused}};
        if (!writeState(c.argument, m)) return finish(1);
        frameMs.clear();
        measureFrom = frame;
      }
    }
    if (last) return finish(0);
  }
}

}  // namespace crowdsim
