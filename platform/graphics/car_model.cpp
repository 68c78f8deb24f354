/*
 * Builds a car's look out of boxes, cylinders and four extruded meshes, hung as named child
 * objects under the car, and then poses and recolours them. buildCarMeshes turns the options into
 * meshes in the car's space, and build places these with the lamps and wheels and resets the
 * stored state. After that the setters keep spin, steering, door and light values in the component
 * and push them onto parts looked up by name. build has to come first for anything to show, since
 * a setter that finds no part only stores its value.
 */
#include "platform/graphics/car_model.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/graphics/mesh_builder.h"

namespace engine {
namespace {

constexpr Color kTyre{0.08f, 0.08f, 0.09f, 1.f};
constexpr Color kHub{0.72f, 0.74f, 0.76f, 1.f};
constexpr Color kGlass{0.10f, 0.14f, 0.18f, 1.f};
// Off and lit pairs: build starts the lamps with the off colour, and paintLights swaps between the
// two. Head lights have one colour because nothing here switches them.
constexpr Color kBrakeOff{0.35f, 0.04f, 0.04f, 1.f};
constexpr Color kBrakeOn{1.f, 0.12f, 0.1f, 1.f};
constexpr Color kReverseOff{0.55f, 0.55f, 0.52f, 1.f};
constexpr Color kReverseOn{1.f, 1.f, 0.95f, 1.f};
constexpr Color kHeadLights{1.f, 0.97f, 0.85f, 1.f};
constexpr Color kSign{1.f, 0.85f, 0.1f, 1.f};

// A side profile (z forward, y up; convex, in order round) extruded across x.
void extrude(MeshBuilder& m, const std::vector<Vec2>& profile, float halfWidth) {
  // Profile points hold z in x and height in y. Their average lies inside a convex outline, which
  // gives the mesh builder a point that the faces must look away from.
  Vec2 mid(0.f);
  for (const Vec2& p : profile) mid += p;
  mid /= static_cast<float>(profile.size());
  const Vec3 inside(0.f, mid.y, mid.x);
  const std::size_t n = profile.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = profile[i], b = profile[(i + 1) % n];
    m.quad(Vec3(-halfWidth, a.y, a.x), Vec3(halfWidth, a.y, a.x), Vec3(halfWidth, b.y, b.x),
           Vec3(-halfWidth, b.y, b.x), inside);
  }
  // Each end cap is a fan from point 0, n - 2 triangles a side, which fills the outline correctly
  // only while the profile is convex.
  for (std::size_t i = 1; i + 1 < n; ++i)
    for (const float x : {-halfWidth, halfWidth})
      m.triangle(Vec3(x, profile[0].y, profile[0].x), Vec3(x, profile[i].y, profile[i].x),
                 Vec3(x, profile[i + 1].y, profile[i + 1].x), inside);
}

// A car that is itself a template gets template parts, so building one does not put live objects
// into the world.
GameObject* child(GameObject& parent, const char* name, const Vec3& at) {
  World& w = parent.world();
  GameObject* g = parent.isTemplate() ? w.createTemplate(name) : w.createObject(name);
  g->transform().setParent(&parent.transform(), false);
  g->transform().setLocalPosition(at);
  return g;
}

MeshRenderer* look(GameObject& g, PrimitiveShape shape, const Color& c, Surface s = Surface::Matte) {
  auto* r = g.addComponent<MeshRenderer>();
  r->shape = shape;
  r->color = c;
  r->surface = s;
  return r;
}

MeshRenderer* meshLook(GameObject& g, std::shared_ptr<const TriangleMesh> mesh, const Color& c,
                       Surface s = Surface::Matte) {
  auto* r = look(g, PrimitiveShape::Mesh, c, s);
  r->mesh = std::move(mesh);
  return r;
}

}  // namespace

