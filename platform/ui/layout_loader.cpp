/*
 * Turns a JSON layout into game objects in two stages. The text is parsed and read into a tree of
 * plain specs, where types, ranges and key names are checked, and only a tree that passes is built
 * into the world, so a rejected layout creates no objects. Reading stops at the first failure and
 * notes it as a JSON pointer; a second walk over the raw text turns that pointer into a line and
 * column for the error message. Building goes from parent to children and attaches the components
 * that the widget's kind and keys call for.
 */
#include "platform/ui/layout_loader.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/files/atomic_file.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"

namespace engine::ui {
namespace {

using nlohmann::json;

struct Bad {
  std::string pointer;  // JSON pointer of the offending value
  std::string message;
};

struct Group {
  float alpha = 1.f;
  bool interactable = true;
  bool blocksRaycasts = true;
};

struct CanvasSpec {
  int sortOrder = 0;
  Vec2 referenceResolution{1920.f, 1080.f};
};

// One widget as read, before any object exists. Optional fields keep "not given" apart from a
// value where build needs the difference: a missing sprite becomes "rounded" on a button but empty
// on an image. The other fields simply start at their default.
struct WidgetSpec {
  std::string name;
  std::string kind = "panel";
  bool active = true;
  Vec2 anchorMin{0.5f}, anchorMax{0.5f}, pivot{0.5f}, position{0.f}, scale{1.f};
  std::optional<Vec2> size;
  float rotation = 0.f;  // degrees
  std::optional<Color> color;
  std::optional<std::string> sprite;
  std::string picture;
  std::optional<float> cornerRadius, lineWidth;
  bool preserveAspect = false;
  std::optional<bool> raycastTarget;
  bool filled = false;
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1.f;
  bool fillClockwise = true;
  std::optional<std::string> text;
  std::optional<int> fontSize;
  std::optional<Color> textColor;
  std::optional<TextAnchor> align;
  bool wrap = true, bold = false, shadow = false;
  std::string handler;
  bool interactable = true;
  float minValue = 0.f, maxValue = 1.f, value = 0.f;
  bool wholeNumbers = false;
  std::optional<Group> group;
  std::optional<CanvasSpec> canvas;
  // Held by value, so the root spec owns the whole tree.
  std::vector<WidgetSpec> children;
};

// Makes a key usable as one token of a JSON pointer, so that a slash inside it is not taken for a
// new level: "a/b~c" becomes "a~1b~0c". Locator::find reverses this.
std::string escapePointer(const std::string& key) {
  std::string out;
  for (char c : key) out += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
  return out;
}

// Checks JSON values and copies them into specs. The methods take the value, its pointer `at` and
// a place for the result; they return true, or record the problem through fail and return false,
// so calls can be chained with && and the caller only has to pass the false upwards.
class Reader {
 public:
  // Set whenever a method has returned false; buildLayout relies on that when it reads the error.
  std::optional<Bad> bad;

  // Keeps the first problem only, and returns false so that callers can write `return fail(...)`.
  bool fail(const std::string& at, std::string message) {
    if (!bad) bad = Bad{at, std::move(message)};
    return false;
  }

