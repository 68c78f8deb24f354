#pragma once
// Builds the city's scene objects from its layout: ground, roads, pavements,
// crossings, buildings, water, park and plaza, each with its look and, through
// city_physics, its colliders and navigation role.
#include "content/city/city_layout.h"
#include "platform/scenes/scene_manager.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace content {

// The root object "City"; pieces are grouped under one child per kind
// ("Roads", "Buildings", ...). The water is made of clones of the template
// "WaterCollider", so each is named "WaterCollider(Clone)".
engine::GameObject* buildCity(engine::World& world, const CityLayout& layout);

// A scene that reads the default layout file and builds it; a layout that
// cannot be read is reported in the debug log and the scene stays empty.
engine::SceneEntry citySceneEntry(const std::string& sceneName = "City");

}  // namespace content