CarMeshes buildCarMeshes(const CarModelOptions& o) {
  const float l = o.length * 0.5f, hw = o.width * 0.5f, h = o.height;
  const float sill = o.wheelRadius * 0.55f;       // underside
  // With the default height of 1.45 m this is 0.841 m. Above about 1.48 m the 0.86 cap holds, so a
  // taller car gains window height, not body. build repeats the formula to place the lamps, so
  // change both together.
  const float belt = std::min(h * 0.58f, 0.86f);  // where the windows start
  CarMeshes out;
  {
    // Lower body: sloped nose and boot lid.
    MeshBuilder m;
    // Runs from the lower tail over the top to the nose; the closing edge from the last point back
    // to the first is the underside. Moved points must keep the outline convex.
    extrude(m,
            {{-l, sill + 0.05f},
             {-l + 0.05f, belt - 0.05f},
             {-l + 0.35f, belt},
             {l - 0.85f, belt},
             {l - 0.1f, belt - 0.1f},
             {l, sill + 0.2f},
             {l - 0.08f, sill}},
            hw);
    out.body = std::make_shared<TriangleMesh>(m.take());
  }
  const float cabinRear = -l * 0.55f, cabinFront = l * 0.22f;
  const float roofRear = -l * 0.42f, roofFront = -l * 0.02f;
  {
    MeshBuilder m;
    extrude(m, {{cabinRear, belt}, {roofRear, h}, {roofFront, h}, {cabinFront, belt}}, hw * 0.9f);
    out.cabin = std::make_shared<TriangleMesh>(m.take());
  }
  {
    // The windows: a band round the cabin just proud of it, below the roof.
    const float lo = belt + 0.04f, hi = h - 0.07f;
    // The z of the cabin's sloping rear or front edge at height y, so the glass follows the slope.
    // By default y = 0.881 gives t = 0.066 and a rear edge at -1.19, against -1.21 at the belt.
    const auto along = [&](float y, float rear) {
      const float t = (y - belt) / (h - belt);
      return rear ? cabinRear + (roofRear - cabinRear) * t : cabinFront + (roofFront - cabinFront) * t;
    };
    MeshBuilder m;
    extrude(m,
            {{along(lo, true) - 0.015f, lo},
             {along(hi, true) - 0.015f, hi},
             {along(hi, false) + 0.015f, hi},
             {along(lo, false) + 0.015f, lo}},
            hw * 0.9f + 0.012f);
    out.glass = std::make_shared<TriangleMesh>(m.take());
  }
  {
    // The right front door, from its hinge (the origin) backwards; slightly proud of the body.
    const float len = std::min(1.1f, o.length * 0.26f);
    MeshBuilder m;
    // Heights are already in the car's space, so the door object sits at y = 0 and only its x and
    // z place the hinge.
    m.box(Vec3(0.f, sill + 0.12f, -len), Vec3(0.035f, belt - 0.02f, 0.f));
    out.door = std::make_shared<TriangleMesh>(m.take());
  }
  return out;
}

