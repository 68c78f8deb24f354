#pragma once
// The game's interface on screen: one 2D pass over the 3D view that draws a
// world's widgets from their draw list (platform/ui/draw_list.h), one draw
// call per run of quads sharing a texture; camera pictures (the mini-map)
// drawn into textures first; and the window's pointer and keys handed to the
// widgets.
//
// A frame:  pollEvents → handleInput(world, window) → world.frame →
// beginFrame → prepare(world, renderer) → drawWorld → ... → endFrame, with
// draw() installed as the renderer's overlay.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/math/math.h"
#include "platform/ui/draw_list.h"

namespace engine {

class Renderer;
class Window;
class World;

struct UiRenderStats {
  int drawCalls = 0;
  int quads = 0;
  int pictures = 0;  // camera pictures redrawn this frame
};

class UiRenderer {
 public:
  // Needs the window's OpenGL context; none (with the reason) when the shader does not build.
  static std::unique_ptr<UiRenderer> create(std::string& error);
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  // The pointers (the mouse, and every finger on a touch screen) to the
  // world's EventSystem and on-screen controls; with mapKeys, Tab, the
  // arrows, Enter and Esc to the focus actions. Sets the interface's screen
  // size to the window's back buffer.
  void handleInput(World& world, const Window& window);
  bool mapKeys = false;
  // Whether the last pointer press went to the interface (tools then leave it alone).
  bool pointerTaken() const { return pointerTaken_; }

  // Lays out and builds the frame's quads and draws the camera pictures.
  // Call between Renderer::beginFrame and drawWorld: pictures go through the
  // 3D renderer, which the main view then overwrites.
  void prepare(World& world, Renderer& renderer, Vec2 screenPx);
  // Draws what prepare built over whatever is in the back buffer.
  void draw();

  const UiRenderStats& stats() const { return stats_; }
  const ui::DrawList& drawList() const { return list_; }

 private:
  struct Impl;
  explicit UiRenderer(std::unique_ptr<Impl> impl);
  void drawPictures(World& world, Renderer& renderer);
  void uploadFiles();

  std::unique_ptr<Impl> impl_;
  ui::DrawList list_;
  UiRenderStats stats_;
  bool leftWasDown_ = false;
  bool wasFocused_ = true;
  std::unordered_map<std::int64_t, int> fingers_;  // SDL finger -> pointer id (1, 2, ...)
  int nextFinger_ = 1;
  bool pointerTaken_ = false;
  long long frame_ = 0;
};

}  // namespace engine