  bool number(const json& v, const std::string& at, float& out, float lo = -1e9f, float hi = 1e9f) {
    if (!v.is_number()) return fail(at, "expected a number");
    const double d = v.get<double>();
    // The range is checked on the double, before narrowing, so a value too large for a float never
    // reaches the cast.
    if (!std::isfinite(d) || d < lo || d > hi)
      return fail(at, "out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
    out = static_cast<float>(d);
    return true;
  }
  bool integer(const json& v, const std::string& at, int& out, int lo, int hi) {
    // A number written with a fraction is refused even when it is whole: 3 passes, 3.0 does not.
    if (!v.is_number_integer()) return fail(at, "expected a whole number");
    const auto i = v.get<long long>();
    if (i < lo || i > hi)
      return fail(at, "out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
    out = static_cast<int>(i);
    return true;
  }
  bool boolean(const json& v, const std::string& at, bool& out) {
    if (!v.is_boolean()) return fail(at, "expected true or false");
    out = v.get<bool>();
    return true;
  }
  bool string(const json& v, const std::string& at, std::string& out) {
    if (!v.is_string()) return fail(at, "expected a string");
    out = v.get<std::string>();
    return true;
  }
  bool vec2(const json& v, const std::string& at, Vec2& out, float lo = -1e6f, float hi = 1e6f) {
    if (!v.is_array() || v.size() != 2) return fail(at, "expected [x, y]");
    return number(v[0], at + "/0", out.x, lo, hi) && number(v[1], at + "/1", out.y, lo, hi);
  }
  // Accepts an array of three or four channels in 0..1, or a hex string with three, six or eight
  // digits. Alpha is 1 when it is not given.
  bool color(const json& v, const std::string& at, Color& out) {
    if (v.is_array()) {
      if (v.size() != 3 && v.size() != 4) return fail(at, "expected [r, g, b] or [r, g, b, a] in 0..1");
      float c[4] = {1.f, 1.f, 1.f, 1.f};
      for (std::size_t i = 0; i < v.size(); ++i)
        if (!number(v[i], at + "/" + std::to_string(i), c[i], 0.f, 1.f)) return false;
      out = {c[0], c[1], c[2], c[3]};
      return true;
    }
    if (!v.is_string()) return fail(at, "expected a colour (\"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a])");
    const std::string s = v.get<std::string>();
    auto hex = [](char ch) -> int {
      if (ch >= '0' && ch <= '9') return ch - '0';
      if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
      if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
      return -1;
    };
    // For an empty string this wraps around to a huge number, which does no harm because the next
    // test checks for the empty string first.
    const std::size_t n = s.size() - 1;
    if (s.empty() || s[0] != '#' || (n != 3 && n != 6 && n != 8))
      return fail(at, "not a colour: \"" + s + "\"");
    float c[4] = {1.f, 1.f, 1.f, 1.f};
    // Three digits are shorthand in which each digit counts twice: "#f80" reads as ff, 88, 00,
    // that is 255, 136 and 0, or about 1, 0.53 and 0. With six or eight digits channel i takes
    // characters 1 + 2i and 2 + 2i, so there are n / 2 channels.
    for (std::size_t i = 0; i < (n == 3 ? 3u : n / 2); ++i) {
      const int hi = hex(s[1 + (n == 3 ? i : 2 * i)]);
      const int lo = n == 3 ? hi : hex(s[2 + 2 * i]);
      if (hi < 0 || lo < 0) return fail(at, "not a colour: \"" + s + "\"");
      c[i] = static_cast<float>(hi * 16 + lo) / 255.f;
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
  }

  // Sets both anchors and the pivot from one name. Y grows upwards: "top-right" puts all three at
  // (1, 1), while "stretch-top" spans x from 0 to 1 at y = 1 with its pivot at (0.5, 1).
  bool anchorPreset(const std::string& name, const std::string& at, WidgetSpec& w) {
    struct Preset {
      const char* name;
      Vec2 min, max, pivot;
    };
    static const Preset kPresets[] = {
        {"center", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}}, {"stretch", {0, 0}, {1, 1}, {.5f, .5f}},
        {"top", {.5f, 1}, {.5f, 1}, {.5f, 1}},          {"bottom", {.5f, 0}, {.5f, 0}, {.5f, 0}},
        {"left", {0, .5f}, {0, .5f}, {0, .5f}},         {"right", {1, .5f}, {1, .5f}, {1, .5f}},
        {"top-left", {0, 1}, {0, 1}, {0, 1}},           {"top-right", {1, 1}, {1, 1}, {1, 1}},
        {"bottom-left", {0, 0}, {0, 0}, {0, 0}},        {"bottom-right", {1, 0}, {1, 0}, {1, 0}},
        {"stretch-top", {0, 1}, {1, 1}, {.5f, 1}},      {"stretch-bottom", {0, 0}, {1, 0}, {.5f, 0}},
        {"stretch-left", {0, 0}, {0, 1}, {0, .5f}},     {"stretch-right", {1, 0}, {1, 1}, {1, .5f}},
    };
    for (const Preset& p : kPresets)
      if (name == p.name) {
        w.anchorMin = p.min;
        w.anchorMax = p.max;
        w.pivot = p.pivot;
        return true;
      }
    return fail(at, "unknown anchor preset \"" + name + "\"");
  }

  bool alignment(const std::string& name, const std::string& at, TextAnchor& out) {
    static const std::pair<const char*, TextAnchor> kNames[] = {
        {"upper-left", TextAnchor::UpperLeft},       {"upper-center", TextAnchor::UpperCenter},
        {"upper-right", TextAnchor::UpperRight},     {"middle-left", TextAnchor::MiddleLeft},
        {"middle-center", TextAnchor::MiddleCenter}, {"middle-right", TextAnchor::MiddleRight},
        {"lower-left", TextAnchor::LowerLeft},       {"lower-center", TextAnchor::LowerCenter},
        {"lower-right", TextAnchor::LowerRight}};
    for (const auto& [n, a] : kNames)
      if (name == n) {
        out = a;
        return true;
      }
    return fail(at, "unknown alignment \"" + name + "\" (upper-left ... middle-center ... lower-right)");
  }

  // Reads the fill object of an image; keys that are left out keep the defaults of the spec.
  bool fill(const json& v, const std::string& at, WidgetSpec& w) {
    if (!v.is_object()) return fail(at, "expected { \"method\", \"amount\", \"clockwise\" }");
    // The presence of the object is what turns filling on, so an empty one means a horizontal fill
    // with amount 1, which still shows the whole image.
    w.filled = true;
    for (const auto& [key, value] : v.items()) {
      const std::string p = at + "/" + escapePointer(key);
      if (key == "method") {
        std::string m;
        if (!string(value, p, m)) return false;
        if (m == "horizontal")
          w.fillMethod = FillMethod::Horizontal;
        else if (m == "vertical")
          w.fillMethod = FillMethod::Vertical;
        else if (m == "radial")
          w.fillMethod = FillMethod::Radial360;
        else
          return fail(p, "unknown fill method \"" + m + "\" (horizontal, vertical, radial)");
      } else if (key == "amount") {
        if (!number(value, p, w.fillAmount, 0.f, 1.f)) return false;
      } else if (key == "clockwise") {
        if (!boolean(value, p, w.fillClockwise)) return false;
      } else {
        return fail(p, "unknown key \"" + key + "\"");
      }
    }
    return true;
  }

  // Absent keys keep the defaults in Group. An empty object is valid and still leads to a
  // CanvasGroup on the widget.
  bool group(const json& v, const std::string& at, Group& g) {
    if (!v.is_object()) return fail(at, "expected { \"alpha\", \"interactable\", \"blocksRaycasts\" }");
    for (const auto& [key, value] : v.items()) {
      const std::string p = at + "/" + escapePointer(key);
      if (key == "alpha") {
        if (!number(value, p, g.alpha, 0.f, 1.f)) return false;
      } else if (key == "interactable") {
        if (!boolean(value, p, g.interactable)) return false;
      } else if (key == "blocksRaycasts") {
        if (!boolean(value, p, g.blocksRaycasts)) return false;
      } else {
        return fail(p, "unknown key \"" + key + "\"");
      }
    }
    return true;
  }

  bool canvas(const json& v, const std::string& at, CanvasSpec& c) {
    if (!v.is_object()) return fail(at, "expected { \"sortOrder\", \"referenceResolution\" }");
    for (const auto& [key, value] : v.items()) {
      const std::string p = at + "/" + escapePointer(key);
      if (key == "sortOrder") {
        if (!integer(value, p, c.sortOrder, -32768, 32767)) return false;
      } else if (key == "referenceResolution") {
        // The lower bound of 1 keeps both sides of the reference resolution above zero.
        if (!vec2(value, p, c.referenceResolution, 1.f, 16384.f)) return false;
      } else {
        return fail(p, "unknown key \"" + key + "\"");
      }
    }
    return true;
  }

  // Reads one widget and, through "children", everything below it. Each key must be known, so a
  // misspelt one is an error rather than silently ignored. Rules that involve several keys are
  // checked after the loop, when all values are in place.
  bool widget(const json& v, const std::string& at, WidgetSpec& w, bool isRoot) {
    if (!v.is_object()) return fail(at, "expected a widget (a JSON object)");
    // The kind first: it sets defaults the other keys refine.
    if (const auto k = v.find("kind"); k != v.end()) {
      if (!string(*k, at + "/kind", w.kind)) return false;
      static const char* kKinds[] = {"panel", "image", "text", "button", "slider", "renderTexture"};
      bool known = false;
      for (const char* kind : kKinds) known = known || w.kind == kind;
      if (!known)
        return fail(at + "/kind", "unknown widget kind \"" + w.kind +
                                      "\" (panel, image, text, button, slider, renderTexture)");
    }
    // The kind doubles as the default name; a "name" key replaces it in the loop below.
    w.name = w.kind;
    // nlohmann::json keeps object keys sorted, not in file order. So "anchor" is handled before
    // "anchorMax", "anchorMin" and "pivot", and those explicit keys override parts of a preset
    // wherever they stand in the file. For the same reason the first problem reported need not be
    // the first in the text.
    for (const auto& [key, value] : v.items()) {
      const std::string p = at + "/" + escapePointer(key);
      bool ok = true;
      float f = 0.f;
      // Already read above; the empty branch keeps it from ending up as an unknown key.
      if (key == "kind") {
      } else if (key == "name") {
        ok = string(value, p, w.name);
      } else if (key == "active") {
        ok = boolean(value, p, w.active);
      } else if (key == "anchor") {
        std::string preset;
        ok = string(value, p, preset) && anchorPreset(preset, p, w);
      } else if (key == "anchorMin") {
        ok = vec2(value, p, w.anchorMin, 0.f, 1.f);
      } else if (key == "anchorMax") {
        ok = vec2(value, p, w.anchorMax, 0.f, 1.f);
      } else if (key == "pivot") {
        ok = vec2(value, p, w.pivot, -4.f, 4.f);
      } else if (key == "size") {
        Vec2 s;
        // Negative values are allowed because the size acts as a margin along an axis whose
        // anchors are apart.
        ok = vec2(value, p, s, -1e5f, 1e5f);
        w.size = s;
      } else if (key == "position") {
        ok = vec2(value, p, w.position);
      } else if (key == "scale") {
        // A single number scales both axes: 2 gives (2, 2).
        if (value.is_number()) {
          ok = number(value, p, f, -100.f, 100.f);
          w.scale = Vec2(f);
        } else {
          ok = vec2(value, p, w.scale, -100.f, 100.f);
        }
      } else if (key == "rotation") {
        ok = number(value, p, w.rotation, -3600.f, 3600.f);
      } else if (key == "color") {
        Color c;
        ok = color(value, p, c);
        w.color = c;
      } else if (key == "sprite") {
        std::string s;
        ok = string(value, p, s);
        w.sprite = s;
      } else if (key == "picture") {
        ok = string(value, p, w.picture);
      } else if (key == "cornerRadius") {
        ok = number(value, p, f, 0.f, 1e4f);
        w.cornerRadius = f;
      } else if (key == "lineWidth") {
        ok = number(value, p, f, 0.f, 1e4f);
        w.lineWidth = f;
      } else if (key == "preserveAspect") {
        ok = boolean(value, p, w.preserveAspect);
      } else if (key == "raycastTarget") {
        bool b = true;
        ok = boolean(value, p, b);
        w.raycastTarget = b;
      } else if (key == "fill") {
        ok = fill(value, p, w);
      } else if (key == "text") {
        std::string s;
        ok = string(value, p, s);
        w.text = s;
      } else if (key == "fontSize") {
        int size = 0;
        ok = integer(value, p, size, 1, 1000);
        w.fontSize = size;
      } else if (key == "textColor") {
        Color c;
        ok = color(value, p, c);
        w.textColor = c;
      } else if (key == "align") {
        std::string name;
        TextAnchor a{};
        ok = string(value, p, name) && alignment(name, p, a);
        w.align = a;
      } else if (key == "wrap") {
        ok = boolean(value, p, w.wrap);
      } else if (key == "bold") {
        ok = boolean(value, p, w.bold);
      } else if (key == "shadow") {
        ok = boolean(value, p, w.shadow);
      } else if (key == "handler") {
        ok = string(value, p, w.handler);
      } else if (key == "interactable") {
        ok = boolean(value, p, w.interactable);
      } else if (key == "min") {
        ok = number(value, p, w.minValue);
      } else if (key == "max") {
        ok = number(value, p, w.maxValue);
      } else if (key == "value") {
        ok = number(value, p, w.value);
      } else if (key == "wholeNumbers") {
        ok = boolean(value, p, w.wholeNumbers);
      } else if (key == "group") {
        Group g;
        ok = group(value, p, g);
        w.group = g;
      } else if (key == "canvas") {
        // Children are read with isRoot false, so a canvas cannot be nested at any depth.
        if (!isRoot) return fail(p, "only the root of a layout can be a canvas");
        CanvasSpec c;
        ok = canvas(value, p, c);
        w.canvas = c;
      } else if (key == "children") {
        if (!value.is_array()) return fail(p, "expected an array of widgets");
        // Sized once before reading, so each child is filled in place and the references passed
        // down stay valid.
        w.children.resize(value.size());
        for (std::size_t i = 0; i < value.size() && ok; ++i)
          ok = widget(value[i], p + "/" + std::to_string(i), w.children[i], false);
      } else {
        return fail(p, "unknown key \"" + key + "\"");
      }
      if (!ok) return false;
    }
    const bool slider = w.kind == "slider";
    // An empty handler counts as not given and is accepted on any kind.
    if (!w.handler.empty() && w.kind != "button") return fail(at + "/handler", "only buttons have a handler");
    // The defaults take part in this: a slider with "min": 2 and no "max" fails, because max is
    // still 1.
    if (slider && w.maxValue <= w.minValue)
      return fail(at + "/max", "the slider's max must be above its min");
    // Unlike the handler, an empty text counts as given, so it is refused on the other kinds too.
    if (w.text && w.kind != "text" && w.kind != "button")
      return fail(at + "/text", "only texts and buttons have a text");
    return true;
  }
};

// Where the value at a JSON pointer starts in the text, for line and column
// numbers: nlohmann keeps no positions, so the text is walked once more.
class Locator {
 public:
  // Keeps only a view, so the text must outlive the locator.
  explicit Locator(std::string_view text) : s_(text) {}

  // Returns the byte offset of the value that the pointer names. The text has already been parsed
  // successfully when this runs, so the walk can assume valid JSON. An empty pointer has no tokens
  // and gives the first character after leading whitespace.
  std::size_t find(const std::string& pointer) {
    std::vector<std::string> tokens;
    // Splits at the slashes after the leading one: "/children/0/size" gives "children", "0" and
    // "size".
    for (std::size_t i = 1; i <= pointer.size() && !pointer.empty();) {
      const std::size_t next = pointer.find('/', i);
      std::string t(pointer.substr(i, next == std::string::npos ? std::string::npos : next - i));
      std::string u;
      for (std::size_t k = 0; k < t.size(); ++k) {
        // Undoes escapePointer: ~1 is a slash, ~0 a tilde. Unescaping after the split keeps an
        // escaped slash inside its token.
        if (t[k] == '~' && k + 1 < t.size()) {
          u += t[k + 1] == '1' ? '/' : '~';
          ++k;
        } else {
          u += t[k];
        }
      }
      tokens.push_back(u);
      if (next == std::string::npos) break;
      i = next + 1;
    }
    pos_ = 0;
    space();
    for (const std::string& t : tokens) {
      // If a token is not there, the position stays where the search ended. A slider that fails
      // for its default max has no "max" member, so the error points at the closing brace of that
      // slider.
      if (!descend(t)) break;
    }
    return pos_;
  }

 private:
  void space() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
      ++pos_;
  }
  // Expects to stand on the opening quote and leaves the position just past the closing one.
  std::string readString() {
    std::string out;
    ++pos_;  // opening quote
    while (pos_ < s_.size() && s_[pos_] != '"') {
      // Stepping over the backslash takes the next character as content, so an escaped quote does
      // not end the string.
      if (s_[pos_] == '\\' && pos_ + 1 < s_.size()) ++pos_;
      out += s_[pos_++];
    }
    ++pos_;
    return out;
  }
  // Moves past one complete value without interpreting it, so that descend can reach the next
  // member or element.
  void skipValue() {
    space();
    if (pos_ >= s_.size()) return;
    const char c = s_[pos_];
    if (c == '"') {
      readString();
    } else if (c == '{' || c == '[') {
      int depth = 0;
      while (pos_ < s_.size()) {
        const char d = s_[pos_];
        // Strings are read whole so that brackets and commas inside them are not counted.
        if (d == '"') {
          readString();
          continue;
        }
        if (d == '{' || d == '[') ++depth;
        if (d == '}' || d == ']') --depth;
        ++pos_;
        // Depth is back at zero just after the bracket that closes the value: {"a":[1,2]} goes 1,
        // 2, 1, 0.
        if (depth == 0) break;
      }
    } else {
      while (pos_ < s_.size() && s_[pos_] != ',' && s_[pos_] != '}' && s_[pos_] != ']') ++pos_;
    }
  }
  // Moves to the start of the member or element `token` of the value here.
  bool descend(const std::string& token) {
    space();
    if (pos_ >= s_.size()) return false;
    if (s_[pos_] == '{') {
      ++pos_;
      while (pos_ < s_.size()) {
        space();
        if (pos_ >= s_.size() || s_[pos_] != '"') return false;
        const std::size_t keyAt = pos_;
        const std::string key = readString();
        space();
        ++pos_;  // colon
        space();
        // The position is now on the first character of the member's value, where the next token
        // continues or the search ends.
        if (key == token) return true;
        (void)keyAt;
        skipValue();
        space();
        if (pos_ < s_.size() && s_[pos_] == ',') ++pos_;
      }
      return false;
    }
    if (s_[pos_] == '[') {
      ++pos_;
      // The reader made this index from an element it had visited, so the array is long enough and
      // the loop can skip exactly that many elements.
      const long index = std::strtol(token.c_str(), nullptr, 10);
      for (long i = 0; i < index; ++i) {
        skipValue();
        space();
        if (pos_ < s_.size() && s_[pos_] == ',') ++pos_;
      }
      space();
      return true;
    }
    return false;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

// Both numbers start at 1, and columns count bytes rather than characters. In a text that starts
// with a brace, a newline and two spaces, offset 4 is 2:3. An offset past the end gives the end of
// the text.
std::string lineAndColumn(std::string_view text, std::size_t offset) {
  int line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

// Creates the object for one checked spec, then its children, and returns it. It has no error
// path; whatever could be wrong with the spec must be caught by Reader::widget.
GameObject* build(World& world, const WidgetSpec& w, Transform* parent) {
  GameObject* g = world.createObject(w.name);
  if (parent) g->transform().setParent(parent, false);
  // A canvas root gets no RectTransform here, and its anchor, size, position, scale and rotation
  // keys are not applied.
  if (w.canvas) {
    auto* c = g->addComponent<Canvas>();
    c->sortOrder = w.canvas->sortOrder;
    c->referenceResolution = w.canvas->referenceResolution;
  } else {
    auto* r = g->addComponent<RectTransform>();
    r->anchorMin = w.anchorMin;
    r->anchorMax = w.anchorMax;
    r->pivot = w.pivot;
    // Along an axis where the anchors are apart the size is a margin: none by default.
    const Vec2 apart = glm::step(Vec2(1e-6f), glm::abs(w.anchorMax - w.anchorMin));
    // step gives 1 on an axis where the anchors differ and 0 where they meet, and mix turns that
    // into 0 or 100. For "stretch-top" the anchors differ in x only, so the default size is (0,
    // 100).
    r->sizeDelta = w.size.value_or(glm::mix(Vec2(100.f), Vec2(0.f), apart));
    g->transform().setLocalPosition(Vec3(w.position, 0.f));
    g->transform().setLocalScale(Vec3(w.scale, 1.f));
    if (w.rotation != 0.f) g->transform().setLocalRotation(eulerDegrees(0.f, 0.f, w.rotation));
  }
  if (w.group) {
    auto* cg = g->addComponent<CanvasGroup>();
    cg->alpha = w.group->alpha;
    cg->interactable = w.group->interactable;
    cg->blocksRaycasts = w.group->blocksRaycasts;
  }
  const bool imageKind = w.kind == "image" || w.kind == "button";
  // A panel draws only if it has a colour, sprite or picture; otherwise it is a plain container,
  // and keys such as "fill" or "cornerRadius" alone do not give it an image.
  if (imageKind || (w.kind == "panel" && (w.color || w.sprite || !w.picture.empty()))) {
    auto* im = g->addComponent<Image>();
    im->color = w.color.value_or(Color::white());
    im->sprite = w.sprite.value_or(w.kind == "button" ? "rounded" : "");
    im->picture = w.picture;
    // Left alone when not given, so the defaults of Image apply.
    if (w.cornerRadius) im->cornerRadius = *w.cornerRadius;
    if (w.lineWidth) im->lineWidth = *w.lineWidth;
    im->preserveAspect = w.preserveAspect;
    im->raycastTarget = w.raycastTarget.value_or(true);
    im->filled = w.filled;
    im->fillMethod = w.fillMethod;
    im->fillAmount = w.fillAmount;
    im->fillClockwise = w.fillClockwise;
  }
  // Shared by text widgets and button labels, which differ in the object that carries the text and
  // in the fallbacks.
  auto makeText = [&](GameObject& on, Color fallbackColor, TextAnchor fallbackAlign) {
    auto* t = on.addComponent<Text>();
    t->text = w.text.value_or("");
    t->fontSize = w.fontSize.value_or(36);
    // On a text widget "color" stands in for a missing "textColor". On a button "color" belongs to
    // the background image, so the label uses "textColor" or the dark fallback.
    t->color = w.textColor.value_or(w.kind == "text" ? w.color.value_or(fallbackColor) : fallbackColor);
    t->alignment = w.align.value_or(fallbackAlign);
    t->wrap = w.wrap;
    t->bold = w.bold;
    t->shadow = w.shadow;
    // A button's "raycastTarget" goes to its image. The label keeps the default of Text, false,
    // and lets clicks through to the button.
    if (w.kind == "text" && w.raycastTarget) t->raycastTarget = *w.raycastTarget;
  };
  if (w.kind == "text") makeText(*g, Color::white(), TextAnchor::UpperLeft);
  if (w.kind == "button") {
    auto* b = g->addComponent<Button>();
    b->handler = w.handler;
    b->interactable = w.interactable;
    if (w.text) {
      // The label is an extra child named "Text", attached before the button's own children are
      // built. Without a "text" key there is none.
      GameObject* label = world.createObject("Text");
      label->transform().setParent(&g->transform(), false);
      label->addComponent<RectTransform>()->stretch();
      makeText(*label, Color{0.11f, 0.11f, 0.11f, 1.f}, TextAnchor::MiddleCenter);
    }
  }
  if (w.kind == "slider") {
    auto* s = g->addComponent<Slider>();
    s->minValue = w.minValue;
    s->maxValue = w.maxValue;
    s->wholeNumbers = w.wholeNumbers;
    s->interactable = w.interactable;
    s->value = w.value;
    // The range and wholeNumbers have to be set before this call, since the value is fitted to
    // them.
    s->setValue(w.value);  // clamped to the range
    if (w.color) s->fillColor = *w.color;
  }
  if (w.kind == "renderTexture") {
    auto* rt = g->addComponent<RenderTextureImage>();
    if (w.color) rt->color = *w.color;
    // For this kind the sprite is only a shape switch: "circle" clips the picture round and other
    // names have no effect. The layout has no key for the camera, so that reference is not filled
    // in here.
    rt->round = w.sprite && *w.sprite == "circle";
    rt->raycastTarget = w.raycastTarget.value_or(true);
  }
  for (const WidgetSpec& c : w.children) build(world, c, &g->transform());
  // Done last, when the object has its components and its whole subtree.
  if (!w.active) g->setActive(false);
  return g;
}

}  // namespace

// Returns the root of the new objects, or null with a message in `error` if the caller passed one.
// Messages begin with sourceName:line:column, so sourceName should be something the reader of the
// message can find.
GameObject* buildLayout(World& world, std::string_view text, const std::string& sourceName,
                        std::string* error, Transform* parent) {
  auto report = [&](const std::string& message) -> GameObject* {
    if (error) *error = message;
    return nullptr;
  };
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    // e.byte counts from 1 and points just past where reading stopped.
    const std::size_t at = e.byte > 0 ? e.byte - 1 : 0;
    std::string what = e.what();
    // Cuts the library's bracketed exception id off the front of the message, keeping it from
    // "parse error" on.
    if (const auto colon = what.find("parse error"); colon != std::string::npos) what = what.substr(colon);
    return report(sourceName + ":" + lineAndColumn(text, at) + ": not valid JSON: " + what);
  }
  Reader reader;
  WidgetSpec root;
  if (!reader.widget(doc, "", root, true)) {
    const Bad& b = *reader.bad;
    // The positions are worked out only on failure, so a valid layout does not pay for the second
    // walk.
    const std::size_t at = Locator(text).find(b.pointer);
    return report(sourceName + ":" + lineAndColumn(text, at) + " (" + (b.pointer.empty() ? "/" : b.pointer) +
                  "): " + b.message);
  }
  return build(world, root, parent);
}

// Reads the file and hands its text to buildLayout, with the path as the source name in messages.
// A file that cannot be read gives null and the reason, without a line and column.
GameObject* loadLayout(World& world, const std::string& path, std::string* error, Transform* parent) {
  std::string why;
  const auto text = readWholeFile(path, &why);
  if (!text) {
    if (error) *error = path + ": cannot read the layout" + (why.empty() ? "" : ": " + why);
    return nullptr;
  }
  return buildLayout(world, *text, path, error, parent);
}

}  // namespace engine::ui
