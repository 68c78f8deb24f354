#pragma once
// A 3D text label: text placed in the world at its object, facing the camera
// or not as the renderer chooses. Pure data; renderers find the enabled ones
// through UiRegistry.
#include <cstdint>
#include <string>

#include "platform/core/component.h"
#include "platform/math/color.h"

namespace engine {

// Which point of the text block sits at the object's position.
enum class TextAnchor : std::uint8_t {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};
// How the lines of a block line up with each other.
enum class TextAlignment : std::uint8_t { Left, Center, Right };
enum class FontStyle : std::uint8_t { Normal, Bold, Italic, BoldAndItalic };

class TextMesh : public Component {
 public:
  TextMesh() = default;
  TextMesh(const TextMesh& o)
      : Component(o),
        text(o.text),
        characterSize(o.characterSize),
        offsetZ(o.offsetZ),
        lineSpacing(o.lineSpacing),
        anchor(o.anchor),
        alignment(o.alignment),
        tabSize(o.tabSize),
        fontSize(o.fontSize),
        fontStyle(o.fontStyle),
        color(o.color),
        richText(o.richText) {}

  std::string text;
  float characterSize = 1.f;  // world units per font unit
  float offsetZ = 0.f;        // along the object's forward axis, world units
  float lineSpacing = 1.f;    // multiple of the font's line height
  TextAnchor anchor = TextAnchor::UpperLeft;
  TextAlignment alignment = TextAlignment::Left;
  float tabSize = 4.f;  // spaces per tab
  int fontSize = 0;     // 0: the font's own size
  FontStyle fontStyle = FontStyle::Normal;
  Color color = Color::white();
  bool richText = true;  // <b>, <i>, <color=…>, <size=…> tags are markup

  // The characters to draw: markup removed when richText is on, tabs expanded.
  std::string displayText() const;

  void onEnable() override;
  void onDisable() override;

 private:
  friend class UiRegistry;
  std::int32_t registryIndex_ = -1;
};

}  // namespace engine
