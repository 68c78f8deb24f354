/*
 * Holds a colour as four floats, with constants for common ones. A default Color is opaque white,
 * while clear has zero alpha. Nothing here clamps the components, and equality compares them
 * exactly, so a computed colour can miss a constant by rounding.
 */
#pragma once
// Linear RGBA colour, components in [0, 1]; shared by debug drawing, labels
// and the renderer.
namespace engine {

struct Color {
  float r = 1.f, g = 1.f, b = 1.f, a = 1.f;

  static constexpr Color white() { return {1.f, 1.f, 1.f, 1.f}; }
  static constexpr Color black() { return {0.f, 0.f, 0.f, 1.f}; }
  static constexpr Color red() { return {1.f, 0.f, 0.f, 1.f}; }
  static constexpr Color green() { return {0.f, 1.f, 0.f, 1.f}; }
  static constexpr Color blue() { return {0.f, 0.f, 1.f, 1.f}; }
  static constexpr Color cyan() { return {0.f, 1.f, 1.f, 1.f}; }
  static constexpr Color yellow() { return {1.f, 0.92f, 0.016f, 1.f}; }
  static constexpr Color magenta() { return {1.f, 0.f, 1.f, 1.f}; }
  static constexpr Color clear() { return {0.f, 0.f, 0.f, 0.f}; }

  friend constexpr bool operator==(const Color&, const Color&) = default;
};

}  // namespace engine
