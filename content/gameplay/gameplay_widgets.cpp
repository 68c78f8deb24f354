/*
 * Each maker creates a named object under a given parent and returns a reference for the caller to
 * adjust further. The image and label makers both go through rect for placement, then add their
 * graphic component and fill it in.
 */
#include "content/gameplay/gameplay_widgets.h"

#include "platform/core/world.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace content::widgets {

engine::GameObject& rect(engine::GameObject& parent, const std::string& name, engine::Vec2 anchor,
                         engine::Vec2 size, engine::Vec2 offset) {
  engine::GameObject* g = parent.world().createObject(name);
  g->transform().setParent(&parent.transform(), false);
  auto* r = g->addComponent<engine::ui::RectTransform>();
  // Giving the same point for both anchors keeps the rectangle from stretching with its parent, so
  // sizeDelta is its whole size: {400, 100} stays 400 by 100.
  r->setAnchors(anchor, anchor);
  r->sizeDelta = size;
  g->transform().setLocalPosition({offset.x, offset.y, 0.f});
  return *g;
}

// No offset is passed on, so the centre sits exactly on the anchor.
engine::ui::Image& image(engine::GameObject& parent, const std::string& name, engine::Vec2 anchor,
                         engine::Vec2 size, engine::Color color, const std::string& sprite) {
  auto* img = rect(parent, name, anchor, size).addComponent<engine::ui::Image>();
  img->color = color;
  img->sprite = sprite;
  return *img;
}

engine::ui::Text& label(engine::GameObject& parent, const std::string& name, const std::string& text,
                        engine::Vec2 anchor, engine::Vec2 size, int fontSize) {
  auto* t = rect(parent, name, anchor, size).addComponent<engine::ui::Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->alignment = engine::TextAnchor::MiddleCenter;
  t->shadow = true;
  return *t;
}

}  // namespace content::widgets
