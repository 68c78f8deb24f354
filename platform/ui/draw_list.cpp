/*
 * Turns the laid-out widgets of one frame into one vertex and index list, split into batches where
 * the texture changes. buildDrawList takes the layout once and hands each widget to a Builder,
 * whose drawing methods mostly work in canvas units with y up and reach screen pixels through
 * quad(); text places its glyphs in pixels and calls emit() itself. Quads stay in the order they
 * are emitted, which decides what lies on top. Glyph lookups can empty the shared atlas part-way,
 * and then the list is built once more.
 */
#include "platform/ui/draw_list.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "platform/app/application.h"
#include "platform/core/game_object.h"
#include "platform/log/log.h"
#include "platform/ui/event_system.h"
#include "platform/ui/fonts.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pictures.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_layout.h"

namespace engine::ui {
namespace {

// Lies above every real fill amount, since those are clamped to 0..1, so it cannot be taken for a
// partial radial fill.
constexpr float kNoRadial = 2.f;
constexpr float kDisabledDim = 0.55f;  // opacity of what sits inside a button that cannot be pressed
constexpr Color kFocusRing{1.f, 0.84f, 0.12f, 1.f};
constexpr float kFocusGap = 9.f;    // canvas units between a focused widget and its ring
constexpr float kFocusWidth = 6.f;  // canvas units

// Alpha is multiplied too, so a tint with alpha below 1 also fades what it colours.
Color operator*(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
Vec4 toVec4(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// Serves one build attempt and owns none of what it points to. events_ and pictures_ may be null;
// the list and the fonts must outlive it.
class Builder {
 public:
  Builder(DrawList& out, Fonts& fonts, const EventSystem* events, Pictures* pictures)
      : out_(out), fonts_(fonts), events_(events), pictures_(pictures) {}

  // The calls below set the stacking inside one widget: image, slider, camera picture, text, and
  // the focus ring last. The tint reaches only the image and the slider, while the dimming also
  // reaches text and camera pictures.
  void widget(const LaidOutWidget& w) {
    SelectionState state = SelectionState::Normal;
    Color tint = Color::white();
    if (w.selectable) {
      // The layout only holds active objects and enabled widgets.
      const bool interactable = w.selectable->interactable && w.interactable;
      // Without an event system there is no hover, press or focus to ask for, so a widget is
      // either normal or disabled.
      state = events_ ? events_->stateOf(*w.selectable, interactable)
                      : (interactable ? SelectionState::Normal : SelectionState::Disabled);
      tint = w.selectable->tint(state);
    }
    const float dim = w.insideDisabled ? kDisabledDim : 1.f;
    if (w.image) image(w, *w.image, tint, dim);
    if (auto* slider = dynamic_cast<const Slider*>(w.selectable)) sliderBar(w, *slider, tint, dim);
    if (w.renderTexture) renderTexture(w, *w.renderTexture, dim);
    if (w.text) text(w, *w.text, dim);
    if (state == SelectionState::Selected) focusRing(w);
  }

 private:
  // A quad over the local rectangle lo..hi (canvas units, y up), its uv range
  // over the full shape's 0..1 (v down).
  void quad(const LaidOutWidget& w, Vec2 lo, Vec2 hi, Vec2 uvLo, Vec2 uvHi, const Color& c, Vec4 shape,
            Vec4 extra, int texture = 0) {
    const glm::mat3& m = w.toScreen;
    auto at = [&](float x, float y) { return Vec2(m * glm::vec3(x, y, 1.f)); };
    // Corners run upper left, upper right, lower right, lower left. hi.y is paired with uvLo.y
    // because y grows upwards in canvas units while v grows downwards.
    const Vec2 p[4] = {at(lo.x, hi.y), at(hi.x, hi.y), at(hi.x, lo.y), at(lo.x, lo.y)};
    const Vec2 uv[4] = {uvLo, {uvHi.x, uvLo.y}, uvHi, {uvLo.x, uvHi.y}};
    emit(p, uv, c, shape, extra, texture);
  }

  void emit(const Vec2 (&p)[4], const Vec2 (&uv)[4], const Color& c, Vec4 shape, Vec4 extra, int texture) {
    // Leaving before a batch is opened means an invisible quad neither costs vertices nor splits a
    // run.
    if (c.a <= 0.f) return;
    // Only the last batch can be extended. Atlas, picture, atlas makes three batches, because
    // joining the two atlas runs would change what covers what.
    if (out_.batches.empty() || out_.batches.back().texture != texture)
      out_.batches.push_back({texture, static_cast<std::uint32_t>(out_.indices.size()), 0});
    // Indices count from the start of the whole list: the second quad has base 4 and adds 4 5 6
    // and 4 6 7, two triangles sharing a diagonal.
    const auto base = static_cast<std::uint32_t>(out_.vertices.size());
    const Vec4 col = toVec4(c);
    for (int i = 0; i < 4; ++i) out_.vertices.push_back({p[i], uv[i], col, shape, extra});
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) out_.indices.push_back(base + i);
    out_.batches.back().indexCount += 6;
    ++out_.quads;
  }

  static void square(Vec2& lo, Vec2& hi) {
    const Vec2 size = hi - lo;
    const float side = std::min(size.x, size.y);
    const Vec2 mid = (lo + hi) * 0.5f;
    lo = mid - Vec2(side * 0.5f);
    hi = mid + Vec2(side * 0.5f);
  }

  // Fits a width:height aspect into lo..hi, centred.
  static void fit(Vec2& lo, Vec2& hi, float aspect) {
    const Vec2 size = hi - lo;
    const Vec2 mid = (lo + hi) * 0.5f;
    // The side that would overflow decides. A 200 by 100 box with aspect 1 is too wide, so the
    // result is 100 by 100 with 50 spare units left and right.
    const Vec2 half = size.x > size.y * aspect ? Vec2(size.y * aspect, size.y) * 0.5f
                                               : Vec2(size.x, size.x / aspect) * 0.5f;
    lo = mid - half;
    hi = mid + half;
  }

  // The texture number of a picture, listing it on first use this frame.
  int pictureTexture(const Picture* p) {
    // Pictures are numbered downwards from -1, which keeps 0 for the atlas and positive numbers
    // for camera pictures. The first picture gets -1, the second -2.
    for (std::size_t i = 0; i < out_.pictures.size(); ++i)
      if (out_.pictures[i] == p) return -static_cast<int>(i) - 1;
    out_.pictures.push_back(p);
    return -static_cast<int>(out_.pictures.size());
  }

  void image(const LaidOutWidget& w, const Image& im, const Color& tint, float dim) {
    Vec2 lo(0.f), hi = w.size;
    // Stays null for an empty name, without a picture system or when the lookup yields nothing;
    // the sprite is then drawn instead.
    const Picture* picture = !im.picture.empty() && pictures_ ? pictures_->get(im.picture) : nullptr;
    if (picture && im.preserveAspect)
      fit(lo, hi, static_cast<float>(picture->width) / static_cast<float>(picture->height));
    else if (im.preserveAspect)
      square(lo, hi);
    int direction = 0;
    bool known = true;
    ShapeKind kind = ShapeKind::Picture;
    int texture = 0;
    if (picture) {
      texture = pictureTexture(picture);
      // A rounded or round sprite under a picture cuts its corners the same way.
      bool spriteKnown = true;
      // Here the sprite only chooses a mask, passed in the slot that otherwise holds an arrow's
      // direction: 1 rounded, 2 round, 0 uncut. An unknown name is not reported, as it merely
      // means no cut.
      const ShapeKind mask = spriteShape(im.sprite, direction, spriteKnown);
      direction = mask == ShapeKind::Rounded ? 1 : mask == ShapeKind::Ellipse ? 2 : 0;
    } else {
      kind = spriteShape(im.sprite, direction, known);
      if (!known) reportUnknownSprite(im.sprite);
    }
    Color c = im.color * tint;
    c.a *= w.alpha * dim;
    const float ppu = w.pixelsPerUnit;
    // Must be computed before a fill shortens the rectangle. The shape keeps its full size and the
    // uv range selects the visible part: a 100 pixel bar at 0.25 becomes a 25 pixel quad with u
    // from 0 to 0.25 and a shape width still of 100.
    const Vec4 shape(static_cast<float>(kind), (hi.x - lo.x) * ppu, (hi.y - lo.y) * ppu,
                     im.cornerRadius * ppu);
    Vec4 extra(im.lineWidth * ppu, kNoRadial, im.fillClockwise ? 1.f : 0.f, static_cast<float>(direction));
    Vec2 uvLo(0.f), uvHi(1.f);
    if (im.filled) {
      const float t = clamp01(im.fillAmount);
      if (t <= 0.f) return;
      switch (im.fillMethod) {
        case FillMethod::Horizontal:
          hi.x = lo.x + (hi.x - lo.x) * t;
          uvHi.x = t;
          break;
        case FillMethod::Vertical:  // grows upwards from the bottom
          hi.y = lo.y + (hi.y - lo.y) * t;
          // v runs down, so the bottom quarter of a shape at t = 0.25 is v from 0.75 to 1.
          uvLo.y = 1.f - t;
          break;
        // The quad stays whole, and the amount travels in extra in place of kNoRadial.
        case FillMethod::Radial360: extra.y = t; break;
      }
    }
    quad(w, lo, hi, uvLo, uvHi, c, shape, extra, texture);
  }

  void sliderBar(const LaidOutWidget& w, const Slider& s, const Color& tint, float dim) {
    const float ppu = w.pixelsPerUnit;
    const float h = w.size.y;
    const Vec4 noExtra(0.f, kNoRadial, 1.f, 0.f);
    // A radius of half the height makes both ends full half circles.
    const Vec4 track(static_cast<float>(ShapeKind::Rounded), w.size.x * ppu, h * ppu, h * 0.5f * ppu);
    Color back = s.backgroundColor;
    back.a *= w.alpha * dim;
    // When the widget has an image, that image has already been drawn and serves as the track.
    if (!w.image) quad(w, Vec2(0.f), w.size, Vec2(0.f), Vec2(1.f), back, track, noExtra);
    const float t = s.normalizedValue();
    Color fill = s.fillColor * tint;
    fill.a *= w.alpha * dim;
    // The fill is the track's left part, so its rounded end stays round.
    if (t > 0.f) quad(w, Vec2(0.f), Vec2(w.size.x * t, h), Vec2(0.f), Vec2(t, 1.f), fill, track, noExtra);
    if (!s.interactable && !w.image) return;  // a progress bar: no handle
    // The handle is half as tall again as the bar and centred on the end of the fill, so it
    // reaches past the widget. On a bar 20 high it is 30 wide and at value 0 spans -15 to 15.
    const float d = h * 1.5f;
    const Vec2 c(w.size.x * t, h * 0.5f);
    Color handle = s.handleColor * tint;
    handle.a *= w.alpha * dim;
    const Vec4 circle(static_cast<float>(ShapeKind::Ellipse), d * ppu, d * ppu, 0.f);
    quad(w, c - Vec2(d * 0.5f), c + Vec2(d * 0.5f), Vec2(0.f), Vec2(1.f), handle, circle, noExtra);
  }

  void renderTexture(const LaidOutWidget& w, const RenderTextureImage& rt, float dim) {
    Vec2 lo(0.f), hi = w.size;
    if (rt.round) square(lo, hi);
    const float ppu = w.pixelsPerUnit;
    Color c = rt.color;
    c.a *= w.alpha * dim;
    const Vec4 extra(0.f, kNoRadial, 1.f, rt.round ? 1.f : 0.f);
    const Camera* cam = rt.camera.get();
    // An absent, destroyed or switched-off camera adds no render target.
    if (!cam || !cam->isActiveAndEnabled()) {
      // No picture to show: a dark face, so the frame still reads as a map.
      Color dark{0.08f, 0.1f, 0.12f, c.a * 0.85f};
      const ShapeKind k = rt.round ? ShapeKind::Ellipse : ShapeKind::Rect;
      quad(w, lo, hi, Vec2(0.f), Vec2(1.f), dark,
           Vec4(static_cast<float>(k), (hi.x - lo.x) * ppu, (hi.y - lo.y) * ppu, 0.f), extra);
      return;
    }
    RenderTarget target;
    target.image = const_cast<RenderTextureImage*>(&rt);
    target.view = cam->view();
    // Bounds the requested texture to 16..4096 pixels a side, whatever the widget asks for.
    target.size = glm::clamp(rt.textureSize, Vec2(16.f), Vec2(4096.f));
    target.shownPixels = (hi - lo) * ppu;
    out_.renderTargets.push_back(target);
    // Read after the push, so the first target gets number 1 and 0 stays the atlas. Two images of
    // one camera get a target each.
    const int texture = static_cast<int>(out_.renderTargets.size());
    const Vec4 shape(static_cast<float>(ShapeKind::Texture), (hi.x - lo.x) * ppu, (hi.y - lo.y) * ppu, 0.f);
    // Rendered pictures have their first row at the bottom.
    quad(w, lo, hi, Vec2(0.f, 1.f), Vec2(1.f, 0.f), c, shape, extra, texture);
  }

  void text(const LaidOutWidget& w, const Text& t, float dim) {
    if (t.text.empty()) return;
    // Glyphs are made at a whole pixel size after canvas scaling: size 30 at 0.5 pixels per unit
    // gives 15. Anything that rounds to 0 is not drawn.
    const int px = static_cast<int>(std::lround(t.fontSize * w.pixelsPerUnit));
    if (px < 1) return;
    const FontFace face = t.bold ? FontFace::Bold : FontFace::Regular;
    const float rectW = w.size.x * w.pixelsPerUnit, rectH = w.size.y * w.pixelsPerUnit;
    // An infinite width turns wrapping off while line breaks in the text still split it.
    const auto lines = wrapText(fonts_, t, px, t.wrap ? rectW : std::numeric_limits<float>::infinity());
    const FontMetrics fm = fonts_.metrics(face, px);
    const float lineH = fm.lineHeight * t.lineSpacing;
    // The last line counts with its ascent and descent instead of a full line height. Three lines
    // of height 20 with ascent 15 and descent 5 make 2 * 20 + 20 = 60. wrapText returns at least
    // one line, so the subtraction cannot wrap round.
    const float blockH = lineH * static_cast<float>(lines.size() - 1) + fm.ascent + fm.descent;
    const int a = static_cast<int>(t.alignment);
    const int column = a % 3, row = a / 3;  // TextAnchor runs upper-left .. lower-right
    const float top = row == 0 ? 0.f : row == 1 ? (rectH - blockH) * 0.5f : rectH - blockH;
    // The rectangle's top left and its axes on screen; unturned text is put
    // on whole pixels, so glyphs map one to one onto the atlas.
    const glm::mat3& m = w.toScreen;
    Vec2 origin = Vec2(m * glm::vec3(0.f, w.size.y, 1.f));
    // The matrix columns are the canvas axes on screen. They are cut to length 1 because glyph
    // sizes are already in pixels, and the second is negated because lines run down while canvas y
    // runs up.
    const Vec2 axisX = glm::normalize(Vec2(m[0]));
    const Vec2 axisY = -glm::normalize(Vec2(m[1]));
    const bool upright = std::fabs(axisX.y) < 1e-4f && axisX.x > 0.f && axisY.y > 0.f;
    if (upright) origin = glm::round(origin);
    Color c = t.color;
    c.a *= w.alpha * dim;
    if (t.shadow && textShadows_) {
      Color s{0.f, 0.f, 0.f, c.a * 0.6f};
      // One pixel for every 18 of text size, and at least one: size 36 gives 2, size 12 gives 1.
      // The shadow is emitted first so the text covers it.
      const float off = std::max(1.f, std::round(static_cast<float>(px) / 18.f));
      glyphs(lines, face, px, origin + Vec2(off), axisX, axisY, upright, top, lineH, fm.ascent, rectW, column,
             s);
    }
    glyphs(lines, face, px, origin, axisX, axisY, upright, top, lineH, fm.ascent, rectW, column, c);
  }

  void glyphs(const std::vector<TextLine>& lines, FontFace face, int px, Vec2 origin, Vec2 axisX, Vec2 axisY,
              bool upright, float top, float lineH, float ascent, float rectW, int column, const Color& c) {
    const Vec4 shape(static_cast<float>(ShapeKind::Glyph), 0.f, 0.f, 0.f);
    const Vec4 extra(0.f, kNoRadial, 1.f, 0.f);
    float baseline = top + ascent;
    for (const TextLine& line : lines) {
      // A line wider than the rectangle gets a negative start when centred, so it spills equally
      // on both sides.
      const float left = column == 0 ? 0.f : column == 1 ? (rectW - line.width) * 0.5f : rectW - line.width;
      float pen = upright ? std::round(left) : left;
      const float y = upright ? std::round(baseline) : baseline;
      char32_t prev = 0;
      for (char32_t cp : line.text) {
        if (prev) pen += fonts_.kerning(face, px, prev, cp);
        const Glyph g = fonts_.glyph(face, px, cp);  // a copy: the atlas may be emptied later
        // Glyphs without an area, such as a space, only move the pen.
        if (g.size.x > 0.f) {
          Vec2 p0 = origin + axisX * (pen + g.offset.x) + axisY * (y + g.offset.y);
          // Only the drawn corner is rounded. The pen keeps its fraction, so rounding errors do
          // not add up along the line.
          if (upright) p0 = glm::round(p0);
          const Vec2 p[4] = {p0, p0 + axisX * g.size.x, p0 + axisX * g.size.x + axisY * g.size.y,
                             p0 + axisY * g.size.y};
          const Vec2 uv[4] = {g.uvMin, {g.uvMax.x, g.uvMin.y}, g.uvMax, {g.uvMin.x, g.uvMax.y}};
          emit(p, uv, c, shape, extra, 0);
        }
        pen += g.advance;
        prev = cp;
      }
      baseline += lineH;
    }
  }

  void focusRing(const LaidOutWidget& w) {
    const float ppu = w.pixelsPerUnit;
    const Vec2 lo(-kFocusGap), hi = w.size + Vec2(kFocusGap);
    // The gap is added to the radius so the ring stays parallel to the widget's corners: a corner
    // radius of 28 gives 37.
    const float radius = (w.image ? w.image->cornerRadius : 12.f) + kFocusGap;
    Color c = kFocusRing;
    c.a *= w.alpha;
    const Vec4 shape(static_cast<float>(ShapeKind::Frame), (hi.x - lo.x) * ppu, (hi.y - lo.y) * ppu,
                     radius * ppu);
    quad(w, lo, hi, Vec2(0.f), Vec2(1.f), c, shape, Vec4(kFocusWidth * ppu, kNoRadial, 1.f, 0.f));
  }

  void reportUnknownSprite(const std::string& name) {
    // Kept across frames, because the same widget comes through here on every build and would
    // otherwise repeat its warning.
    static std::set<std::string> reported;
    if (reported.insert(name).second)
      Debug::warning("unknown sprite \"" + name + "\": drawn as a plain rectangle");
  }

  DrawList& out_;
  Fonts& fonts_;
  const EventSystem* events_;
  Pictures* pictures_;
  bool textShadows_ = true;
};

// Adds kerning between neighbours just as the loop in wrapText does, so a remeasured piece agrees
// with widths summed there.
float measure(Fonts& fonts, FontFace face, int px, std::u32string_view s) {
  float w = 0.f;
  char32_t prev = 0;
  for (char32_t cp : s) {
    if (prev) w += fonts.kerning(face, px, prev, cp);
    w += fonts.glyph(face, px, cp).advance;
    prev = cp;
  }
  return w;
}

}  // namespace

// The vectors keep their capacity, so later frames can refill them without new allocations. The
// screen size and atlas generation are left for buildDrawList to set.
void DrawList::clear() {
  vertices.clear();
  indices.clear();
  batches.clear();
  renderTargets.clear();
  pictures.clear();
  quads = 0;
}

// Names must match exactly, including case. An unknown name yields a rectangle with known false,
// and both outputs are set on every path.
ShapeKind spriteShape(const std::string& name, int& direction, bool& known) {
  direction = 0;
  known = true;
  struct Entry {
    const char* name;
    ShapeKind kind;
    int direction;
  };
  static const Entry kSprites[] = {
      {"", ShapeKind::Rect, 0},
      {"rect", ShapeKind::Rect, 0},
      {"rounded", ShapeKind::Rounded, 0},
      {"circle", ShapeKind::Ellipse, 0},
      {"ring", ShapeKind::Ring, 0},
      {"frame", ShapeKind::Frame, 0},
      {"arrow", ShapeKind::Arrow, 0},
      {"arrow_right", ShapeKind::Arrow, 0},
      {"arrow_up", ShapeKind::Arrow, 1},
      {"arrow_left", ShapeKind::Arrow, 2},
      {"arrow_down", ShapeKind::Arrow, 3},
      {"star", ShapeKind::Star, 0},
      {"check", ShapeKind::Check, 0},
      {"wheel", ShapeKind::Wheel, 0},
  };
  for (const Entry& e : kSprites)
    if (name == e.name) {
      direction = e.direction;
      return e.kind;
    }
  known = false;
  return ShapeKind::Rect;
}

// Splits at line breaks first, then wraps each paragraph by itself. Kerning does not carry over
// from one paragraph to the next.
std::vector<TextLine> wrapText(Fonts& fonts, const Text& text, int px, float maxWidth) {
  const FontFace face = text.bold ? FontFace::Bold : FontFace::Regular;
  const std::u32string all = decodeUtf8(text.text);
  std::vector<TextLine> lines;
  auto push = [&](std::u32string_view line, float width) {
    // Spaces at a break belong to neither line.
    while (!line.empty() && line.back() == U' ') {
      // The space's advance is taken back out so that centred and right-aligned lines are placed
      // by their visible text.
      width -= fonts.glyph(face, px, U' ').advance;
      line.remove_suffix(1);
    }
    lines.push_back({std::u32string(line), std::max(width, 0.f)});
  };
  std::size_t start = 0;
  // Reaching all.size() is allowed on purpose: empty text gives one empty line, and "a" followed
  // by a line break gives two lines.
  while (start <= all.size()) {
    std::size_t end = all.find(U'\n', start);
    if (end == std::u32string::npos) end = all.size();
    const std::u32string_view para(all.data() + start, end - start);
    // Greedy, in one pass: break at the last space that fits; a word wider
    // than the line is cut where it overflows.
    std::size_t lineStart = 0, lastSpace = std::u32string_view::npos;
    float width = 0.f, widthAtSpace = 0.f;
    char32_t prev = 0;
    for (std::size_t i = 0; i < para.size(); ++i) {
      const char32_t cp = para[i];
      float adv = (prev ? fonts.kerning(face, px, prev, cp) : 0.f) + fonts.glyph(face, px, cp).advance;
      // Spaces may hang over the edge without causing a break. Asking for i > lineStart puts at
      // least one character on a line, so the loop moves on even when nothing fits.
      if (cp != U' ' && width + adv > maxWidth && i > lineStart) {
        if (lastSpace != std::u32string_view::npos) {
          // With 10 pixels per character and a limit of 50, "aaa bbb" overflows at the second b:
          // "aaa" goes out with width 30 and the next line starts with one b already counted.
          push(para.substr(lineStart, lastSpace - lineStart), widthAtSpace);
          lineStart = lastSpace + 1;
          while (lineStart < i && para[lineStart] == U' ') ++lineStart;
          // Measured afresh instead of subtracted, because kerning against the dropped space must
          // not count on the new line.
          width = measure(fonts, face, px, para.substr(lineStart, i - lineStart));
          prev = lineStart < i ? para[i - 1] : 0;
        } else {
          push(para.substr(lineStart, i - lineStart), width);
          lineStart = i;
          width = 0.f;
          prev = 0;
        }
        lastSpace = std::u32string_view::npos;
        // The break may have changed the preceding character, so the advance worked out above no
        // longer holds.
        adv = (prev ? fonts.kerning(face, px, prev, cp) : 0.f) + fonts.glyph(face, px, cp).advance;
      }
      if (cp == U' ') {
        lastSpace = i;
        // Taken before the space itself is added, so it is the width of the text up to the break.
        widthAtSpace = width;
      }
      width += adv;
      prev = cp;
    }
    push(para.substr(lineStart), width);
    start = end + 1;
  }
  return lines;
}

void buildDrawList(UiLayout& layout, const EventSystem* events, Fonts& fonts, DrawList& out,
                   Pictures* pictures) {
  const auto widgets = layout.layout();
  for (int attempt = 0; attempt < 2; ++attempt) {
    out.clear();
    out.screenSize = layout.screenSize();
    // Compared after the widgets are built: a changed count means some stored uv coordinates point
    // at glyphs no longer there.
    const std::uint64_t resets = fonts.resets();
    Builder b(out, fonts, events, pictures);
    for (const LaidOutWidget& w : widgets) b.widget(w);
    // The atlas was emptied part-way: the glyphs placed before that point are gone.
    if (fonts.resets() == resets) break;
  }
  // Read after all glyph lookups, since those can change the atlas.
  out.atlasGeneration = fonts.generation();
}

}  // namespace engine::ui
