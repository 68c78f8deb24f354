/*
 * Turns image file bytes into RGBA pixels with stb_image and keeps the outcome for each resource
 * path. A lookup that misses the cache reads the file through Resources, hands the bytes to the
 * decoder and stores what comes back, a null result included. The decoder touches no cache and
 * reports failure only through its error string, so logging stays with the lookup.
 */
#include "platform/ui/pictures.h"

#include <stb_image.h>

#include <atomic>

#include "platform/log/log.h"
#include "platform/resources/resources.h"

namespace engine::ui {

namespace {
// Shared by all worlds' Pictures, hence atomic; it starts at 1, leaving 0 to a Picture that was
// never decoded.
std::atomic<std::uint64_t> nextId{1};
}

std::unique_ptr<Picture> Pictures::decode(std::string_view bytes, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::unique_ptr<Picture>();
  };
  if (bytes.empty()) return fail("the file is empty");
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  // stb_image takes the length as an int, so a larger size is capped rather than wrapped to a
  // negative number.
  const int length = bytes.size() > 0x7fffffff ? 0x7fffffff : static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  // Check the size before decoding anything.
  if (!stbi_info_from_memory(data, length, &w, &h, &channels))
    return fail(std::string("not a picture stb_image can read (") + stbi_failure_reason() + ")");
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
    return fail(std::to_string(w) + "x" + std::to_string(h) + " is larger than " + std::to_string(kMaxSide) +
                " pixels a side");
  // The final 4 asks for four channels whatever the file holds, which is why the copy below takes
  // w * h * 4 bytes: 24 for a 2x3 picture.
  stbi_uc* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
  if (!pixels) return fail(std::string("the picture does not decode (") + stbi_failure_reason() + ")");
  auto p = std::make_unique<Picture>();
  p->id = nextId++;
  p->width = w;
  p->height = h;
  p->rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  stbi_image_free(pixels);
  return p;
}

const Picture* Pictures::get(std::string_view resourcePath) {
  const std::string key(resourcePath);
  if (auto it = cache_.find(key); it != cache_.end()) return it->second.get();
  std::unique_ptr<Picture> picture;
  // Resources refuses paths that would leave the resource root.
  if (const auto bytes = Resources::readFile(resourcePath, {".png", ""})) {
    std::string why;
    picture = decode(*bytes, &why);
    if (!picture) Debug::error("picture \"" + key + "\": " + why + "; the image draws as its plain colour");
  } else {
    Debug::error("picture \"" + key +
                 "\" not found under the resources; the image draws as its plain colour");
  }
  // The map owns the Picture through a pointer, so later insertions do not move the one returned
  // here.
  return cache_.emplace(key, std::move(picture)).first->second.get();
}

}  // namespace engine::ui
