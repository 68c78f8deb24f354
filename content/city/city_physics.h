#pragma once
// Where the city meets physics and navigation: one function per kind of
// piece, so the builder never touches collider or navigation types itself.
#include "content/city/city_layout.h"
#include "platform/core/component.h"

namespace engine {
class GameObject;
}

namespace content {

// What a scene object of the city is, kept on the object for tools and
// queries (picking shows it; tests read it).
class CitySurface : public engine::Component {
 public:
  CityPieceKind kind = CityPieceKind::Ground;
  bool walkable = false;  // part of the pedestrians' ground
  bool obstacle = false;  // cuts the pedestrians' ground
  bool solid = false;     // has a static collider
};

// A static collider of the object's box (its scale is the size). Round pieces
// (tree trunks, the fountain) get their bounding box too: cars never drive
// where the difference shows.
void addStaticBoxCollider(engine::GameObject& object, CityPieceKind kind);
// The object's top face is walkable ground for the navigation mesh.
void addWalkableGround(engine::GameObject& object, CityPieceKind kind);
// Nothing on or inside the object's footprint is walkable.
void addObstacle(engine::GameObject& object, CityPieceKind kind);
// The water's trigger volume: a car entering it loses the level.
void addWaterTrigger(engine::GameObject& waterTemplate);

}  // namespace content
