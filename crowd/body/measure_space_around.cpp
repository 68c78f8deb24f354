/*
 * Draws the distance from an object to the nearest navigation-mesh edge while debug drawing is
 * enabled. update() makes a fresh edge query each time and passes the distance found to
 * DrawCircle() as the radius; if no edge is found, nothing is drawn.
 */
#include "crowd/body/measure_space_around.h"

#include <cmath>
#include <numbers>

#include "platform/core/game_object.h"
#include "platform/debug/debug_draw.h"
#include "platform/nav/nav_mesh.h"

namespace Crowd {

void MeasureSpaceAround::update() {
  if (!engine::DebugDraw::enabled()) return;  // the edge query is the costly part
  const engine::Vec3 p = transform().position();
  engine::NavMeshHit edge;
  if (!engine::NavMesh::findClosestEdge(p, edge, engine::kAllAreas)) return;
  DrawCircle(p, edge.distance, engine::Color::cyan());
  engine::DebugDraw::ray(edge.position, engine::kUp, engine::Color::cyan());
}

void MeasureSpaceAround::DrawCircle(const engine::Vec3& center, float radius, const engine::Color& color) {
  engine::Vec3 previous = center + engine::Vec3(radius, 0.f, 0.f);
  // Corners lie 12 degrees apart; the last, at i = 30, comes back to the starting point and closes
  // the circle.
  for (int i = 1; i <= kCircleSegments; ++i) {
    const float a = 2.f * std::numbers::pi_v<float> * static_cast<float>(i) / kCircleSegments;
    const engine::Vec3 corner = center + engine::Vec3(radius * std::cos(a), 0.f, radius * std::sin(a));
    engine::DebugDraw::line(previous, corner, color);
    previous = corner;
  }
}

}  // namespace Crowd
