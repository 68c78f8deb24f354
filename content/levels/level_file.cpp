/*
 * Turns the XML text of a levels file into a LevelFile, or into one error string that starts with
 * the file name and, once the text could be read, the line. Control runs from loadLevelFile to
 * parseLevelFile, which walks the elements through readLevel, readObjective and readBay. These
 * share one Reader, which fetches attributes, checks them and maps nodes back to lines. The first
 * fault throws a FileError that parseLevelFile catches, so a half-read file never reaches the
 * caller.
 */
#include "content/levels/level_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <pugixml.hpp>
#include <stdexcept>

#include "platform/files/atomic_file.h"

namespace content {

namespace {

// Carries the line beside the message, so that parseLevelFile can put the file name and line in
// front of it.
struct FileError : std::runtime_error {
  FileError(int line, const std::string& what) : std::runtime_error(what), line(line) {}
  int line;
};

// Checked access to attributes. It keeps only the offsets where lines start, not the text, and
// each fault it finds leaves through fail.
class Reader {
 public:
  explicit Reader(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') lineStarts_.push_back(static_cast<std::ptrdiff_t>(i + 1));
  }
  int lineOf(std::ptrdiff_t offset) const {
    return static_cast<int>(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset) -
                            lineStarts_.begin());
  }
  int lineOf(const pugi::xml_node& n) const { return lineOf(n.offset_debug()); }

  [[noreturn]] void fail(const pugi::xml_node& n, const std::string& what) const {
    throw FileError(lineOf(n), what);
  }

  // Without this check a misspelt optional attribute would go unnoticed and its default would be
  // used. A new attribute must therefore be added to the list of its element as well as read.
  void onlyAttributes(const pugi::xml_node& n, std::initializer_list<const char*> allowed) const {
    for (const auto& a : n.attributes()) {
      bool ok = false;
      for (const char* name : allowed) ok = ok || std::string_view(a.name()) == name;
      if (!ok) fail(n, std::string("<") + n.name() + "> has an unknown attribute \"" + a.name() + "\"");
    }
  }
  // Returns null only for an absent attribute that is not required; one that is present but empty
  // gives an empty string. The pointer belongs to the document and is valid only while that lives.
  const char* text(const pugi::xml_node& n, const char* name, bool required = true) const {
    const auto a = n.attribute(name);
    if (!a) {
      if (required) fail(n, std::string("<") + n.name() + "> needs the attribute \"" + name + "\"");
      return nullptr;
    }
    return a.value();
  }
  // Having a fallback is what makes the attribute optional, so a null text below means the
  // fallback is set. The fallback itself is not checked against the range.
  float number(const pugi::xml_node& n, const char* name, float lo, float hi,
               std::optional<float> fallback = {}) const {
    const char* t = text(n, name, !fallback);
    if (!t) return *fallback;
    float v = 0.f;
    const char* end = t + std::char_traits<char>::length(t);
    const auto r = std::from_chars(t, end, v);
    // The whole value must be used up, so "12m" fails. from_chars also accepts "nan" and "inf",
    // and a NaN would slip through the range test below because both its comparisons are false.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
      fail(n, std::string("\"") + name + "\" is not a number: \"" + t + "\"");
    if (v < lo || v > hi)
      fail(n, std::string("\"") + name + "\" must lie in [" + trim(lo) + ", " + trim(hi) + "], not " + t);
    return v;
  }
  int integer(const pugi::xml_node& n, const char* name, int lo, int hi,
              std::optional<int> fallback = {}) const {
    const char* t = text(n, name, !fallback);
    if (!t) return *fallback;
    int v = 0;
    const char* end = t + std::char_traits<char>::length(t);
    const auto r = std::from_chars(t, end, v);
    // "3.5" fails here because parsing stops at the point, and a value too large for int fails
    // through the error code, before the range is looked at.
    if (r.ec != std::errc() || r.ptr != end)
      fail(n, std::string("\"") + name + "\" is not a whole number: \"" + t + "\"");
    if (v < lo || v > hi)
      fail(n, std::string("\"") + name + "\" must lie in [" + std::to_string(lo) + ", " + std::to_string(hi) +
                  "], not " + t);
    return v;
  }
  // Only the exact lower-case words count; "True" or "1" is an error, not the fallback.
  bool flag(const pugi::xml_node& n, const char* name, bool fallback) const {
    const char* t = text(n, name, false);
    if (!t) return fallback;
    const std::string_view s(t);
    if (s == "true") return true;
    if (s == "false") return false;
    fail(n, std::string("\"") + name + "\" must be true or false, not \"" + t + "\"");
  }
  std::string words(const pugi::xml_node& n, const char* name, bool required) const {
    const char* t = text(n, name, required);
    if (!t) return {};
    // The cast matters where char is signed: bytes of UTF-8 letters would be negative there and be
    // taken for control characters.
    for (const char* c = t; *c; ++c)
      if (static_cast<unsigned char>(*c) < 0x20 && *c != '\n' && *c != '\t')
        fail(n, std::string("\"") + name + "\" holds a control character");
    return t;
  }
  // x and z must be given, while y and heading default to 0.
  GroundPose pose(const pugi::xml_node& n) const {
    GroundPose p;
    p.position = {number(n, "x", -1e4f, 1e4f), number(n, "y", -100.f, 1000.f, 0.f),
                  number(n, "z", -1e4f, 1e4f)};
    p.heading = number(n, "heading", -360.f, 360.f, 0.f);
    return p;
  }

