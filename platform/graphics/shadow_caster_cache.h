#pragma once
// Which shadow casters stand still, so that a shadow map can keep their depth
// between frames and draw only the movers anew. A map is kept while it stays
// in one placement (its cell of the ground, its size and the sun) and every
// caster kept in it is still there, unmoved; a kept caster that moved, went
// away or stopped casting, a new placement, or casters that have stood still
// long enough outside it, call for the kept depth to be drawn again.
//
// The caller names each caster by the slot of its renderer in the render
// registry, the renderer and the shape it draws, so a slot reused by another
// renderer reads as the old one gone and a new one come.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/math/math.h"

namespace engine {

class ShadowCasterCache {
 public:
  static constexpr int kMaps = 2;  // the window's view, camera pictures
  // Passes a caster must stand still before it is kept: a car waiting a
  // moment is drawn with the movers rather than redrawing the kept depth twice.
  static constexpr std::uint32_t kSettledPasses = 60;

  struct Placement {
    glm::ivec3 cell{0};  // of the map's centre, in the light's axes
    int size = 0;        // texels along a side
    Vec3 towardsSun{0.f};
    bool operator==(const Placement&) const = default;
  };

  // A pass over one frame's casters inside map `map`'s frustum.
  void begin(int map, const Placement& placement);
  void add(std::size_t slot, const void* renderer, const void* shape, const glm::mat4& model);
  // After the last add: true when the kept depth is to be drawn anew from
  // the casters kept() now names; false when it still holds them.
  bool finish();
  // Whether the pass's i-th added caster is in the kept depth (not drawn with the movers).
  bool kept(std::size_t i) const;
  int keptCount(int map) const { return maps_[static_cast<std::size_t>(map)].count; }
  // Forgets map `map`'s kept depth (its texture was lost or shadows went off).
  void drop(int map);

 private:
  struct Record {
    const void* renderer = nullptr;
    const void* shape = nullptr;
    glm::mat4 model{0.f};
    std::uint32_t settled = 0;  // passes seen in a row at this model
    std::uint8_t maps = 0;      // bit per map whose kept depth holds it
  };
  struct MapState {
    Placement placement;
    bool valid = false;
    int count = 0;  // casters in the kept depth
  };
  std::vector<Record> records_;  // by registry slot
  std::array<MapState, kMaps> maps_{};
  int map_ = 0;
  Placement placement_;
  std::vector<std::size_t> added_;  // this pass's slots
  int seenKept_ = 0;
  bool promotable_ = false;
};

}  // namespace engine
