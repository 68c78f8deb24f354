#include "city_overlay.h"

#include <string>
#include <vector>

#include "content/city/city_physics.h"
#include "imgui.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/random/random.h"
#include "platform/render/renderer.h"

namespace cityview {

using engine::Color;
using engine::LineSegment;
using engine::Vec3;

void addFigures(engine::World& world, const content::CityLayout& layout, int count) {
  if (layout.anchors.empty() || count <= 0) return;
  engine::GameObject* group = world.createObject("Figures");
  for (int placed = 0, tries = 0; placed < count && tries < count * 20; ++tries) {
    const Vec3& a = layout.anchors[engine::Random::range(0, static_cast<int>(layout.anchors.size()))];
    const engine::Vec2 d = engine::Random::insideUnitCircle() * 14.f;
    Vec3 p(a.x + d.x, 0.f, a.z + d.y);
    const auto top = layout.walkableHeightAt(p);
    if (!top || layout.insideObstacle(p, 0.4f)) continue;
    p.y = *top + 0.875f;
    engine::GameObject* g = world.createObject("Figure");
    g->transform().setParent(&group->transform(), false);
    g->transform().setLocalPosition(p);
    auto* r = g->addComponent<engine::MeshRenderer>();
    r->shape = engine::PrimitiveShape::Capsule;
    r->size = Vec3(0.5f, 1.75f, 0.5f);
    r->color = Color{engine::Random::range(0.3f, 1.f), engine::Random::range(0.3f, 1.f),
                     engine::Random::range(0.3f, 1.f), 1.f};
    ++placed;
  }
}

void CityOverlay::frame(engine::ViewerFrame& f) {
  std::vector<LineSegment> lines;
  if (showAnchors_) {
    for (std::size_t i = 0; i < layout_.anchors.size(); ++i) {
      const Vec3& a = layout_.anchors[i];
      lines.push_back({a, a + Vec3(0.f, 6.f, 0.f), Color::cyan()});
      f.renderer.drawLabel(a + Vec3(0.f, 6.5f, 0.f), "anchor " + std::to_string(i), Color::cyan());
    }
  }
  if (showMarkets_) {
    for (std::size_t i = 0; i < layout_.marketPlaces.size(); ++i) {
      const content::MarketPlace& m = layout_.marketPlaces[i];
      lines.push_back({m.position, m.position + Vec3(0.f, 4.f, 0.f), Color::yellow()});
      lines.push_back(
          {m.position + Vec3(0.f, 0.3f, 0.f), m.delivery + Vec3(0.f, 0.3f, 0.f), Color::magenta()});
      f.renderer.drawLabel(m.position + Vec3(0.f, 4.5f, 0.f), "market " + std::to_string(i), Color::yellow());
    }
  }
  f.renderer.drawLines(lines);
  if (!f.showPanels) return;

  ImGui::SetNextWindowPos(ImVec2(8, 150), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowBgAlpha(0.75f);
  if (ImGui::Begin("City", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::Text("%s: %zu pieces, %zu buildings", layout_.name.c_str(), layout_.pieces.size(),
                layout_.count(content::CityPieceKind::Building));
    ImGui::Checkbox("anchors", &showAnchors_);
    ImGui::SameLine();
    ImGui::Checkbox("market places", &showMarkets_);
    if (engine::GameObject* g = f.picked.get()) {
      if (const auto* s = g->getComponent<content::CitySurface>()) {
        ImGui::Text("%s%s%s%s", content::kindName(s->kind), s->walkable ? ", walkable" : "",
                    s->obstacle ? ", obstacle" : "", s->solid ? ", solid" : "");
      }
    }
  }
  ImGui::End();
}

}  // namespace cityview
