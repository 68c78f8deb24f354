#pragma once
#include <memory>

#include "platform/core/handle.h"
#include "platform/physics/collider.h"

namespace engine {

class Terrain;
class TerrainData;

// A height field placed at the object's position; the object's rotation and
// scale do not apply to it. A Terrain gives its object one that follows the
// terrain's data, whichever data the terrain is given later.
class TerrainCollider : public Collider {
 public:
  TerrainCollider() : Collider(ColliderShape::Terrain) {}
  // Used when no terrain is followed.
  std::shared_ptr<const TerrainData> terrainData;
  Ref<Terrain> terrain;

  const TerrainData* data() const;
};

}  // namespace engine
