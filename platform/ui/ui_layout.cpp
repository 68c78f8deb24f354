/*
 * Flattens the widget trees of all active canvases into one list with screen matrices, sizes and
 * inherited group settings. Canvases register themselves when enabled; each layout pass picks the
 * outermost ones, sorts them and walks their objects depth first, so parents precede their
 * children in the list. Hit tests on a laid-out widget use the matrix stored by that pass, so they
 * reflect the state at that time.
 */
#include "platform/ui/ui_layout.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "platform/core/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/selectable.h"

namespace engine::ui {

float Canvas::scaleFactor(Vec2 screenPx) const {
  // Both sizes are kept at 1 or more, so the ratio is never a division by zero nor the logarithm
  // below taken of zero.
  const Vec2 ref = glm::max(referenceResolution, Vec2(1.f));
  const Vec2 ratio = glm::max(screenPx, Vec2(1.f)) / ref;
  if (scaleMode == ScaleMode::Expand) return std::min(ratio.x, ratio.y);
  const float t = clamp01(matchWidthOrHeight);
  // Blends in log space so that doubling and halving cancel out: ratios 2 and 0.5 at t = 0.5 give
  // 1, where a plain average would give 1.25.
  return std::exp2(lerp(std::log2(ratio.x), std::log2(ratio.y), t));
}

void Canvas::onEnable() {
  auto& list = world().system<UiLayout>().canvases_;
  // An index of 0 or more means already listed; a second entry would lay the canvas out twice.
  if (registryIndex_ >= 0) return;
  registryIndex_ = static_cast<std::int32_t>(list.size());
  list.push_back(this);
}

void Canvas::onDisable() {
  // Looks the system up without creating it; with no layout there is no list to leave.
  UiLayout* layout = world().findSystem<UiLayout>();
  if (!layout || registryIndex_ < 0) return;
  auto& list = layout->canvases_;
  const auto i = static_cast<std::size_t>(registryIndex_);
  if (i < list.size() && list[i] == this) {
    // The last canvas fills the gap and takes over its index, so removal needs no shifting. This
    // breaks the list's order, which is harmless because layout sorts its own copy.
    list[i] = list.back();
    list[i]->registryIndex_ = registryIndex_;
    list.pop_back();
  }
  registryIndex_ = -1;
}

Canvas* canvasOf(const GameObject& g) {
  Canvas* found = nullptr;
  for (const GameObject* o = &g; o;) {
    // Keeps overwriting on the way up, so the result is the outermost enabled canvas, possibly on
    // g itself.
    if (Canvas* c = o->getComponent<Canvas>(); c && c->enabled()) found = c;
    const Transform* p = o->transform().parent();
    o = p ? &p->gameObject() : nullptr;
  }
  return found;
}

Rect LaidOutWidget::screenRect() const {
  Rect r{Vec2(INFINITY), Vec2(-INFINITY)};
  for (const Vec2 corner : {Vec2(0.f), Vec2(size.x, 0.f), Vec2(0.f, size.y), size}) {
    const Vec2 p = Vec2(toScreen * glm::vec3(corner, 1.f));
    r.min = glm::min(r.min, p);
    r.max = glm::max(r.max, p);
  }
  return r;
}

// Needs an invertible matrix; contains checks the determinant before calling it.
Vec2 LaidOutWidget::toLocal(Vec2 screenPx) const {
  return Vec2(glm::inverse(toScreen) * glm::vec3(screenPx, 1.f));
}

// Tests in the widget's own space, so a turned widget is hit by its true shape and not by its
// bounding box. Edges count as inside.
bool LaidOutWidget::contains(Vec2 screenPx) const {
  if (std::fabs(glm::determinant(toScreen)) < 1e-12f) return false;  // scaled to nothing
  const Vec2 l = toLocal(screenPx);
  return l.x >= 0.f && l.y >= 0.f && l.x <= size.x && l.y <= size.y;
}

void UiLayout::setScreenSize(Vec2 px) { screenSize_ = glm::max(px, Vec2(1.f)); }

std::span<const LaidOutWidget> UiLayout::layout() {
  // The returned span views widgets_, so it holds only until the next call.
  widgets_.clear();
  // Only outermost canvases start a tree; a canvas inside another is one of its widgets.
  sorted_.clear();
  for (Canvas* c : canvases_) {
    if (!c->isActiveAndEnabled()) continue;
    const Transform* p = c->transform().parent();
    // The search starts at the parent, since from its own object the canvas would find itself.
    if (p && canvasOf(p->gameObject())) continue;
    sorted_.push_back(c);
  }
  // Lower sortOrder comes first in the list; equal ones go by creation, so the result does not
  // depend on registration order.
  std::stable_sort(sorted_.begin(), sorted_.end(), [](const Canvas* a, const Canvas* b) {
    if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
    return a->gameObject().creationIndex() < b->gameObject().creationIndex();
  });
  for (Canvas* c : sorted_) {
    const float s = c->scaleFactor(screenSize_);
    glm::mat3 root(1.f);
    // The same canvas-to-screen mapping as RectTransform::placeOnScreen; the two must agree or
    // drawn and queried positions drift apart.
    root[0][0] = s;
    root[1][1] = -s;
    root[2][1] = screenSize_.y;
    visit(c->gameObject(), *c, root, screenSize_ / s, {1.f, true, true, false}, true);
  }
  return widgets_;
}

// The inherited state is passed by value, so what a group changes here reaches this object and its
// descendants but not its siblings.
void UiLayout::visit(GameObject& g, Canvas& canvas, const glm::mat3& parentToScreen, Vec2 parentSize,
                     Inherited in, bool isRoot) {
  // Returning here leaves out the whole subtree as well.
  if (!g.activeSelf() || !g.isLive()) return;
  LaidOutWidget w;
  w.object = &g;
  w.canvas = &canvas;
  w.toScreen = parentToScreen;
  w.size = parentSize;
  // One pass over the object's components finds every widget kind it
  // carries. Exact types are told apart by typeid, which is far cheaper than
  // a chain of dynamic_casts; other types (subclasses of the widgets) take
  // the casts.
  for (const auto& c : g.components()) {
    Component* comp = c.get();
    if (comp->isDestroyPending()) continue;
    const std::type_info& type = typeid(*comp);
    RectTransform* rect = nullptr;
    CanvasGroup* group = nullptr;
    // Checked before the enabled test, so a RectTransform places its object even when disabled.
    if (type == typeid(RectTransform)) {
      rect = static_cast<RectTransform*>(comp);
    } else if (!comp->enabled()) {
      continue;
    } else if (type == typeid(Image)) {
      w.image = static_cast<Image*>(comp);
    } else if (type == typeid(Text)) {
      w.text = static_cast<Text*>(comp);
    } else if (type == typeid(Button) || type == typeid(Slider)) {
      w.selectable = static_cast<Selectable*>(comp);
    } else if (type == typeid(CanvasGroup)) {
      group = static_cast<CanvasGroup*>(comp);
    } else if (type == typeid(RenderTextureImage)) {
      w.renderTexture = static_cast<RenderTextureImage*>(comp);
    } else if (auto* grp = dynamic_cast<CanvasGroup*>(comp)) {
      group = grp;
    } else if (auto* im = dynamic_cast<Image*>(comp)) {
      w.image = im;
    } else if (auto* t = dynamic_cast<Text*>(comp)) {
      w.text = t;
    } else if (auto* sel = dynamic_cast<Selectable*>(comp)) {
      w.selectable = sel;
    } else if (auto* rt = dynamic_cast<RenderTextureImage*>(comp)) {
      w.renderTexture = rt;
    }
    // The root canvas object keeps the full canvas rectangle, whatever its own RectTransform says.
    if (rect && !isRoot) {
      const PlacedRect p = placeRect(*rect, parentSize);
      w.toScreen = parentToScreen * p.toParent;
      w.size = p.size;
    }
    if (group) {
      // Alphas multiply down the tree, 0.5 inside 0.5 giving 0.25, while the two flags can be
      // turned off but not on again further down.
      in.alpha *= clamp01(group->alpha);
      in.interactable = in.interactable && group->interactable;
      in.blocks = in.blocks && group->blocksRaycasts;
    }
  }
  w.alpha = in.alpha;
  w.interactable = in.interactable;
  w.blocksRaycasts = in.blocks;
  w.insideDisabled = in.disabled;
  // The determinant is the area scale, so its root is the mean scale of the axes: 2 by 0.5 gives
  // 1.
  const float det = std::fabs(glm::determinant(glm::mat2(w.toScreen)));
  w.pixelsPerUnit = std::sqrt(det);
  // Set after w.insideDisabled was stored, so a disabled control marks its descendants and not
  // itself.
  if (w.selectable && !(w.selectable->interactable && in.interactable)) in.disabled = true;
  widgets_.push_back(w);
  const glm::mat3 toScreen = w.toScreen;
  const Vec2 size = w.size;
  const Transform& t = g.transform();
  for (std::size_t i = 0; i < t.childCount(); ++i)
    visit(t.child(i).gameObject(), canvas, toScreen, size, in, false);
}

}  // namespace engine::ui
