#pragma once
// Small makers for the widgets the scene adds to its interface layout in code
// (the tutorials' panels, the driving controls' area), placed in canvas units
// (1920x1080, y up) relative to their parent.
#include <string>

#include "platform/math/color.h"
#include "platform/math/math.h"

namespace engine {
class GameObject;
namespace ui {
class Image;
class Text;
}  // namespace ui
}  // namespace engine

namespace content::widgets {

// A rectangle of `size` whose centre sits at `anchor` (fractions of the
// parent) plus `offset`.
engine::GameObject& rect(engine::GameObject& parent, const std::string& name, engine::Vec2 anchor,
                         engine::Vec2 size, engine::Vec2 offset = engine::Vec2(0.f));
// A rect with a coloured image: a panel, a bar, a progress fill.
engine::ui::Image& image(engine::GameObject& parent, const std::string& name, engine::Vec2 anchor,
                         engine::Vec2 size, engine::Color color, const std::string& sprite = "rounded");
engine::ui::Text& label(engine::GameObject& parent, const std::string& name, const std::string& text,
                        engine::Vec2 anchor, engine::Vec2 size, int fontSize = 36);

}  // namespace content::widgets
