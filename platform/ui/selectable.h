#pragma once
// Widgets the player operates: buttons and sliders. Both tint the Image on
// their own object by their state (normal, hovered, pressed, focused,
// disabled) and can be focused and pressed from the keyboard or a pad.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/color.h"

namespace engine::ui {

enum class SelectionState : std::uint8_t { Normal, Highlighted, Pressed, Selected, Disabled };

class Selectable : public Component {
 public:
  bool interactable = true;
  // Multiplied into the object's Image colour by state; above 1 brightens.
  Color normalColor = Color::white();
  Color highlightedColor{1.15f, 1.15f, 1.15f, 1.f};
  Color pressedColor{0.72f, 0.72f, 0.72f, 1.f};
  Color selectedColor{1.1f, 1.1f, 1.1f, 1.f};
  Color disabledColor{0.62f, 0.62f, 0.62f, 0.55f};
  // Drawn in this state whatever the input does, for screens that show a
  // button's looks side by side (style sheets, the interface demo). Input
  // still works as usual.
  std::optional<SelectionState> previewState;

  // interactable, active and enabled, and no canvas group above says no.
  bool isInteractable() const;
  Color tint(SelectionState s) const;
};

class Button : public Selectable {
 public:
  std::vector<std::function<void()>> onClick;
  // A name bound in the world's HandlerRegistry ("Tallo_MainMenu.PlayBtn",
  // or with an integer argument "Tallo_LevelSelection.LevelBtn:3"), called
  // after the listeners. Empty: none.
  std::string handler;

  void addListener(std::function<void()> fn) { onClick.push_back(std::move(fn)); }
  void removeAllListeners() { onClick.clear(); }
  // Runs the listeners and the handler when the button can be pressed;
  // false (and nothing runs) when it is not interactable or not active.
  bool click();
  int clickCount() const { return clicks_; }

 private:
  int clicks_ = 0;
};

// A horizontal bar with a handle; drawn by itself (track, fill, handle).
class Slider : public Selectable {
 public:
  float minValue = 0.f;
  float maxValue = 1.f;
  // Written directly it is shown as it is (clamped when drawn); setValue
  // also tells the listener.
  float value = 0.f;
  bool wholeNumbers = false;
  std::function<void(float)> onValueChanged;
  Color backgroundColor{0.1f, 0.12f, 0.16f, 0.85f};
  Color fillColor{1.f, 0.76f, 0.1f, 1.f};
  Color handleColor = Color::white();

  // Clamped to the range (and rounded with wholeNumbers); listeners hear of real changes only.
  void setValue(float v);
  // 0..1 along the range.
  float normalizedValue() const;
  void setNormalizedValue(float t);
};

}  // namespace engine::ui
