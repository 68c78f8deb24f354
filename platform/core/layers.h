#pragma once
// Named layers (0-31) and masks over them. The first few are built in, the
// rest are defined by the content that needs them ("Gajos" for the crowd).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

using LayerMask = std::uint32_t;
inline constexpr LayerMask kAllLayers = 0xFFFFFFFFu;

class Layers {
 public:
  static constexpr int kCount = 32;
  // Index of the named layer, or -1.
  static int nameToLayer(std::string_view name);
  static std::string layerToName(int layer);
  // Names a free layer slot (or returns the existing index); -1 when all 32 are taken.
  static int define(std::string_view name);
  static LayerMask mask(std::initializer_list<std::string_view> names);
  static LayerMask bit(int layer) { return layer >= 0 && layer < kCount ? (1u << layer) : 0u; }
};

}  // namespace engine
