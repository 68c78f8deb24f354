#pragma once
// Picture files for images: PNGs by resource path ("CrossPromotion/Icons/<developer>/<bundleid>"),
// read from under the resource root and decoded once into RGBA pixels, which
// the renderer uploads once. A file that is missing or does not decode is
// reported once and gives no picture, so its image draws as its plain colour.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/world.h"

namespace engine::ui {

struct Picture {
  std::uint64_t id = 0;  // unique in the process, for the renderer's texture cache
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // rows top first
};

class Pictures : public WorldSystem {  // world.system<ui::Pictures>()
 public:
  explicit Pictures(World&) {}
  // Largest side accepted, so a hostile file cannot ask for gigabytes.
  static constexpr int kMaxSide = 4096;

  // The picture at a resource path (".png" is tried first, then the path as
  // given); nullptr when it cannot be had. Remembered either way.
  const Picture* get(std::string_view resourcePath);

  // Decodes a PNG held in memory; nothing, with the reason in *error, when it is not one.
  static std::unique_ptr<Picture> decode(std::string_view bytes, std::string* error);

 private:
  std::unordered_map<std::string, std::unique_ptr<Picture>> cache_;  // nullptr: failed
};

}  // namespace engine::ui
