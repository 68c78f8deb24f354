#pragma once
// The root of an interface: every widget below a canvas's object is laid out
// over the whole screen, scaled from the canvas's reference resolution.
// Canvases draw in sortOrder (higher on top), their widgets in hierarchy
// order (later siblings on top).
#include <cstdint>

#include "platform/core/component.h"
#include "platform/math/math.h"

namespace engine::ui {

enum class ScaleMode : std::uint8_t {
  // Scale by the smaller of width / reference width and height / reference
  // height: the whole reference area is always on screen and the spare
  // length on the other axis widens (or heightens) the canvas.
  Expand,
  // Blend the width and height ratios (0 width, 1 height) in log space.
  MatchWidthOrHeight,
};

class Canvas : public Component {
 public:
  Vec2 referenceResolution{1920.f, 1080.f};
  int sortOrder = 0;
  ScaleMode scaleMode = ScaleMode::Expand;
  float matchWidthOrHeight = 0.5f;  // MatchWidthOrHeight only

  // Screen pixels per canvas unit for a screen of `screenPx` pixels.
  float scaleFactor(Vec2 screenPx) const;

  void onEnable() override;
  void onDisable() override;

 private:
  friend class UiLayout;
  std::int32_t registryIndex_ = -1;
};

// Fades and gates a whole subtree: its alpha multiplies every widget's
// opacity below it, and with interactable or blocksRaycasts off its buttons
// take no input (with blocksRaycasts off, clicks pass through to what is
// underneath). Nested groups combine.
class CanvasGroup : public Component {
 public:
  float alpha = 1.f;
  bool interactable = true;
  bool blocksRaycasts = true;
};

}  // namespace engine::ui
