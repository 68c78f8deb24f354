#pragma once
// From a collider's configuration and scale to its Bullet shape and its
// query geometry.
#include "platform/core/game_object.h"
#include "platform/physics/detail/entries.h"

namespace engine::physics {

ShapeParams paramsOf(const Collider& c);
// Builds c.shape for the given world scale; false (and logged) when the
// configuration is unusable, leaving the collider without a shape.
bool buildShape(ColliderEntry& c, const Vec3& scale);
// Where the shape sits relative to the object's origin, in the object's
// rotated frame (scale applied). Height fields sit at the grid's centre.
Vec3 shapeOffset(const ColliderEntry& c);
// Query geometry (primitive, bounds) from c.shapeWorld.
void updateQueryGeometry(ColliderEntry& c);

// World pose of an object (the same arithmetic as Transform), and a
// signature of its parent chain that changes when it is re-parented.
Pose worldPose(const GameObject& g, std::uint64_t* ancestry = nullptr);
// Pose in the space of an ancestor (its scale not applied); false when
// `ancestor` is not one.
bool poseIn(const GameObject& g, const GameObject& ancestor, Pose& out);

bool isCompoundKind(ColliderShape s);

}  // namespace engine::physics
