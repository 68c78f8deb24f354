/*
 * Builds ground paint and the finish marker as child objects with mesh renderers. For a bay,
 * buildBayMarkingMeshes works out three meshes from the options and addBayMarking hangs each on a
 * child of its own, so each has its own colour. FinishMarker creates its ring, beam and arrow
 * once, then on each update finds them again by name to recolour them and move the arrow. The
 * names used in build() and update() must therefore match.
 */
#include "platform/graphics/road_marking.h"

#include <cmath>

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/graphics/mesh_builder.h"
#include "platform/loop/time.h"

namespace engine {
namespace {

constexpr float kPaintHeight = 0.01f;  // above the ground, clear of it in the depth buffer
constexpr float kPi = 3.14159265f;

GameObject* child(GameObject& parent, const char* name) {
  World& w = parent.world();
  // A template parent gets template children, so the parts are of the same kind as the object they
  // hang on.
  GameObject* g = parent.isTemplate() ? w.createTemplate(name) : w.createObject(name);
  g->transform().setParent(&parent.transform(), false);
  return g;
}

void paint(GameObject& g, std::shared_ptr<const TriangleMesh> mesh, const Color& c,
           Surface s = Surface::Matte) {
  // Adds a new renderer on every call, so it is meant for a fresh child. Shadows are off by
  // default here; the marker's arrow turns them on again afterwards.
  auto* r = g.addComponent<MeshRenderer>();
  r->shape = PrimitiveShape::Mesh;
  r->mesh = std::move(mesh);
  r->color = c;
  r->surface = s;
  r->castShadows = false;
}

}  // namespace

BayMarkingMeshes buildBayMarkingMeshes(const BayMarkingOptions& o) {
  // The minimum sizes keep hw at 0.25 or more, so the upper limit for the line width is at least
  // 0.1 and never drops below the clamp's lower one. The defaults give hl = 3, hw = 1.4 and lw =
  // 0.15.
  const float hl = std::max(o.length, 1.f) * 0.5f, hw = std::max(o.width, 0.5f) * 0.5f;
  const float lw = std::clamp(o.lineWidth, 0.02f, hw * 0.4f);
  const float y = kPaintHeight;
  // Front and back in the bay's Z; `in` is the direction from the entry into the bay.
  const float in = o.entry == BayEntry::Back ? 1.f : -1.f;
  // Adding a multiple of `in` to an end's z, or subtracting it, serves both entries with one
  // formula. For a 6 m bay entered from the back, closed is 3 and open is -3; a front entry swaps
  // them.
  const float closed = in * hl;  // z of the closed end
  const float open = -in * hl;
  BayMarkingMeshes out;
  {
    MeshBuilder m;
    m.flat(-hw, -hl, -hw + lw, hl, y);  // sides
    m.flat(hw - lw, -hl, hw, hl, y);
    m.flat(-hw, closed - in * lw, hw, closed, y);  // the closed end
    // The open end: corner stubs only.
    m.flat(-hw, open, -hw + 0.6f, open + in * lw, y);
    m.flat(hw - 0.6f, open, hw, open + in * lw, y);
    // Dashes between the halves.
    for (float x = -hw + lw + 0.15f; x + 0.35f < hw - lw; x += 0.6f)
      m.flat(x, -lw * 0.5f, x + 0.35f, lw * 0.5f, y);
    out.lines = std::make_shared<TriangleMesh>(m.take());
  }
  {
    // Diagonal hatching across the half at the closed end (where the nose goes
    // when the car came in through the entry).
    MeshBuilder m;
    const float z0 = 0.f, z1 = closed - in * lw;
    // z1 is negative for a front entry, so the ends are sorted before the loop counts upwards. The
    // default bay runs from 0.2 to 2.65 and gets four stripes, starting at z = 0.2, 0.9, 1.6 and
    // 2.3.
    const float zLo = std::min(z0, z1) + 0.2f, zHi = std::max(z0, z1) - 0.2f;
    const float x0 = -hw + lw + 0.15f, x1 = hw - lw - 0.15f;
    for (float z = zLo; z + 0.25f < zHi; z += 0.7f) {
      // A slanted stripe as a parallelogram of two triangles.
      const float slant = 0.35f;
      // A point under the ground, on the side the paint is not seen from; it plays the part that
      // `inside` plays in arrowMesh.
      const Vec3 below(0.f, -1.f, z);
      m.quad(Vec3(x0, y, z), Vec3(x1, y, z + slant), Vec3(x1, y, z + slant + 0.25f), Vec3(x0, y, z + 0.25f),
             below);
    }
    out.frontHatch = std::make_shared<TriangleMesh>(m.take());
  }
  {
    // Two chevrons in the entry half, pointing in.
    MeshBuilder m;
    const float size = std::min(hw * 0.8f, 0.9f);
    for (const float at : {0.35f, 0.7f}) {
      // Measured from the open end as a share of the half length: in the default bay the chevrons
      // sit at z = -1.95 and -0.9. With size 0.9 the second one's inner tip reaches -0.08, just
      // short of the middle.
      const float z = open + in * hl * at;
      const Vec3 tip(0.f, y, z + in * size * 0.6f);
      const Vec3 below(0.f, -1.f, z);
      for (const float side : {-1.f, 1.f}) {
        const Vec3 outer(side * size, y, z - in * size * 0.2f);
        const Vec3 outerIn(side * size, y, z - in * size * 0.2f + in * 0.28f);
        const Vec3 tipIn(0.f, y, z + in * size * 0.6f + in * 0.28f);
        m.quad(outer, tip, tipIn, outerIn, below);
      }
    }
    out.arrows = std::make_shared<TriangleMesh>(m.take());
  }
  return out;
}

// Each call adds three more children, so calling it twice for one bay doubles the paint. The
// renderers share ownership of the meshes, which outlive the local struct.
void addBayMarking(GameObject& bay, const BayMarkingOptions& o) {
  const BayMarkingMeshes meshes = buildBayMarkingMeshes(o);
  paint(*child(bay, "Bay lines"), meshes.lines, o.lines);
  paint(*child(bay, "Bay front half"), meshes.frontHatch, o.frontHatch);
  paint(*child(bay, "Bay arrows"), meshes.arrows, o.arrows);
}

namespace {

std::shared_ptr<const TriangleMesh> ringMesh(float inner, float outer, int segments) {
  MeshBuilder m;
  for (int i = 0; i < segments; ++i) {
    // Both angles come from the index rather than a running sum, so neighbouring pieces meet
    // exactly. 40 segments make steps of 9 degrees.
    const float a0 = 2.f * kPi * static_cast<float>(i) / static_cast<float>(segments);
    const float a1 = 2.f * kPi * static_cast<float>(i + 1) / static_cast<float>(segments);
    const Vec3 below(0.f, -1.f, 0.f);
    m.quad(Vec3(std::cos(a0) * inner, 0.f, std::sin(a0) * inner),
           Vec3(std::cos(a0) * outer, 0.f, std::sin(a0) * outer),
           Vec3(std::cos(a1) * outer, 0.f, std::sin(a1) * outer),
           Vec3(std::cos(a1) * inner, 0.f, std::sin(a1) * inner), below);
  }
  return std::make_shared<TriangleMesh>(m.take());
}

// A downward arrow: a square shaft on a pyramid, its tip at the origin.
std::shared_ptr<const TriangleMesh> arrowMesh(float size) {
  MeshBuilder m;
  // For size 0.8 the head is 0.4 high and the shaft ends at 1.04.
  const float head = size * 0.5f, shaft = size * 0.18f;
  m.box(Vec3(-shaft, head, -shaft), Vec3(shaft, head + size * 0.8f, shaft));
  // Lies on the axis within the pyramid, so the same point serves its four sides and its base.
  const Vec3 tip(0.f), inside(0.f, head * 0.4f, 0.f);
  const Vec3 c[4] = {Vec3(-head, head, -head), Vec3(head, head, -head), Vec3(head, head, head),
                     Vec3(-head, head, head)};
  for (int i = 0; i < 4; ++i) m.triangle(tip, c[i], c[(i + 1) % 4], inside);
  m.quad(c[0], c[1], c[2], c[3], inside);
  return std::make_shared<TriangleMesh>(m.take());
}

}  // namespace

void FinishMarker::build() {
  // Lets build() be called early and again from start() without doubling the children. `radius`
  // and the beam's height are read only here; later changes to them do not reach the ring or the
  // beam.
  if (built_) return;
  built_ = true;
  GameObject& g = gameObject();
  paint(*child(g, "Marker ring"), ringMesh(radius * 0.86f, radius, 40), color, Surface::Emissive);
  g.transform().find("Marker ring")->setLocalPosition(Vec3(0.f, 0.02f, 0.f));
  GameObject* beam = child(g, "Marker beam");
  auto* r = beam->addComponent<MeshRenderer>();
  r->shape = PrimitiveShape::Cylinder;
  r->surface = Surface::Emissive;
  r->castShadows = false;
  r->size = Vec3(0.12f, arrowHeight, 0.12f);
  // The unit cylinder is centred on its origin, so lifting it by half its height stands it on the
  // ground: 3 m high, it spans 0 to 3.
  r->offset = Vec3(0.f, arrowHeight * 0.5f, 0.f);
  GameObject* arrow = child(g, "Marker arrow");
  paint(*arrow, arrowMesh(0.8f), color, Surface::Emissive);
  arrow->getComponent<MeshRenderer>()->castShadows = true;
  // Sets the beam's colour and the arrow's place at once rather than a frame later.
  update();
}

void FinishMarker::start() { build(); }

void FinishMarker::update() {
  time_ += Time::deltaTime();
  // The glow breathes and the arrow bobs and turns, so the point is seen from afar.
  const float pulse = 0.75f + 0.25f * std::sin(time_ * 4.f);
  const Color glow{color.r * pulse + (1.f - pulse) * 0.2f, color.g * pulse + (1.f - pulse) * 0.2f,
                   color.b * pulse + (1.f - pulse) * 0.2f, 1.f};
  for (const char* name : {"Marker ring", "Marker arrow"})
    if (Transform* t = transform().find(name))
      if (auto* r = t->gameObject().getComponent<MeshRenderer>()) r->color = glow;
  // The beam does not pulse; it takes the marker's colour mixed with 60% white, so red 0.2 becomes
  // 0.68. Reading `color` every frame lets a change show at once.
  if (Transform* t = transform().find("Marker beam"))
    if (auto* r = t->gameObject().getComponent<MeshRenderer>())
      r->color = Color{0.6f + 0.4f * color.r, 0.6f + 0.4f * color.g, 0.6f + 0.4f * color.b, 1.f};
  if (Transform* t = transform().find("Marker arrow")) {
    // The mesh has its tip at the origin, so by default the tip moves between 2.7 and 3.3 m. The
    // arrow turns 60 degrees a second, once round in six seconds.
    t->setLocalPosition(Vec3(0.f, arrowHeight + 0.3f * std::sin(time_ * 2.2f), 0.f));
    t->setLocalRotation(angleAxisDegrees(std::fmod(time_ * 60.f, 360.f), Vec3(0.f, 1.f, 0.f)));
  }
}

}  // namespace engine
