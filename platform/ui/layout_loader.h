#pragma once
// Interface layouts as data: a JSON tree of widgets, each with its rect
// transform, kind, text, colours, sprite, children and (for buttons) the name
// of its handler. A bad file builds nothing and names the file, the line and
// column, and the widget's path in the tree:
//   "content/ui/main_menu.json:14:18 (/children/2/color): not a colour: "#12345""
//
// {
//   "name": "MainMenu",
//   "canvas": { "sortOrder": 0 },                       (root only: makes it a canvas)
//   "children": [
//     { "name": "PlayBtn", "kind": "button", "anchor": "bottom", "size": [420, 120],
//       "position": [0, 160], "sprite": "rounded", "color": "#ffc21a",
//       "text": "PLAY", "fontSize": 56, "textColor": "#1b1b1b", "handler": "Tallo_MainMenu.PlayBtn" }
//   ]
// }
//
// Keys of a widget (all optional):
//   name, kind ("panel" | "image" | "text" | "button" | "slider" | "renderTexture"), active,
//   anchor (preset: "center", "stretch", "top", "bottom", "left", "right", "top-left",
//   "top-right", "bottom-left", "bottom-right", "stretch-top", "stretch-bottom",
//   "stretch-left", "stretch-right"), anchorMin, anchorMax, pivot, size, position ([x, y]),
//   scale (number or [x, y]), rotation (degrees),
//   color, sprite, picture (a PNG resource path), cornerRadius, lineWidth, preserveAspect, raycastTarget,
//   fill ({ "method": "horizontal" | "vertical" | "radial", "amount": 0..1, "clockwise" }),
//   text, fontSize, textColor, align ("upper-left" ... "middle-center" ... "lower-right"),
//   wrap, bold, shadow, handler, interactable, min, max, value, wholeNumbers,
//   group ({ "alpha", "interactable", "blocksRaycasts" }), canvas ({ "sortOrder",
//   "referenceResolution" }), children.
// Colours: "#rgb", "#rrggbb", "#rrggbbaa" or [r, g, b] / [r, g, b, a] in 0..1.
// A "panel" with a colour or sprite gets an Image; a button's "text" becomes a
// child Text named "Text" that fills the button.
#include <string>
#include <string_view>

namespace engine {
class GameObject;
class Transform;
class World;
}  // namespace engine

namespace engine::ui {

// Builds the tree under `parent` (none: at the scene's root); its root object,
// or none with the reason in `error`.
GameObject* loadLayout(World& world, const std::string& path, std::string* error,
                       Transform* parent = nullptr);
// The same from text; `sourceName` names it in messages.
GameObject* buildLayout(World& world, std::string_view json, const std::string& sourceName,
                        std::string* error, Transform* parent = nullptr);

}  // namespace engine::ui