void CarModel::build(const CarModelOptions& o) {
  options_ = o;
  GameObject& car = gameObject();
  // Counts down so the indexes still to visit stay valid even if destroying a child takes it out
  // of the list. Children with other names are kept, so a new direct part must also be added to
  // kParts or a rebuild will duplicate it.
  for (std::size_t i = car.transform().childCount(); i-- > 0;) {
    GameObject& c = car.transform().child(i).gameObject();
    static const char* kParts[] = {"Body",         "Cabin",          "Glass",     "Head lights",
                                   "Brake lights", "Reverse lights", "Taxi sign", "Door R",
                                   "Wheel FL",     "Wheel FR",       "Wheel RL",  "Wheel RR"};
    if (std::any_of(std::begin(kParts), std::end(kParts), [&](const char* n) { return c.name() == n; }))
      world().destroy(&c);
  }
  const CarMeshes meshes = buildCarMeshes(o);
  const float l = o.length * 0.5f, hw = o.width * 0.5f;
  const float belt = std::min(o.height * 0.58f, 0.86f);
  meshLook(*child(car, "Body", Vec3(0.f)), meshes.body, o.paint);
  meshLook(*child(car, "Cabin", Vec3(0.f)), meshes.cabin, o.paint);
  meshLook(*child(car, "Glass", Vec3(0.f)), meshes.glass, kGlass, Surface::Glass);

  const float lampY = belt - 0.14f;
  GameObject* head = child(car, "Head lights", Vec3(0.f));
  GameObject* brake = child(car, "Brake lights", Vec3(0.f));
  GameObject* reverse = child(car, "Reverse lights", Vec3(0.f));
  for (const float side : {-1.f, 1.f}) {
    // The group object has no renderer of its own; paintLights reaches the lamps as its direct
    // children.
    auto lamp = [&](GameObject& parent, const Vec3& at, const Vec3& size, const Color& c, Surface s) {
      GameObject* g = child(parent, parent.name().c_str(), at);
      look(*g, PrimitiveShape::Box, c, s)->size = size;
    };
    lamp(*head, Vec3(side * (hw - 0.25f), lampY - 0.06f, l - 0.06f), Vec3(0.32f, 0.1f, 0.1f), kHeadLights,
         Surface::Emissive);
    lamp(*brake, Vec3(side * (hw - 0.18f), lampY, -l - 0.005f), Vec3(0.26f, 0.12f, 0.06f), kBrakeOff,
         Surface::Matte);
    // Set inboard of the brake lamps: at the default width these span x 0.40 to 0.56 and the brake
    // lamps 0.59 to 0.85, so they do not overlap.
    lamp(*reverse, Vec3(side * (hw - 0.42f), lampY, -l - 0.005f), Vec3(0.16f, 0.08f, 0.06f), kReverseOff,
         Surface::Matte);
  }
  if (o.taxi) {
    // Half the sign's 0.18 m height above the roof, so it rests on it, and midway between the
    // roof's rear (-0.42 l) and front (-0.02 l) edges.
    GameObject* sign = child(car, "Taxi sign", Vec3(0.f, o.height + 0.09f, -l * 0.22f));
    look(*sign, PrimitiveShape::Box, kSign, Surface::Emissive)->size = Vec3(0.62f, 0.18f, 0.26f);
    GameObject* band = child(*sign, "Band", Vec3(0.f));
    look(*band, PrimitiveShape::Box, Color{0.08f, 0.08f, 0.08f, 1.f})->size = Vec3(0.64f, 0.05f, 0.28f);
  }
  // Must equal the length used for the door mesh. For a 4.4 m car it is 1.1 m, so the door runs
  // from z = 0.605 at the hinge back to -0.495.
  const float doorLen = std::min(1.1f, o.length * 0.26f);
  GameObject* door = child(car, "Door R", Vec3(hw - 0.02f, 0.f, doorLen * 0.55f));
  meshLook(*door, meshes.door, o.paint);

  const char* names[4] = {"Wheel FL", "Wheel FR", "Wheel RL", "Wheel RR"};
  for (int i = 0; i < 4; ++i) {
    const float side = (i % 2 == 0) ? -1.f : 1.f;
    const float z = (i < 2 ? 1.f : -1.f) * o.wheelBase * 0.5f;
    // Even indexes are left and the first two are front, matching the names. Half a wheel width
    // inwards keeps the tyre's outer face flush with the body, and a centre one radius up puts its
    // bottom on the ground.
    GameObject* pivot = child(car, names[i], Vec3(side * (hw - o.wheelWidth * 0.5f), o.wheelRadius, z));
    // Steering turns the pivot and rolling turns the tyre below it, so neither rotation disturbs
    // the other.
    GameObject* tyre = child(*pivot, "Tyre", Vec3(0.f));
    // The cylinder's axis is its local Y, which applyWheels lays along the axle.
    look(*tyre, PrimitiveShape::Cylinder, kTyre)->size =
        Vec3(2.f * o.wheelRadius, o.wheelWidth, 2.f * o.wheelRadius);
    // A hub cap crossed by two bars, so the turning shows.
    for (const bool across : {false, true}) {
      GameObject* bar = child(*tyre, "Hub", Vec3(0.f));
      const float longSide = o.wheelRadius * 1.15f, shortSide = o.wheelRadius * 0.26f;
      look(*bar, PrimitiveShape::Box, kHub)->size = across ? Vec3(shortSide, o.wheelWidth * 1.06f, longSide)
                                                           : Vec3(longSide, o.wheelWidth * 1.06f, shortSide);
    }
  }
  // The new parts are shut, unlit and unturned, so the stored state must say the same. applyWheels
  // is still needed, as the tyre cylinders stand upright until it lays them down.
  spin_ = steer_ = door_ = 0.f;
  brake_ = reverse_ = false;
  applyWheels();
}

