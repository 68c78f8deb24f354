#pragma once
// TrueType text for the widgets: glyphs rasterised on first use at the exact
// pixel size they are drawn at (so text is crisp at every window size) and
// packed into one single-channel atlas that the renderer uploads. The faces
// are Debian's DejaVu Sans (fonts-dejavu-core); setFacePath changes them.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/world.h"
#include "platform/math/math.h"

namespace engine::ui {

enum class FontFace : std::uint8_t { Regular, Bold, Count };

struct Glyph {
  Vec2 offset{0.f};  // from the pen on the baseline to the bitmap's top left, pixels (y down)
  Vec2 size{0.f};    // pixels; zero for blanks
  Vec2 uvMin{0.f}, uvMax{0.f};
  float advance = 0.f;  // pixels
};

struct FontMetrics {
  float ascent = 0.f;      // pixels above the baseline
  float descent = 0.f;     // pixels below it (positive)
  float lineHeight = 0.f;  // baseline to baseline
};

class Fonts : public WorldSystem {  // world.system<ui::Fonts>()
 public:
  static constexpr int kAtlasSize = 2048;  // pixels square, one byte each
  static constexpr int kMaxPixelSize = 512;

  explicit Fonts(World&);
  Fonts();
  ~Fonts() override;

  // Takes effect for glyphs made from now on; false (and the face keeps its
  // old file) when the file cannot be read as a TrueType font.
  bool setFacePath(FontFace face, const std::string& path, std::string* error = nullptr);
  // A face that could not be loaded draws nothing; the reason is logged once.
  bool hasFace(FontFace face);

  // Pixel sizes are em sizes, clamped to 1..kMaxPixelSize.
  FontMetrics metrics(FontFace face, int pixelSize);
  const Glyph& glyph(FontFace face, int pixelSize, char32_t codepoint);
  float kerning(FontFace face, int pixelSize, char32_t left, char32_t right);

  // The atlas: kAtlasSize² coverage bytes. `generation` grows whenever
  // pixels change; when the atlas is full it is emptied and every glyph is
  // made again on its next use (`resets` counts those).
  const std::vector<std::uint8_t>& atlasPixels() const { return atlas_; }
  std::uint64_t generation() const { return generation_; }
  std::uint64_t resets() const { return resets_; }
  std::size_t glyphCount() const { return glyphs_.size(); }

 private:
  struct Face;
  Face* face(FontFace f);
  bool place(int w, int h, int& x, int& y);
  void reset();

  std::array<std::unique_ptr<Face>, static_cast<int>(FontFace::Count)> faces_;
  std::unordered_map<std::uint64_t, Glyph> glyphs_;
  std::vector<std::uint8_t> atlas_;
  int shelfX_ = 1, shelfY_ = 1, shelfHeight_ = 0;
  std::uint64_t generation_ = 1;
  std::uint64_t resets_ = 0;
};

// The code points of UTF-8 text; malformed bytes read as U+FFFD.
std::u32string decodeUtf8(std::string_view text);

}  // namespace engine::ui
