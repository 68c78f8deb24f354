#pragma once
// The layout pass: every active widget under every enabled canvas, in draw
// order (canvases by sortOrder, then hierarchy order, parents before
// children), with where it is on screen and what its canvas groups allow.
// Hit testing and drawing both read this one list.
#include <cstdint>
#include <glm/mat3x3.hpp>
#include <span>
#include <vector>

#include "platform/core/world.h"
#include "platform/math/math.h"
#include "platform/ui/rect_transform.h"

namespace engine::ui {

class Canvas;
class Image;
class Text;
class Selectable;
class Slider;
class RenderTextureImage;

struct LaidOutWidget {
  GameObject* object = nullptr;
  Canvas* canvas = nullptr;
  glm::mat3 toScreen{1.f};    // from the widget's own rectangle space (canvas units, y up) to pixels
  Vec2 size{0.f};             // canvas units
  float pixelsPerUnit = 1.f;  // screen pixels per canvas unit, scale included
  float alpha = 1.f;          // the canvas groups above, multiplied
  bool interactable = true;   // no canvas group above forbids it
  bool blocksRaycasts = true;
  bool insideDisabled = false;  // below a selectable that cannot be pressed (drawn dimmed)
  // The widgets on this object, if any.
  Image* image = nullptr;
  Text* text = nullptr;
  Selectable* selectable = nullptr;
  RenderTextureImage* renderTexture = nullptr;

  Rect screenRect() const;
  bool contains(Vec2 screenPx) const;  // exact, rotation included
  Vec2 toLocal(Vec2 screenPx) const;   // canvas units in the widget's rectangle
};

class UiLayout : public WorldSystem {
 public:
  explicit UiLayout(World& world) : world_(&world) {}

  // Pixels of the screen the interface is drawn on; set by the window loop
  // each frame (and by tests). Default 1920x1080.
  void setScreenSize(Vec2 px);
  Vec2 screenSize() const { return screenSize_; }

  // Lays everything out again; cheap enough to run every frame.
  std::span<const LaidOutWidget> layout();
  std::span<const LaidOutWidget> lastLayout() const { return widgets_; }
  std::span<Canvas* const> canvases() const { return canvases_; }

 private:
  friend class Canvas;
  struct Inherited {
    float alpha;
    bool interactable;
    bool blocks;
    bool disabled;
  };
  void visit(GameObject& g, Canvas& canvas, const glm::mat3& parentToScreen, Vec2 parentSize,
             Inherited inherited, bool isRoot);

  World* world_;
  Vec2 screenSize_{1920.f, 1080.f};
  std::vector<Canvas*> canvases_;
  std::vector<Canvas*> sorted_;
  std::vector<LaidOutWidget> widgets_;
};

// The canvas above an object (the nearest enabled one), or none.
Canvas* canvasOf(const GameObject& g);

}  // namespace engine::ui
