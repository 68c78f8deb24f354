#include "platform/graphics/shadow_caster_cache.h"

#include <cstring>

namespace engine {

void ShadowCasterCache::begin(int map, const Placement& placement) {
  map_ = map;
  placement_ = placement;
  added_.clear();
  seenKept_ = 0;
  promotable_ = false;
}

void ShadowCasterCache::add(std::size_t slot, const void* renderer, const void* shape,
                            const glm::mat4& model) {
  if (slot >= records_.size()) records_.resize(slot + 1);
  Record& r = records_[slot];
  // Bit for bit: a transform that did not change gives the same matrix again.
  // A kept caster that changed leaves every map's kept set, which each map's
  // next pass then finds short of its count.
  if (r.renderer != renderer || r.shape != shape || std::memcmp(&r.model, &model, sizeof model) != 0) {
    r = Record{renderer, shape, model, 1, 0};
  } else if (r.settled < kSettledPasses) {
    ++r.settled;
  }
  if (r.maps & (1u << map_))
    ++seenKept_;
  else if (r.settled >= kSettledPasses)
    promotable_ = true;
  added_.push_back(slot);
}

bool ShadowCasterCache::finish() {
  MapState& m = maps_[static_cast<std::size_t>(map_)];
  const bool redraw = !m.valid || !(m.placement == placement_) || seenKept_ != m.count || promotable_;
  if (!redraw) return false;
  const auto bit = static_cast<std::uint8_t>(1u << map_);
  for (Record& r : records_) r.maps &= static_cast<std::uint8_t>(~bit);
  m.count = 0;
  for (const std::size_t slot : added_) {
    Record& r = records_[slot];
    if (r.settled < kSettledPasses) continue;
    r.maps |= bit;
    ++m.count;
  }
  m.placement = placement_;
  m.valid = true;
  return true;
}

bool ShadowCasterCache::kept(std::size_t i) const { return (records_[added_[i]].maps & (1u << map_)) != 0; }

void ShadowCasterCache::drop(int map) {
  MapState& m = maps_[static_cast<std::size_t>(map)];
  if (!m.valid) return;
  const auto bit = static_cast<std::uint8_t>(1u << map);
  for (Record& r : records_) r.maps &= static_cast<std::uint8_t>(~bit);
  m = MapState{};
}

}  // namespace engine
