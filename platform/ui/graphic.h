#pragma once
// The widgets that draw: text, images and the picture of a camera. Pure data;
// the layout pass (UiLayout) and the draw-list builder read them.
#include <string>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/math/color.h"
#include "platform/ui/text_mesh.h"

namespace engine {
class Camera;
}

namespace engine::ui {

using engine::TextAnchor;

class Text : public Component {
 public:
  std::string text;
  Color color = Color::white();
  int fontSize = 36;  // canvas units (pixels at the reference resolution)
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wrap = true;  // break lines at spaces to fit the rectangle's width
  bool bold = false;
  float lineSpacing = 1.f;     // multiple of the font's line height
  bool shadow = false;         // a soft dark copy under the text, for reading over the city
  bool raycastTarget = false;  // texts let clicks through to what carries them
};

enum class FillMethod { Horizontal, Vertical, Radial360 };

// Built-in procedural sprites, so screens look intended without image files.
// Names: "" or "rect", "rounded", "circle", "ring", "frame" (a rounded
// outline), "arrow" (pointing right), "arrow_left", "arrow_up", "arrow_down",
// "star", "check", "wheel" (a steering wheel). Unknown names draw as "rect"
// and are reported once.
//
// `picture` shows a PNG by resource path instead (see pictures.h), tinted by
// the colour and cut by the fill like a sprite; with preserveAspect it keeps
// the picture's proportions. A picture that cannot be loaded leaves the sprite.
class Image : public Component {
 public:
  Color color = Color::white();  // its alpha is the image's opacity
  std::string sprite;
  std::string picture;  // resource path of a PNG, e.g. "CrossPromotion/Icons/<developer>/<bundleid>"
  bool filled = false;
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1.f;       // 0..1 of the image shown when filled
  bool fillClockwise = true;    // radial fills grow from the top, clockwise by default
  bool raycastTarget = true;    // takes clicks (and so blocks what is underneath)
  float cornerRadius = 18.f;    // canvas units, for "rounded" and "frame"
  float lineWidth = 6.f;        // canvas units, for "ring" and "frame"
  bool preserveAspect = false;  // draw square in the middle of the rectangle
};

// Shows what a camera renders (the mini-map). The camera is drawn into a
// texture of `textureSize` pixels each frame the image is visible.
class RenderTextureImage : public Component {
 public:
  Ref<Camera> camera;
  Vec2 textureSize{512.f, 512.f};  // pixels
  Color color = Color::white();
  bool round = false;  // clipped to a circle
  bool raycastTarget = true;
};

}  // namespace engine::ui
