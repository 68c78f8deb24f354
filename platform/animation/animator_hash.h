#pragma once
// Names of parameters, states and layers are looked up by a 32-bit hash so a
// per-frame parameter write does no string compare. The hash is FNV-1a over
// the UTF-8 bytes of the name (offset basis 2166136261, prime 16777619), read
// as a signed 32-bit integer; it never changes between builds or platforms.
// A state's full path is "<layer name>.<state name>", e.g. "Base Layer.WalkBack".
#include <cstdint>
#include <string_view>

namespace engine {

constexpr int animatorHash(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  return static_cast<int>(h);
}

}  // namespace engine
