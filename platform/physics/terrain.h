#pragma once
// Terrain: a height field over a rectangle of the horizontal plane, starting
// at the terrain object's position and extending along +x and +z. Each cell
// of the grid is split into two triangles along its (x+1, z)–(x, z+1)
// diagonal, the same surface the terrain's collider has, so a body placed at
// sampleHeight() stands exactly on the collider.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/math.h"

namespace engine {

class TerrainData {
 public:
  TerrainData() = default;
  // `resolution` samples per side (at least 2) over `size` metres (x, z);
  // heights in metres above the terrain's origin, row by row along z.
  // Unusable values are logged and replaced by a flat 2×2 grid.
  TerrainData(int resolution, Vec2 size, std::vector<float> heights = {});

  int resolution() const { return resolution_; }
  Vec2 size() const { return size_; }
  const std::vector<float>& heights() const { return heights_; }
  float height(int x, int z) const { return heights_[static_cast<std::size_t>(z) * resolution_ + x]; }
  void setHeight(int x, int z, float h);
  // False (and logged) when the count is not resolution²; the data is kept then.
  bool setHeights(std::vector<float> heights);
  // Height in metres at a point given in the terrain's own coordinates;
  // points beyond the edges take the height at the nearest edge.
  float interpolatedHeight(float x, float z) const;
  // Changes with every edit, so colliders know to rebuild.
  std::uint64_t version() const { return version_; }

 private:
  int resolution_ = 2;
  Vec2 size_{1.f, 1.f};
  std::vector<float> heights_ = std::vector<float>(4, 0.f);
  std::uint64_t version_ = 1;
};

class Terrain : public Component {
 public:
  Terrain() = default;
  Terrain(const Terrain& o) : Component(o), terrainData(o.terrainData) {}
  ~Terrain() override;

  std::shared_ptr<TerrainData> terrainData = std::make_shared<TerrainData>();

  // The first enabled terrain of the running scene, or nullptr.
  static Terrain* activeTerrain();
  // World height of the surface under (or over) the point.
  float sampleHeight(const Vec3& worldPosition) const;

  // Gives the object a TerrainCollider following this terrain, unless it
  // has one with data of its own.
  void awake() override;
  void onEnable() override;
  void onDisable() override;
};

}  // namespace engine
