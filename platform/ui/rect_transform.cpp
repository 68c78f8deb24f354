/*
 * Computes where a widget's rectangle lands, first within its parent and then on the screen. The
 * screen placement climbs to the outermost enabled canvas, then multiplies the parent-relative
 * matrices on the way back down; size, matrix and bounding box queries all rest on it. Nothing is
 * cached, so each query walks the chain again.
 */
#include "platform/ui/rect_transform.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_layout.h"

namespace engine::ui {
namespace {

// glm matrices are indexed by column first, so m[2] is the translation column.
glm::mat3 translation(Vec2 t) {
  glm::mat3 m(1.f);
  m[2][0] = t.x;
  m[2][1] = t.y;
  return m;
}

// About the z axis; widgets only turn in the screen's plane.
float zAngle(const Quat& q) { return 2.f * std::atan2(q.z, q.w); }

}  // namespace

// Example for one axis: in a parent 1000 wide, anchors 0 and 1, pivot 0.5, sizeDelta -20 and
// position 0 give a width of 980 and a pivot at 500, so the left edge is at 10. A negative size
// becomes 0.
PlacedRect placeRect(const RectTransform& r, Vec2 parentSize) {
  const Vec2 amin = r.anchorMin * parentSize;
  const Vec2 amax = r.anchorMax * parentSize;
  PlacedRect out;
  out.size = glm::max(amax - amin + r.sizeDelta, Vec2(0.f));
  const Transform& t = r.transform();
  const Vec2 pivotAt = amin + (amax - amin) * r.pivot + Vec2(t.localPosition());
  glm::mat3 turn(1.f);
  if (const float a = zAngle(t.localRotation()); a != 0.f) {
    const float c = std::cos(a), s = std::sin(a);
    turn[0][0] = c, turn[0][1] = s;
    turn[1][0] = -s, turn[1][1] = c;
  }
  glm::mat3 scale(1.f);
  scale[0][0] = t.localScale().x;
  scale[1][1] = t.localScale().y;
  // Read from right to left: the pivot goes to the origin, the rectangle is scaled and turned
  // there, then moved to its place in the parent. Another order would scale or turn it about the
  // wrong point.
  out.toParent = translation(pivotAt) * turn * scale * translation(-r.pivot * out.size);
  return out;
}

PlacedRect RectTransform::placeOnScreen() const {
  // The chain from the outermost canvas down to this object, placed top-down.
  std::vector<const GameObject*> chain;
  std::size_t canvasAt = 0;
  const Canvas* canvas = nullptr;
  for (const GameObject* g = &gameObject(); g;) {
    // Overwritten on the way up, so the outermost enabled canvas wins.
    if (const Canvas* c = g->getComponent<Canvas>(); c && c->enabled()) {
      canvas = c;
      canvasAt = chain.size();
    }
    chain.push_back(g);
    const Transform* parent = g->transform().parent();
    g = parent ? &parent->gameObject() : nullptr;
  }
  const Vec2 screen = world().system<UiLayout>().screenSize();
  const float s = canvas ? canvas->scaleFactor(screen) : 1.f;
  PlacedRect out;
  out.toParent = glm::mat3(1.f);
  out.toParent[0][0] = s;
  // Canvas y points up and screen y down: y = 0 lands on the bottom edge, at screen.y.
  out.toParent[1][1] = -s;
  out.toParent[2][1] = screen.y;
  out.size = screen / s;
  // The canvas's own object spans the whole canvas; above it nothing counts.
  const std::size_t first = canvas ? canvasAt : chain.size();
  // Runs from just below the canvas down to this object, or from the topmost ancestor when there
  // is no canvas. An object without a RectTransform passes its parent's rectangle on unchanged.
  for (std::size_t i = first; i-- > 0;) {
    if (const RectTransform* r = chain[i]->getComponent<RectTransform>()) {
      const PlacedRect p = placeRect(*r, out.size);
      out.toParent = out.toParent * p.toParent;
      out.size = p.size;
    }
  }
  return out;
}

glm::mat3 RectTransform::localToScreen() const { return placeOnScreen().toParent; }

Vec2 RectTransform::rectSize() const { return placeOnScreen().size; }

Rect RectTransform::screenRect() const {
  const PlacedRect placed = placeOnScreen();
  const glm::mat3& m = placed.toParent;
  const Vec2 size = placed.size;
  Rect r{Vec2(INFINITY), Vec2(-INFINITY)};
  // All four corners are needed, since a turned widget can have any of them outermost.
  for (const Vec2 corner : {Vec2(0.f), Vec2(size.x, 0.f), Vec2(0.f, size.y), size}) {
    const Vec2 p = Vec2(m * glm::vec3(corner, 1.f));
    r.min = glm::min(r.min, p);
    r.max = glm::max(r.max, p);
  }
  return r;
}

}  // namespace engine::ui
