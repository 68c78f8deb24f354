/*
 * Loads TrueType faces on first use, draws glyphs on demand into one square atlas of single-byte
 * pixels, and decodes UTF-8 into the code points that glyph takes. A glyph is cached by face, size
 * and code point once place has found room for it. Installing a face or filling the atlas calls
 * reset, which empties cache and atlas together, so a Glyph reference must not be kept across
 * later calls. generation_ rises whenever the atlas changes.
 */
#include "platform/ui/fonts.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>

#include "platform/files/atomic_file.h"
#include "platform/log/log.h"

namespace engine::ui {

namespace {
// In the order of FontFace, because the constructor indexes this table by the enum's value.
constexpr const char* kDefaultPaths[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                         "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
constexpr int kPadding = 1;  // empty pixels round each glyph, so linear sampling never bleeds

// Face, size and code point get separate bits: face 1, size 16 and U+0041 give 0x0001001000000041.
// The size must fit in 16 bits, so callers clamp it first.
std::uint64_t glyphKey(FontFace f, int px, char32_t cp) {
  return (static_cast<std::uint64_t>(f) << 48) | (static_cast<std::uint64_t>(px) << 32) | cp;
}
int clampSize(int px) { return std::clamp(px, 1, Fonts::kMaxPixelSize); }
}  // namespace

struct Fonts::Face {
  std::string path;
  // info points into these bytes, so they must stay unchanged for as long as the face is used.
  std::string data;
  stbtt_fontinfo info{};
  bool loaded = false;
  // Set at the first attempt, so an unreadable font is not read again at every lookup.
  bool tried = false;
  std::unordered_map<std::uint64_t, int> kerning;  // code point pair -> font units
  float scaleFor(int px) const { return stbtt_ScaleForMappingEmToPixels(&info, static_cast<float>(px)); }
};

Fonts::Fonts(World&) : Fonts() {}

Fonts::Fonts() : atlas_(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0) {
  for (int i = 0; i < static_cast<int>(FontFace::Count); ++i) {
    faces_[static_cast<std::size_t>(i)] = std::make_unique<Face>();
    faces_[static_cast<std::size_t>(i)]->path = kDefaultPaths[i];
  }
}

Fonts::~Fonts() = default;

// Builds the new face aside and installs it only once it has loaded; after a failure the old face
// and its glyphs stay in use.
bool Fonts::setFacePath(FontFace f, const std::string& path, std::string* error) {
  auto fresh = std::make_unique<Face>();
  fresh->path = path;
  fresh->tried = true;
  std::string why;
  const auto bytes = readWholeFile(path, &why);
  const auto* data = bytes ? reinterpret_cast<const unsigned char*>(bytes->data()) : nullptr;
  if (!bytes || stbtt_GetFontOffsetForIndex(data, 0) < 0) {
    if (error) *error = "cannot read the font \"" + path + "\"" + (why.empty() ? "" : ": " + why);
    return false;
  }
  fresh->data = *bytes;
  // Initialised from the face's own copy, since the local bytes are gone when this method returns.
  const auto* own = reinterpret_cast<const unsigned char*>(fresh->data.data());
  if (!stbtt_InitFont(&fresh->info, own, stbtt_GetFontOffsetForIndex(own, 0))) {
    if (error) *error = "\"" + path + "\" is not a TrueType font";
    return false;
  }
  fresh->loaded = true;
  faces_[static_cast<std::size_t>(f)] = std::move(fresh);
  reset();  // the glyphs of the old face must not be reused
  return true;
}

Fonts::Face* Fonts::face(FontFace f) {
  Face& face = *faces_[static_cast<std::size_t>(f)];
  if (!face.tried) {
    face.tried = true;
    std::string error;
    // Copied because a successful setFacePath destroys the Face that holds this string.
    const std::string path = face.path;
    if (!setFacePath(f, path, &error)) {
      Debug::error(error + " (install fonts-dejavu-core); texts in that face are not drawn");
    }
  }
  // Looked up again: loading may have replaced the object that the first reference named.
  Face& now = *faces_[static_cast<std::size_t>(f)];
  return now.loaded ? &now : nullptr;
}

bool Fonts::hasFace(FontFace f) { return face(f) != nullptr; }

FontMetrics Fonts::metrics(FontFace f, int px) {
  px = clampSize(px);
  const Face* fc = face(f);
  if (!fc) return {px * 0.8f, px * 0.2f, px * 1.2f};
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&fc->info, &ascent, &descent, &gap);
  const float s = fc->scaleFor(px);
  // The font's descent is negative below the baseline, so it is negated here and subtracted in the
  // line height.
  return {ascent * s, -descent * s, (ascent - descent + gap) * s};
}

float Fonts::kerning(FontFace f, int px, char32_t a, char32_t b) {
  Face* fc = face(f);
  if (!fc) return 0.f;
  // The font's kerning table is searched per pair: remember each pair's
  // answer (in font units, so every size shares it).
  const std::uint64_t key = (static_cast<std::uint64_t>(a) << 32) | b;
  auto it = fc->kerning.find(key);
  if (it == fc->kerning.end())
    it = fc->kerning
             .emplace(key, stbtt_GetCodepointKernAdvance(&fc->info, static_cast<int>(a), static_cast<int>(b)))
             .first;
  return it->second == 0 ? 0.f : static_cast<float>(it->second) * fc->scaleFor(clampSize(px));
}

const Glyph& Fonts::glyph(FontFace f, int px, char32_t cp) {
  px = clampSize(px);
  const std::uint64_t key = glyphKey(f, px, cp);
  if (const auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  Glyph g;
  // May load the face and thereby reset the atlas, so it has to come before place hands out a
  // position.
  const Face* fc = face(f);
  // The empty glyph is cached too; installing a working face later clears it through reset.
  if (!fc) return glyphs_[key] = g;
  const float s = fc->scaleFor(px);
  int index = stbtt_FindGlyphIndex(&fc->info, static_cast<int>(cp));
  // A character the font lacks is drawn as U+FFFD, or as the font's glyph 0 if that is absent as
  // well.
  if (index == 0 && cp != U' ') index = stbtt_FindGlyphIndex(&fc->info, 0xFFFD);
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(&fc->info, index, &advance, &bearing);
  g.advance = advance * s;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBox(&fc->info, index, s, s, &x0, &y0, &x1, &y1);
  const int w = x1 - x0, h = y1 - y0;
  // Blank glyphs such as the space keep their advance but take no atlas room.
  if (w > 0 && h > 0) {
    int ax = 0, ay = 0;
    if (!place(w + 2 * kPadding, h + 2 * kPadding, ax, ay)) {
      // Full: start again. Cached glyphs (and references to them) are gone.
      reset();
      ++resets_;
      // Failing in an empty atlas means the glyph is too large for it, so it is cached with its
      // advance and no picture.
      if (!place(w + 2 * kPadding, h + 2 * kPadding, ax, ay)) return glyphs_[key] = g;
    }
    // Drawn straight into the atlas, with the atlas width as row stride and the padding left
    // untouched.
    unsigned char* out = atlas_.data() + static_cast<std::size_t>(ay + kPadding) * kAtlasSize + ax + kPadding;
    stbtt_MakeGlyphBitmap(&fc->info, out, w, h, kAtlasSize, s, s, index);
    g.offset = Vec2(x0, y0);
    g.size = Vec2(w, h);
    g.uvMin = Vec2(ax + kPadding, ay + kPadding) / static_cast<float>(kAtlasSize);
    g.uvMax = Vec2(ax + kPadding + w, ay + kPadding + h) / static_cast<float>(kAtlasSize);
    ++generation_;
  }
  return glyphs_[key] = g;
}

// Fills rows from left to right, each as high as its tallest glyph. A row at y = 1 with height 18
// is followed by one at y = 19. One pixel stays free along the atlas edges.
bool Fonts::place(int w, int h, int& x, int& y) {
  if (w > kAtlasSize - 2 || h > kAtlasSize - 2) return false;
  if (shelfX_ + w > kAtlasSize - 1) {
    shelfY_ += shelfHeight_;
    shelfX_ = 1;
    shelfHeight_ = 0;
  }
  if (shelfY_ + h > kAtlasSize - 1) return false;
  x = shelfX_;
  y = shelfY_;
  shelfX_ += w;
  shelfHeight_ = std::max(shelfHeight_, h);
  return true;
}

void Fonts::reset() {
  glyphs_.clear();
  std::fill(atlas_.begin(), atlas_.end(), std::uint8_t{0});
  shelfX_ = shelfY_ = 1;
  shelfHeight_ = 0;
  ++generation_;
}

std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Number of continuation bytes the lead byte announces; -1 marks a byte that cannot start a
    // sequence.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // A sequence cut off by the end of the text is malformed too. For ASCII the added 1 keeps this
    // test from rejecting the last byte.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((d >> 6) != 2) {
        ok = false;
        break;
      }
      // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 =
      // 0xE9.
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out += U'\uFFFD';
      // Skips one byte only, so a valid character right after a broken lead byte is still decoded.
      ++i;
      continue;
    }
    out += cp;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

}  // namespace engine::ui
