/*
 * Holds a square grid of heights, answers height queries between its samples and tracks which
 * terrains are enabled. A Terrain adds its object's position to what the grid returns, while the
 * collider on that object reads the same grid through data(). Accepted edits raise the grid's
 * version. Enabling, disabling and destroying a terrain all update one process-wide list, which
 * activeTerrain() searches.
 */
#include "platform/physics/terrain.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/game_object.h"
#include "platform/log/log.h"
#include "platform/physics/terrain_collider.h"

namespace engine {
namespace {

// Enabled terrains in the order they were enabled; the first is the active one.
std::vector<Terrain*>& enabledTerrains() {
  static std::vector<Terrain*> list;
  return list;
}

// Does nothing for a terrain that is not listed, so callers need not check first.
void forget(Terrain* t) {
  auto& list = enabledTerrains();
  list.erase(std::remove(list.begin(), list.end(), t), list.end());
}

}  // namespace

TerrainData::TerrainData(int resolution, Vec2 size, std::vector<float> heights) {
  const bool sizeOk = std::isfinite(size.x) && std::isfinite(size.y) && size.x > 0.f && size.y > 0.f;
  const std::size_t count = resolution >= 2 ? static_cast<std::size_t>(resolution) * resolution : 0;
  if (resolution < 2 || resolution > 8193 || !sizeOk) {
    Debug::error("terrain data needs a resolution of 2 to 8193 and a positive size; a flat 2x2 grid is used");
    // The members keep their defaults here, so the requested size is dropped along with the
    // resolution.
    return;
  }
  resolution_ = resolution;
  size_ = size;
  if (heights.empty()) heights.assign(count, 0.f);
  if (heights.size() != count) {
    Debug::error("terrain data has " + std::to_string(heights.size()) + " heights for a resolution of " +
                 std::to_string(resolution) + "; the terrain is flat");
    heights.assign(count, 0.f);
  }
  heights_ = std::move(heights);
}

void TerrainData::setHeight(int x, int z, float h) {
  if (x < 0 || z < 0 || x >= resolution_ || z >= resolution_ || !std::isfinite(h)) return;
  heights_[static_cast<std::size_t>(z) * resolution_ + x] = h;
  ++version_;
}

bool TerrainData::setHeights(std::vector<float> heights) {
  if (heights.size() != heights_.size()) {
    Debug::error("terrain heights: expected " + std::to_string(heights_.size()) + " values, got " +
                 std::to_string(heights.size()));
    return false;
  }
  for (float& h : heights)
    if (!std::isfinite(h)) h = 0.f;
  heights_ = std::move(heights);
  ++version_;
  return true;
}

float TerrainData::interpolatedHeight(float x, float z) const {
  const int cells = resolution_ - 1;
  const float gx = std::clamp(x / size_.x, 0.f, 1.f) * static_cast<float>(cells);
  const float gz = std::clamp(z / size_.y, 0.f, 1.f) * static_cast<float>(cells);
  // The far edge belongs to the last cell: with 3 samples over 10 metres, x = 10 gives gx = 2, ix
  // = 1 and fx = 1, so ix + 1 stays on the grid.
  const int ix = std::min(static_cast<int>(gx), cells - 1);
  const int iz = std::min(static_cast<int>(gz), cells - 1);
  const float fx = gx - static_cast<float>(ix), fz = gz - static_cast<float>(iz);
  const float h00 = height(ix, iz), h10 = height(ix + 1, iz);
  const float h01 = height(ix, iz + 1), h11 = height(ix + 1, iz + 1);
  // Each triangle is a plane measured from its own right-angled corner, h00 or h11. On the
  // diagonal both formulas agree: fx = fz = 0.5 gives the mean of h10 and h01.
  if (fx + fz <= 1.f) return h00 + fx * (h10 - h00) + fz * (h01 - h00);
  return h11 + (1.f - fx) * (h01 - h11) + (1.f - fz) * (h10 - h11);
}

// The list holds raw pointers, so a terrain must leave it before its memory goes.
Terrain::~Terrain() { forget(this); }

Terrain* Terrain::activeTerrain() {
  for (Terrain* t : enabledTerrains())
    if (t->isActiveAndEnabled() && t->terrainData) return t;
  return nullptr;
}

float Terrain::sampleHeight(const Vec3& p) const {
  const Vec3 origin = transform().position();
  if (!terrainData) return origin.y;
  return origin.y + terrainData->interpolatedHeight(p.x - origin.x, p.z - origin.z);
}

void Terrain::awake() {
  auto* collider = gameObject().getComponent<TerrainCollider>();
  if (!collider) collider = gameObject().addComponent<TerrainCollider>();
  if (!collider->terrainData) collider->terrain = this;
}

const TerrainData* TerrainCollider::data() const {
  // A followed terrain wins even when its data is null; the collider's own data is not a fallback
  // then.
  if (const Terrain* t = terrain.get()) return t->terrainData.get();
  return terrainData.get();
}

void Terrain::onEnable() {
  // Removing first keeps the terrain from being listed twice and moves it to the end.
  forget(this);
  enabledTerrains().push_back(this);
}

void Terrain::onDisable() { forget(this); }

}  // namespace engine
