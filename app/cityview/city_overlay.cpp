/*
 * Scatters figures over the city's walkable ground and draws the viewer's extra markers and panel.
 * addFigures runs once on a world and leaves behind figures that move by themselves, through a
 * small component updated with the world. CityOverlay::frame runs for each drawn frame, and its
 * checkboxes set flags that decide which markers are drawn from the next frame on. Both read the
 * same city layout, which the overlay holds by reference and which must therefore outlive it.
 */
#include "city_overlay.h"

#include <iterator>
#include <string>
#include <vector>

#include "content/city/city_physics.h"
#include "imgui.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/graphics/figure.h"
#include "platform/loop/time.h"
#include "platform/random/random.h"
#include "platform/render/renderer.h"

namespace cityview {

using engine::Color;
using engine::LineSegment;
using engine::Vec3;

namespace {

// Walks a figure to and fro along its heading, so the viewer shows the gait.
class Stroll : public engine::Component {
 public:
  float speed = 1.4f;    // m/s
  float distance = 8.f;  // metres each way
  void update() override {
    const float dt = engine::Time::deltaTime();
    travelled_ += speed * dt;
    // At 1.4 m/s and 8 m the figure turns about every 5.7 s. The turn comes before the move, so
    // the frame that passes the limit already walks back.
    if (travelled_ > distance) {
      travelled_ = 0.f;
      transform().setRotation(transform().rotation() * engine::angleAxisDegrees(180.f, Vec3(0.f, 1.f, 0.f)));
    }
    transform().translate(transform().forward() * speed * dt);
  }

 private:
  float travelled_ = 0.f;
};

}  // namespace

// All choices come from engine::Random, so a seed repeats the crowd only while the number and
// order of draws stay the same; an extra draw shifts everyone placed after it.
void addFigures(engine::World& world, const content::CityLayout& layout, int count) {
  // Without anchors there would be no index to draw below.
  if (layout.anchors.empty() || count <= 0) return;
  engine::GameObject* group = world.createObject("Figures");
  std::size_t doing = 0;
  // Spots can be refused, so the tries are capped at 20 per figure: 10 people get at most 200
  // tries, and a crowded layout may end up with fewer than asked.
  for (int placed = 0, tries = 0; placed < count && tries < count * 20; ++tries) {
    const Vec3& a = layout.anchors[engine::Random::range(0, static_cast<int>(layout.anchors.size()))];
    // A random offset within 14 m of the anchor; the circle's y becomes the world's z.
    const engine::Vec2 d = engine::Random::insideUnitCircle() * 14.f;
    Vec3 p(a.x + d.x, 0.f, a.z + d.y);
    // Empty where nothing walkable lies under the point. Otherwise it gives the height to stand
    // on, so feet rest on the pavement rather than at zero.
    const auto top = layout.walkableHeightAt(p);
    if (!top || layout.insideObstacle(p, 0.4f)) continue;
    p.y = *top;
    engine::GameObject* g = world.createObject("Figure");
    g->transform().setParent(&group->transform(), false);
    g->transform().setLocalPosition(p);
    g->transform().setRotation(
        engine::angleAxisDegrees(engine::Random::range(0.f, 360.f), Vec3(0.f, 1.f, 0.f)));
    auto* r = g->addComponent<engine::FigureRenderer>();
    // The upper bound of the integer range is left out, so this is one in five.
    const bool child = engine::Random::range(0, 5) == 0;
    r->height = child ? engine::Random::range(1.05f, 1.25f) : engine::Random::range(1.62f, 1.88f);
    r->top = Color{engine::Random::range(0.2f, 1.f), engine::Random::range(0.2f, 1.f),
                   engine::Random::range(0.2f, 1.f), 1.f};
    r->legs = Color{engine::Random::range(0.1f, 0.4f), engine::Random::range(0.1f, 0.4f),
                    engine::Random::range(0.15f, 0.5f), 1.f};
    // Most walk or run; the rest do, in turn, each thing the crowd does in
    // company (the zombies shuffling about), so every pose shows near and far.
    // Chosen by count, not drawn, so a seed places the same people as before.
    constexpr engine::FigureActivity kDoings[] = {
        engine::FigureActivity::Greeting, engine::FigureActivity::Trade,   engine::FigureActivity::Courtship,
        engine::FigureActivity::Attack,   engine::FigureActivity::Feeding, engine::FigureActivity::Dying,
        engine::FigureActivity::Zombie};
    // Of the ten equal outcomes, 0 and 1 take a pose from the table, 2 to 8 walk and 9 runs.
    const int kind = engine::Random::range(0, 10);
    if (kind >= 2) {
      auto* s = g->addComponent<Stroll>();
      s->speed = kind == 9 ? 3.8f : engine::Random::range(1.1f, 1.6f);
      s->distance = engine::Random::range(5.f, 12.f);
    } else {
      // Goes round the seven poses in order, so the eighth posed figure greets again.
      r->activity = kDoings[doing++ % std::size(kDoings)];
      // The zombie is the one pose in the table that also moves, slowly and over a short stretch.
      if (r->activity == engine::FigureActivity::Zombie) {
        auto* s = g->addComponent<Stroll>();
        s->speed = 0.7f;
        s->distance = 4.f;
      }
    }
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
      // Joins the market to its delivery point, raised 0.3 m so the line does not lie in the
      // ground.
      lines.push_back(
          {m.position + Vec3(0.f, 0.3f, 0.f), m.delivery + Vec3(0.f, 0.3f, 0.f), Color::magenta()});
      f.renderer.drawLabel(m.position + Vec3(0.f, 4.5f, 0.f), "market " + std::to_string(i), Color::yellow());
    }
  }
  f.renderer.drawLines(lines);
  // The markers are already drawn here, so hiding the panels does not hide them.
  if (!f.showPanels) return;

  // Under the viewer's own panel, wherever that was moved to and however tall it grew.
  ImGui::SetNextWindowPos(ImVec2(8.f, f.panelsEnd + 8.f), ImGuiCond_Always);
  ImGui::SetNextWindowBgAlpha(0.75f);
  if (ImGui::Begin("City", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::Text("%s: %zu pieces, %zu buildings", layout_.name.c_str(), layout_.pieces.size(),
                layout_.count(content::CityPieceKind::Building));
    ImGui::Checkbox("anchors", &showAnchors_);
    ImGui::SameLine();
    ImGui::Checkbox("market places", &showMarkets_);
    if (engine::GameObject* g = f.picked.get()) {
      // A picked object may carry no CitySurface, and then no line about it is shown.
      if (const auto* s = g->getComponent<content::CitySurface>()) {
        ImGui::Text("%s%s%s%s", content::kindName(s->kind), s->walkable ? ", walkable" : "",
                    s->obstacle ? ", obstacle" : "", s->solid ? ", solid" : "");
      }
    }
  }
  // ImGui needs End after every Begin, even when Begin returns false for a collapsed window, so it
  // stays outside the if.
  ImGui::End();
}

}  // namespace cityview
