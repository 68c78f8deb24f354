/*
 * Keeps one process-wide table from layer index to name, searched linearly by name, with the
 * built-in names filled in on first use.
 */
#include "platform/core/layers.h"

#include <array>

namespace engine {
namespace {
std::array<std::string, Layers::kCount>& names() {
  static std::array<std::string, Layers::kCount> n = [] {
    std::array<std::string, Layers::kCount> a;
    a[0] = "Default";
    a[1] = "TransparentFX";
    a[2] = "Ignore Raycast";
    a[4] = "Water";
    a[5] = "UI";
    return a;
  }();
  return n;
}
}  // namespace

int Layers::nameToLayer(std::string_view name) {
  const auto& n = names();
  for (int i = 0; i < kCount; ++i)
    if (!n[i].empty() && n[i] == name) return i;
  return -1;
}

std::string Layers::layerToName(int layer) {
  if (layer < 0 || layer >= kCount) return {};
  return names()[layer];
}

int Layers::define(std::string_view name) {
  if (int i = nameToLayer(name); i >= 0) return i;
  auto& n = names();
  // Slots 0 to 7 are never given out here, not even the unnamed ones.
  for (int i = 8; i < kCount; ++i) {
    if (n[i].empty()) {
      n[i] = std::string(name);
      return i;
    }
  }
  return -1;
}

LayerMask Layers::mask(std::initializer_list<std::string_view> list) {
  LayerMask m = 0;
  // An unknown name gives -1, which bit turns into 0; Water and UI give 16 | 32 = 48.
  for (auto nm : list) m |= bit(nameToLayer(nm));
  return m;
}

}  // namespace engine
