#pragma once
// The interface of one frame as quads, batched for the GPU: one vertex list,
// and runs of quads that share a texture (the glyph atlas, which the
// procedural sprites share too, or a camera's picture). Built headless from
// the layout pass; platform/render/ui_renderer draws it in one 2D pass.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/handle.h"
#include "platform/graphics/camera.h"
#include "platform/math/color.h"
#include "platform/math/math.h"

namespace engine::ui {

class EventSystem;
class Fonts;
class Pictures;
struct Picture;
class UiLayout;
class Text;
class RenderTextureImage;
struct LaidOutWidget;

// What the fragment shader draws for a quad.
enum class ShapeKind : std::uint8_t {
  Glyph,  // coverage from the atlas
  Rect,
  Rounded,  // radius
  Ellipse,
  Ring,   // line width
  Frame,  // rounded outline: radius, line width
  Arrow,  // direction in quarter turns
  Star,
  Check,
  Wheel,    // a steering wheel: rim and three spokes
  Texture,  // a camera's picture; round clips it to a circle
  Picture,  // a picture file, with its own transparency; cut to a rounded (1) or round (2) mask
};

// pos in screen pixels; uv: atlas coordinates for glyphs, 0..1 across the
// full shape otherwise; shape = (kind, width px, height px, radius px);
// extra = (line width px, radial fill amount or 2 for none, 1 clockwise, direction or round).
struct UiVertex {
  Vec2 pos;
  Vec2 uv;
  Vec4 color;
  Vec4 shape;
  Vec4 extra;
};

struct UiBatch {
  int texture = 0;  // 0: the atlas; n > 0: renderTargets[n - 1]; n < 0: pictures[-n - 1]
  std::uint32_t firstIndex = 0;
  std::uint32_t indexCount = 0;
};

// A camera to draw into a texture before the pass.
struct RenderTarget {
  Ref<RenderTextureImage> image;
  CameraView view;
  Vec2 size{512.f};       // pixels asked for
  Vec2 shownPixels{0.f};  // what the picture covers on screen
};

struct DrawList {
  std::vector<UiVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<UiBatch> batches;
  std::vector<RenderTarget> renderTargets;
  std::vector<const Picture*> pictures;  // owned by the Pictures system, each listed once
  Vec2 screenSize{1.f};
  std::uint64_t atlasGeneration = 0;
  int quads = 0;
  void clear();
};

// Procedural sprite of a name, and whether the name is known.
ShapeKind spriteShape(const std::string& name, int& direction, bool& known);

// The text of a widget laid out in lines: what a renderer shows and what a
// layout test measures. Pixel units, origin the rectangle's top left.
struct TextLine {
  std::u32string text;
  float width = 0.f;  // pixels
};
std::vector<TextLine> wrapText(Fonts& fonts, const Text& text, int pixelSize, float maxWidth);

// Lays the world's interface out and builds its quads for a screen of
// layout.screenSize() pixels. Without `pictures`, images with a picture draw their sprite.
void buildDrawList(UiLayout& layout, const EventSystem* events, Fonts& fonts, DrawList& out,
                   Pictures* pictures = nullptr);

}  // namespace engine::ui