 private:
  // Shortens a bound for messages: 2.5 becomes "2.500000" and then "2.5", while 100 becomes "100."
  // and loses its point as well.
  static std::string trim(float v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  std::vector<std::ptrdiff_t> lineStarts_{0};
};

BaySpec readBay(const Reader& r, const pugi::xml_node& n) {
  r.onlyAttributes(n, {"role", "x", "y", "z", "heading", "entry", "width", "length"});
  BaySpec b;
  b.line = r.lineOf(n);
  const std::string role = r.words(n, "role", true);
  if (role == "pickup")
    b.role = BayRole::PickUp;
  else if (role == "dropoff")
    b.role = BayRole::DropOff;
  else
    r.fail(n, "\"role\" must be pickup or dropoff, not \"" + role + "\"");
  b.pose = r.pose(n);
  const std::string entry = r.words(n, "entry", false);
  if (entry.empty() || entry == "nose")
    b.entry = BayEntry::NoseFirst;
  else if (entry == "tail")
    b.entry = BayEntry::TailFirst;
  else
    r.fail(n, "\"entry\" must be nose or tail, not \"" + entry + "\"");
  // The bay's own default is passed as the fallback, so an absent width or length leaves it as it
  // was.
  b.width = r.number(n, "width", 2.f, 6.f, b.width);
  b.length = r.number(n, "length", 4.f, 12.f, b.length);
  return b;
}

ObjectiveSpec readObjective(const Reader& r, const pugi::xml_node& n) {
  r.onlyAttributes(n, {"instruction"});
  ObjectiveSpec o;
  o.line = r.lineOf(n);
  o.instruction = r.words(n, "instruction", true);
  for (const auto& c : n.children()) {
    // Text between the tags is passed over, whereas an element of an unknown name is an error.
    if (c.type() != pugi::node_element) continue;
    const std::string_view name = c.name();
    if (name == "bay") {
      if (o.bay) r.fail(c, "an objective has one bay");
      o.bay = readBay(r, c);
    } else if (name == "step") {
      r.onlyAttributes(c, {"text", "x", "y", "z", "radius", "action"});
      TutorialStepSpec s;
      s.line = r.lineOf(c);
      s.text = r.words(c, "text", true);
      s.action = r.words(c, "action", false);
      // Either coordinate alone enters this branch, where number then demands the other, so half a
      // point is reported instead of being dropped.
      if (c.attribute("x") || c.attribute("z")) {
        s.at = engine::Vec3{r.number(c, "x", -1e4f, 1e4f), r.number(c, "y", -100.f, 1000.f, 0.f),
                            r.number(c, "z", -1e4f, 1e4f)};
        s.radius = r.number(c, "radius", 1.f, 100.f, s.radius);
      }
      if (!s.at && s.action.empty()) r.fail(c, "a <step> needs a point (x, z) or an action");
      o.tutorial.push_back(std::move(s));
    } else {
      r.fail(c, "unknown element <" + std::string(name) + "> in <objective>");
    }
  }
  // Together these two checks leave exactly one of the two kinds filled, so code using an
  // objective can decide by whether bay is set.
  if (o.bay && !o.tutorial.empty()) r.fail(n, "an objective is either a bay or a tutorial, not both");
  if (!o.bay && o.tutorial.empty()) r.fail(n, "an objective needs a <bay> or tutorial <step>s");
  return o;
}

LevelSpec readLevel(const Reader& r, const pugi::xml_node& n) {
  r.onlyAttributes(n, {"number", "minutes", "seconds", "reward"});
  LevelSpec l;
  l.line = r.lineOf(n);
  l.number = r.integer(n, "number", 1, 999);
  l.minutes = r.integer(n, "minutes", 0, 99, 0);
  l.seconds = r.integer(n, "seconds", 0, 59, 0);
  // Leaving out both attributes, or giving 0 for both, makes the level untimed; seconds="30" alone
  // is enough to time it.
  l.timed = l.minutes > 0 || l.seconds > 0;
  l.giveReward = r.flag(n, "reward", true);
  // These flags record which elements were seen, to refuse a second one and to find a missing one
  // after the loop.
  bool spawn = false, passenger = false;
  for (const auto& c : n.children()) {
    if (c.type() != pugi::node_element) continue;
    const std::string_view name = c.name();
    if (name == "spawn") {
      r.onlyAttributes(c, {"x", "y", "z", "heading"});
      if (spawn) r.fail(c, "a level has one <spawn>");
      l.spawn = r.pose(c);
      spawn = true;
    } else if (name == "passenger") {
      r.onlyAttributes(c, {"x", "y", "z", "heading"});
      if (passenger) r.fail(c, "a level has one <passenger>");
      l.passenger = r.pose(c);
      passenger = true;
    } else if (name == "getoff") {
      r.onlyAttributes(c, {"x", "y", "z", "heading"});
      // Only the position is kept; a heading is allowed and checked, then dropped.
      l.getOff.push_back(r.pose(c).position);
    } else if (name == "reward") {
      r.onlyAttributes(c, {"coins", "other"});
      RewardSpec w;
      if (c.attribute("coins")) {
        w.amount = r.integer(c, "coins", 0, 1000000);
      } else if (c.attribute("other")) {
        w.coins = false;
        w.amount = r.integer(c, "other", 0, 1000000);
      } else {
        r.fail(c, "a <reward> needs \"coins\" or \"other\"");
      }
      l.rewards.push_back(w);
    } else if (name == "item") {
      r.onlyAttributes(c, {"kind", "x", "y", "z", "heading"});
      ItemSpec it;
      it.line = r.lineOf(c);
      it.kind = r.words(c, "kind", true);
      if (it.kind != "cone" && it.kind != "barrier")
        r.fail(c, "\"kind\" must be cone or barrier, not \"" + it.kind + "\"");
      it.pose = r.pose(c);
      l.items.push_back(std::move(it));
    } else if (name == "objective") {
      l.objectives.push_back(readObjective(r, c));
    } else {
      r.fail(c, "unknown element <" + std::string(name) + "> in <level>");
    }
  }
  if (!spawn) r.fail(n, "level " + std::to_string(l.number) + " has no <spawn>");
  if (l.objectives.empty()) r.fail(n, "level " + std::to_string(l.number) + " has no <objective>");
  // A pick-up bay needs someone to fetch and a place to let them out, so one such bay in any
  // objective makes both elements compulsory. This waits until all children are read because they
  // may come in any order.
  bool pickUp = false;
  for (const auto& o : l.objectives) pickUp = pickUp || (o.bay && o.bay->role == BayRole::PickUp);
  if (pickUp && !passenger)
    r.fail(n, "level " + std::to_string(l.number) + " has a pick-up bay but no <passenger>");
  if (pickUp && l.getOff.empty())
    r.fail(n, "level " + std::to_string(l.number) + " has a passenger but no <getoff>");
  return l;
}

}  // namespace

std::optional<LevelFile> parseLevelFile(const std::string& xmlText, const std::string& fileName,
                                        std::string& error) {
  // Built from the same text the parser gets, and before parsing, so that the offset of a syntax
  // error can be turned into a line too.
  const Reader reader(xmlText);
  pugi::xml_document doc;
  const auto parsed = doc.load_buffer(xmlText.data(), xmlText.size());
  if (!parsed) {
    error = fileName + ":" + std::to_string(reader.lineOf(parsed.offset)) + ": " + parsed.description();
    return std::nullopt;
  }
  try {
    const auto root = doc.child("levels");
    if (!root) throw FileError(1, "the root element must be <levels>");
    reader.onlyAttributes(root, {"playable"});
    LevelFile out;
    out.playableLevels = reader.integer(root, "playable", 1, 999);
    for (const auto& c : root.children()) {
      if (c.type() != pugi::node_element) continue;
      if (std::string_view(c.name()) != "level")
        reader.fail(c, "unknown element <" + std::string(c.name()) + "> in <levels>");
      LevelSpec l = readLevel(reader, c);
      // Keeps number equal to index + 1: with two levels stored, the next must be number 3. Gaps,
      // duplicates and swapped levels all fail here.
      if (l.number != static_cast<int>(out.levels.size()) + 1)
        reader.fail(c, "levels must be numbered 1, 2, 3 … in order; expected " +
                           std::to_string(out.levels.size() + 1));
      out.levels.push_back(std::move(l));
    }
    // As playable is at least 1, this also refuses a file without levels.
    if (static_cast<int>(out.levels.size()) != out.playableLevels)
      reader.fail(root, "playable=\"" + std::to_string(out.playableLevels) + "\" but the file holds " +
                            std::to_string(out.levels.size()) + " levels");
    return out;
  } catch (const FileError& e) {
    error = fileName + ":" + std::to_string(e.line) + ": " + e.what();
    return std::nullopt;
  }
}

// A failed read is reported without a line, since there is no text to point into.
std::optional<LevelFile> loadLevelFile(const std::filesystem::path& file, std::string& error) {
  std::string readError;
  const auto text = engine::readWholeFile(file.string(), &readError);
  if (!text) {
    error = file.string() + ": cannot be read: " + readError;
    return std::nullopt;
  }
  return parseLevelFile(*text, file.string(), error);
}

std::filesystem::path defaultLevelFilePath() {
  return std::filesystem::path(TAXI_CONTENT_DIR) / "levels" / "levels.xml";
}

}  // namespace content
