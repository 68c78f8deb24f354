#pragma once
// Draws a world into a Window: a sky gradient; the sun's shadow map near the
// camera; every enabled MeshRenderer inside the view, instanced per shape;
// every FigureRenderer (people) in one instanced draw with blob shadows beyond
// the shadow map; distance fog; debug lines; a ground grid; text labels through
// ImGui; tool panels; screenshots. The application's graphics quality level 0
// turns shadow maps off; 1, 2 and 3 use ones of 512, 1024 and 2048 pixels a side.
//
// A frame:  beginFrame() → drawWorld(world, view) → drawLines / drawLabel /
// ImGui calls of the tools → endFrame(screenshotPath). The world's labels
// (TextMesh, ScreenText) are taken by drawWorld, the engine's debug lines
// (DebugDraw) by endFrame.
#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics/camera.h"
#include "platform/graphics/line_segment.h"
#include "platform/math/color.h"

namespace engine {

class Window;
class World;

struct RenderSettings {
  Color sky{0.74f, 0.82f, 0.90f, 1.f};     // at the horizon; the fog's colour
  Color zenith{0.30f, 0.50f, 0.80f, 1.f};  // straight up
  // The sun of a world without a DirectionalLight.
  Vec3 towardsSun{0.35f, 0.85f, -0.4f};  // normalised on use
  float sunIntensity = 0.8f;
  float fogDensity = 0.0016f;   // per metre
  float shadowDistance = 56.f;  // metres of view covered by the shadow map; blob shadows beyond
  bool drawGrid = false;        // a tool's ground reference; off over a built world
  float gridSpacing = 10.f;     // metres
  int gridLines = 60;           // per direction, centred on the origin
  Color gridColor{0.3f, 0.34f, 0.38f, 0.45f};
  bool drawDebugLines = true;
  bool drawLabels = true;
  float labelDistance = 250.f;  // metres; labels further away are not drawn
};

struct RenderStats {
  int drawCalls = 0;
  int instances = 0;  // meshes and figures drawn
  int figures = 0;    // people drawn
  int figureDrawCalls = 0;
  // People in view by how they are drawn: the fine, medium, coarse and
  // distant meshes, and camera-facing pictures.
  std::array<int, 5> figureLevels{};
  int figureShadowCasters = 0;
  int culled = 0;             // instances outside the view, not drawn
  int shadowCasters = 0;      // instances drawn into the shadow map
  int keptShadowCasters = 0;  // standing still: in the map's kept depth
  int keptShadowRedraws = 0;  // kept depths drawn anew this frame
  int shadowMapSize = 0;      // pixels along a side; 0 without shadows
  int lines = 0;
  int labels = 0;
};

class Renderer {
 public:
  // Needs the window's OpenGL context; none (with the reason) when the shaders do not build.
  static std::unique_ptr<Renderer> create(Window& window, std::string& error);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void beginFrame();
  // targetSize: the pixels of the framebuffer when the viewport overhangs it
  // (a camera picture cropped to its aspect); what lies outside is not drawn.
  void drawWorld(const World& world, const CameraView& view, Vec2 targetSize = Vec2(0.f));
  // Queued for this frame and drawn with the view of drawWorld.
  void drawLines(std::span<const LineSegment> lines);
  void drawLabel(const Vec3& world, const std::string& text, Color color = Color::white());
  // Text at a pixel of the back buffer, origin top left.
  void drawScreenText(Vec2 pixel, const std::string& text, Color color = Color::white(),
                      float pixelSize = 0.f);
  // Finishes the frame; with a path, the back buffer (tool panels included)
  // is written there as PNG first. False when that write failed.
  bool endFrame(const std::string& screenshotPath = {});

  // Called once per frame inside the ImGui frame, for tool panels.
  std::function<void()> toolPanels;
  // Called in endFrame after the 3D view and its lines, before ImGui: the
  // game's interface (UiRenderer) draws here.
  std::function<void()> overlay;
  RenderSettings settings;
  const RenderStats& stats() const { return stats_; }
  const CameraView& lastView() const { return view_; }

 private:
  struct Impl;
  Renderer(Window& window, std::unique_ptr<Impl> impl);
  void startBackBuffer();
  void flushLines();
  void flushLabels();

  Window& window_;
  std::unique_ptr<Impl> impl_;
  CameraView view_;
  bool haveView_ = false;
  bool backBufferStarted_ = false;  // the last frame shown and the back buffer cleared
  RenderStats stats_;
  std::vector<LineSegment> lines_;
  struct Label {
    Vec3 position{0.f};  // world point, or the pixel when onScreen
    bool onScreen = false;
    std::string text;
    Color color;
    float worldHeight = 0.f;  // metres per line for world labels; 0: the font's size
    float pixelSize = 0.f;    // for screen labels; 0: the font's size
    Vec2 pivot{0.5f, 1.f};    // which point of the text sits at the position (0..1 across, down)
  };
  void collectLabels(const World& world);
  std::vector<Label> labels_;
};

// Writes the current back buffer (width x height pixels) to a PNG file.
bool saveBackBufferPng(const std::string& path, int width, int height, std::string& error);

}  // namespace engine
