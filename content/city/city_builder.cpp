/*
 * Turns a parsed layout into world objects, taking the pieces in order and giving each object the
 * piece's centre as local position and its size as local scale. Group objects are made on first
 * use and hang under one root. Water pieces are passed over; the water surface comes from the
 * layout's collider boxes, cloned from one template after the loop.
 */
#include "content/city/city_builder.h"

#include <map>
#include <string>

#include "content/city/city_physics.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/log/log.h"

namespace content {
namespace {

using engine::GameObject;
using engine::MeshRenderer;
using engine::Vec3;

// The result is also the key of buildCity's group map, so kinds that share a name share a group
// object. Water and Count leave the switch and reach the last return.
const char* groupName(CityPieceKind kind) {
  switch (kind) {
    case CityPieceKind::Ground: return "Land";
    case CityPieceKind::Road:
    case CityPieceKind::LaneMarking: return "Roads";
    case CityPieceKind::Crossing:
    case CityPieceKind::CrossingStripe: return "Crossings";
    case CityPieceKind::Pavement: return "Pavements";
    case CityPieceKind::Plaza:
    case CityPieceKind::Stall:
    case CityPieceKind::Fountain: return "Plaza";
    case CityPieceKind::Park:
    case CityPieceKind::ParkPath:
    case CityPieceKind::Tree:
    case CityPieceKind::TreeCrown: return "Park";
    case CityPieceKind::Quay: return "Quay";
    case CityPieceKind::Building: return "Buildings";
    case CityPieceKind::Water:
    case CityPieceKind::Count: break;
  }
  return "Water";
}

MeshRenderer* addLook(GameObject& g, engine::PrimitiveShape shape, const engine::Color& color) {
  auto* r = g.addComponent<MeshRenderer>();
  r->shape = shape;
  r->color = color;
  return r;
}

// The tests are independent, so roles add up: a Plaza is solid and walkable, a Building solid and
// an obstacle, a LaneMarking none of them.
void addRoles(GameObject& g, const CityPiece& piece) {
  if (isSolid(piece.kind)) addStaticBoxCollider(g, piece.kind);
  if (isWalkable(piece.kind)) addWalkableGround(g, piece.kind);
  if (isObstacle(piece.kind)) addObstacle(g, piece.kind);
}

void buildWater(engine::World& world, const CityLayout& layout, engine::Transform& parent) {
  // A layout without a harbour has no boxes, so no template is created for it.
  if (layout.waterColliderBoxes.empty()) return;
  GameObject* water = world.createTemplate("WaterCollider");
  addLook(*water, engine::PrimitiveShape::Box, layout.waterColor)->surface = engine::Surface::Water;
  auto* surface = water->addComponent<CitySurface>();
  surface->kind = CityPieceKind::Water;
  addWaterTrigger(*water);
  for (const engine::BoundingBox& b : layout.waterColliderBoxes) {
    GameObject* clone = world.instantiate(*water, b.center(), engine::identityRotation(), &parent);
    clone->transform().setLocalScale(b.extent());
  }
}

}  // namespace

GameObject* buildCity(engine::World& world, const CityLayout& layout) {
  GameObject* root = world.createObject("City");
  std::map<std::string, GameObject*, std::less<>> groups;
  auto groupFor = [&](CityPieceKind kind) -> engine::Transform& {
    // The reference points at the map's own slot, which starts as null for a new name; assigning
    // through it below stores the group for the next piece.
    GameObject*& g = groups[groupName(kind)];
    if (!g) {
      g = world.createObject(groupName(kind));
      g->transform().setParent(&root->transform(), false);
    }
    return g->transform();
  };
  for (const CityPiece& piece : layout.pieces) {
    if (piece.kind == CityPieceKind::Water) continue;  // made of water colliders below
    GameObject* g = world.createObject(kindName(piece.kind));
    g->transform().setParent(&groupFor(piece.kind), false);
    g->transform().setLocalPosition(piece.center);
    g->transform().setLocalScale(piece.size);
    MeshRenderer* look = addLook(*g, piece.shape, piece.color);
    if (piece.kind == CityPieceKind::Fountain) look->surface = engine::Surface::Water;
    auto* surface = g->addComponent<CitySurface>();
    surface->kind = piece.kind;
    addRoles(*g, piece);
  }
  // The argument is evaluated before buildWater looks for boxes, so the "Water" group exists even
  // in a city without water.
  buildWater(world, layout, groupFor(CityPieceKind::Water));
  return root;
}

engine::SceneEntry citySceneEntry(const std::string& sceneName) {
  // The layout is read when this function runs, not when the entry is made.
  return engine::SceneEntry{sceneName, [](engine::World& world) {
                              if (const auto layout = loadDefaultCityLayout()) buildCity(world, *layout);
                            }};
}

}  // namespace content
