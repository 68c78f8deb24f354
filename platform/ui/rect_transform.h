#pragma once
// Where a widget sits: a rectangle placed relative to its parent's rectangle
// by anchors (fractions of the parent), a pivot (fraction of itself), a size
// and the object's local position. Units are canvas units: pixels of the
// canvas's reference resolution (1920x1080), y up, so a position written for
// that resolution means the same at every window size.
#include <glm/mat3x3.hpp>

#include "platform/core/component.h"
#include "platform/math/math.h"

namespace engine::ui {

// Screen pixels, origin at the top left, y down (as windows report the mouse).
struct Rect {
  Vec2 min{0.f};
  Vec2 max{0.f};
  Vec2 size() const { return max - min; }
  Vec2 center() const { return (min + max) * 0.5f; }
  bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// A widget's own rectangle in its parent's rectangle space.
struct PlacedRect {
  Vec2 size{0.f};
  glm::mat3 toParent{1.f};
};

class RectTransform : public Component {
 public:
  Vec2 anchorMin{0.5f};
  Vec2 anchorMax{0.5f};
  Vec2 pivot{0.5f};
  // The size beyond the anchors' span: the whole size when both anchors meet,
  // a margin (negative: inset) when they are apart. Canvas units.
  Vec2 sizeDelta{100.f, 100.f};
  // The object's transform().localPosition() x and y are the pivot's offset
  // from its anchor point (between the anchors, chosen by the pivot); its
  // local scale scales about the pivot and its local z rotation turns the
  // widget about the pivot.

  // Stretches over the whole parent with no margin.
  void stretch() {
    anchorMin = Vec2(0.f);
    anchorMax = Vec2(1.f);
    sizeDelta = Vec2(0.f);
  }
  void setAnchors(Vec2 min, Vec2 max) {
    anchorMin = min;
    anchorMax = max;
  }
  // Size in canvas units once placed in the parent.
  Vec2 rectSize() const;
  // The screen-axis bounding box of the widget in screen pixels, for the
  // screen size of the world's interface (UiLayout::screenSize).
  Rect screenRect() const;
  // From the widget's own rectangle space (canvas units, origin at its lower
  // left corner, y up) to screen pixels.
  glm::mat3 localToScreen() const;
  // Both at once: size in canvas units, toParent from the rectangle to screen pixels.
  PlacedRect placeOnScreen() const;
};
// Places a rectangle of the given settings inside a parent of `parentSize`.
PlacedRect placeRect(const RectTransform& r, Vec2 parentSize);

}  // namespace engine::ui