GameObject* CarModel::part(const char* name) const {
  Transform* t = transform().find(name);
  return t ? &t->gameObject() : nullptr;
}

// Sets rotations outright from the stored angles instead of adding to them, so repeated calls do
// not drift.
void CarModel::applyWheels() {
  const char* names[4] = {"Wheel FL", "Wheel FR", "Wheel RL", "Wheel RR"};
  for (int i = 0; i < 4; ++i) {
    GameObject* pivot = part(names[i]);
    if (!pivot) continue;
    pivot->transform().setLocalRotation(angleAxisDegrees(i < 2 ? steer_ : 0.f, Vec3(0.f, 1.f, 0.f)));
    if (Transform* tyre = pivot->transform().find("Tyre")) {
      // Lying on its side (axis along X), then turning about the axle.
      tyre->setLocalRotation(angleAxisDegrees(spin_, Vec3(1.f, 0.f, 0.f)) *
                             angleAxisDegrees(90.f, Vec3(0.f, 0.f, 1.f)));
    }
  }
}

void CarModel::rollWheels(float metres) {
  constexpr float kDegreesPerRadian = 57.29578f;
  // Distance over radius is the angle in radians: 1 m on a 0.33 m wheel is 3.03, or about 174
  // degrees. The floor of 0.05 avoids dividing by zero, and fmod keeps the angle small enough to
  // stay precise; it keeps the sign, so reversing can leave it negative.
  spin_ = std::fmod(spin_ + metres / std::max(options_.wheelRadius, 0.05f) * kDegreesPerRadian, 360.f);
  applyWheels();
}

void CarModel::setSteering(float degrees) {
  steer_ = std::clamp(degrees, -kMaxSteerDegrees, kMaxSteerDegrees);
  applyWheels();
}

void CarModel::paintLights(const char* name, bool on, Color off, Color lit) {
  GameObject* group = part(name);
  if (!group) return;
  for (std::size_t i = 0; i < group->transform().childCount(); ++i)
    if (auto* r = group->transform().child(i).gameObject().getComponent<MeshRenderer>()) {
      // Both change together, so a lit lamp glows and an unlit one is shaded like the body.
      r->color = on ? lit : off;
      r->surface = on ? Surface::Emissive : Surface::Matte;
    }
}

void CarModel::setBrakeLights(bool on) {
  brake_ = on;
  paintLights("Brake lights", on, kBrakeOff, kBrakeOn);
}

void CarModel::setReverseLights(bool on) {
  reverse_ = on;
  paintLights("Reverse lights", on, kReverseOff, kReverseOn);
}

void CarModel::setDoorOpen(float fraction) {
  // The door extends along -Z from its hinge, so a negative turn about Y carries its rear edge
  // towards +X. Half open is -35 degrees, which puts the edge of a 1.1 m door about 0.63 m out.
  door_ = std::clamp(fraction, 0.f, 1.f);
  // About the hinge at the door's front edge: its rear edge swings out to the right.
  if (GameObject* d = part("Door R"))
    d->transform().setLocalRotation(angleAxisDegrees(-kDoorOpenDegrees * door_, Vec3(0.f, 1.f, 0.f)));
}

}  // namespace engine
