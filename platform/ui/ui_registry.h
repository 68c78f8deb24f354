#pragma once
// The labels to draw: every enabled TextMesh and ScreenText on an active
// object, in flat lists so a frame never scans all scene objects.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/world.h"

namespace engine {

class TextMesh;
class ScreenText;

class UiRegistry : public WorldSystem {
 public:
  explicit UiRegistry(World&) {}

  std::span<TextMesh* const> textMeshes() const { return textMeshes_; }
  std::span<ScreenText* const> screenTexts() const { return screenTexts_; }

 private:
  friend class TextMesh;
  friend class ScreenText;
  // Swap-remove: order is not kept.
  template <class T>
  static void add(std::vector<T*>& list, T& item);
  template <class T>
  static void remove(std::vector<T*>& list, T& item);

  std::vector<TextMesh*> textMeshes_;
  std::vector<ScreenText*> screenTexts_;
};

}  // namespace engine
