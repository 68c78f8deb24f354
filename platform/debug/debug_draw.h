#pragma once
// Debug drawing: coloured line segments collected for the renderer to show.
// Off unless enabled; a call while off is one load and a branch. A line
// drawn with duration 0 lasts until the next frame begins; a longer one
// until that many real seconds have passed (debug aids fade in real time,
// also while the game is paused). Both kinds are dropped lazily, at the
// first draw or read of a new frame, so no frame hook is needed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graphics/line_segment.h"
#include "platform/math/color.h"
#include "platform/math/math.h"

namespace engine {

class DebugDraw {
 public:
  static bool enabled() { return enabled_; }
  // Turning it off also drops every line.
  static void setEnabled(bool on);

  static void line(const Vec3& from, const Vec3& to, const Color& color = Color::white(),
                   float duration = 0.f) {
    if (enabled_) add(from, to, color, duration);
  }
  // From start to start + direction (the direction's length is the ray's).
  static void ray(const Vec3& start, const Vec3& direction, const Color& color = Color::white(),
                  float duration = 0.f) {
    if (enabled_) add(start, start + direction, color, duration);
  }
  // A polygon of `segments` sides around `normal`. With the normal up it starts
  // at center + (radius, 0, 0) and runs towards +z.
  static void wireCircle(const Vec3& center, float radius, const Color& color = Color::white(),
                         const Vec3& normal = kUp, float duration = 0.f, int segments = 30) {
    if (enabled_) addCircle(center, radius, color, normal, duration, segments);
  }
  // Three circles, one around each axis.
  static void wireSphere(const Vec3& center, float radius, const Color& color = Color::white(),
                         float duration = 0.f);

  // The lines to show this frame.
  static const std::vector<LineSegment>& lines();
  static void clear();
  // Beyond this many live lines new ones are dropped (reported once), so a
  // forgotten long duration cannot grow the buffer without end.
  static std::size_t capacity() { return capacity_; }
  static void setCapacity(std::size_t maxLines) { capacity_ = maxLines; }

 private:
  static void add(const Vec3& from, const Vec3& to, const Color& color, float duration);
  static void addCircle(const Vec3& center, float radius, const Color& color, const Vec3& normal,
                        float duration, int segments);
  static void refresh();

  inline static bool enabled_ = false;
  inline static std::size_t capacity_ = 1'000'000;
};

}  // namespace engine
