#pragma once
// The 3D surroundings of the menus: a street corner of the city with a taxi,
// built from primitive shapes, and the camera that looks at it.
#include "platform/math/color.h"
#include "platform/math/math.h"

namespace engine {
class GameObject;
class Transform;
class World;
}  // namespace engine

namespace content {

// Ground, a crossing and a ring of buildings around the origin.
void buildStreetBackdrop(engine::World& world);
// A camera tagged "MainCamera" at `position` looking at `target`.
engine::GameObject* makeMenuCamera(engine::World& world, const engine::Vec3& position,
                                   const engine::Vec3& target);
// A car of about 4.2 x 1.5 x 1.8 m standing on the ground at its object's origin.
engine::GameObject* makeCarModel(engine::World& world, const char* name, engine::Color body,
                                 engine::Transform* parent = nullptr);

}  // namespace content
