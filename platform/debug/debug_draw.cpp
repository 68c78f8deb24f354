/*
 * Keeps one process-wide buffer of coloured line segments and drops those whose time has passed.
 * Adding and reading both go through refresh, which prunes at most once per frame number. Circles
 * and spheres are split into segments that take the same path, so the capacity counts segments,
 * not shapes.
 */
#include "platform/debug/debug_draw.h"

#include <cmath>

#include "platform/log/log.h"
#include "platform/loop/time.h"

namespace engine {
namespace {
struct Expiry {
  std::int64_t frame;  // frame it was drawn in
  double until;        // unscaled time it lasts to; below zero for one frame only
};

struct Buffer {
  std::vector<LineSegment> lines;
  std::vector<Expiry> expiry;  // parallel to lines
  std::int64_t frame = -1;
  bool reportedFull = false;
};

Buffer& buffer() {
  static Buffer b;
  return b;
}
}  // namespace

void DebugDraw::setEnabled(bool on) {
  enabled_ = on;
  if (!on) clear();
}

void DebugDraw::clear() {
  Buffer& b = buffer();
  b.lines.clear();
  b.expiry.clear();
  // Re-arms the "full" warning, which otherwise stays silent after its first report.
  b.reportedFull = false;
}

void DebugDraw::refresh() {
  Buffer& b = buffer();
  const std::int64_t frame = Time::frameCount();
  if (frame == b.frame) return;
  b.frame = frame;
  const double now = Time::unscaledTime();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < b.lines.size(); ++i) {
    const Expiry& e = b.expiry[i];
    const bool alive = e.until < 0.0 ? e.frame == frame : now < e.until;
    if (!alive) continue;
    // Compacts in place: kept never passes i, so survivors keep their drawing order and both
    // vectors stay in step.
    b.lines[kept] = b.lines[i];
    b.expiry[kept] = e;
    ++kept;
  }
  b.lines.resize(kept);
  b.expiry.resize(kept);
}

void DebugDraw::add(const Vec3& from, const Vec3& to, const Color& color, float duration) {
  // Pruning first keeps expired lines from counting against the capacity.
  refresh();
  Buffer& b = buffer();
  if (b.lines.size() >= capacity_) {
    if (!b.reportedFull)
      Debug::warning("debug draw: more than " + std::to_string(capacity_) + " lines; new ones are dropped");
    b.reportedFull = true;
    return;
  }
  b.lines.push_back(LineSegment{from, to, color});
  // A zero or negative duration stores -1, which refresh reads as "this frame only".
  b.expiry.push_back(Expiry{Time::frameCount(), duration > 0.f ? Time::unscaledTime() + duration : -1.0});
}

void DebugDraw::addCircle(const Vec3& center, float radius, const Color& color, const Vec3& normal,
                          float duration, int segments) {
  if (segments < 3) segments = 3;
  Vec3 n = normalizedOrZero(normal);
  if (n == Vec3(0.f)) n = kUp;
  // Upright circles use x and z, so they start at +x and run towards +z.
  Vec3 u = kRight, v = kForward;
  // With a normal almost straight up or down the cross product nearly vanishes and cannot be
  // normalized, so the default axes stay.
  if (std::fabs(n.y) < 0.999f) {
    u = glm::normalize(glm::cross(kUp, n));
    v = glm::cross(n, u);
  }
  Vec3 prev = center + u * radius;
  for (int i = 1; i <= segments; ++i) {
    // The last step reaches the full turn, closing the polygon.
    const float a = 6.28318530718f * static_cast<float>(i) / static_cast<float>(segments);
    const Vec3 next = center + (u * std::cos(a) + v * std::sin(a)) * radius;
    add(prev, next, color, duration);
    prev = next;
  }
}

void DebugDraw::wireSphere(const Vec3& center, float radius, const Color& color, float duration) {
  if (!enabled_) return;
  addCircle(center, radius, color, kUp, duration, 24);
  addCircle(center, radius, color, kRight, duration, 24);
  addCircle(center, radius, color, kForward, duration, 24);
}

const std::vector<LineSegment>& DebugDraw::lines() {
  refresh();
  return buffer().lines;
}

}  // namespace engine
