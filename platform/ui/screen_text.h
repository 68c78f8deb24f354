#pragma once
// A plain on-screen text label (captions, counters). Pure data; renderers
// find the enabled ones through UiRegistry.
#include <cstdint>
#include <string>

#include "platform/core/component.h"
#include "platform/math/color.h"
#include "platform/math/math.h"
#include "platform/ui/text_mesh.h"

namespace engine {

class ScreenText : public Component {
 public:
  ScreenText() = default;
  ScreenText(const ScreenText& o)
      : Component(o),
        text(o.text),
        color(o.color),
        position(o.position),
        fontSize(o.fontSize),
        alignment(o.alignment),
        richText(o.richText) {}

  std::string text;
  Color color = Color::white();  // its alpha is the label's opacity
  Vec2 position{0.f};            // pixels from the screen's top-left corner
  int fontSize = 14;             // pixels
  TextAlignment alignment = TextAlignment::Left;
  bool richText = true;

  float alpha() const { return color.a; }
  void setAlpha(float a) { color.a = clamp01(a); }
  std::string displayText() const;

  void onEnable() override;
  void onDisable() override;

 private:
  friend class UiRegistry;
  std::int32_t registryIndex_ = -1;
};

}  // namespace engine
