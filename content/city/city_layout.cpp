/*
 * Reads the JSON description of a city and expands it into a flat list of placed pieces, plus
 * anchors, market places and water boxes. readPlan first checks the document and copies its values
 * into a Plan; the expansion functions then work from that Plan and append to the layout, mostly
 * through an Expander. A bad value is thrown as LayoutError and becomes an error message in
 * parseCityLayout, so callers get either a whole layout or none. Ground positions are held in Vec2
 * with z in its y, and heights are measured from the ground's top at 0.
 */
#include "content/city/city_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "platform/log/log.h"

namespace content {
namespace {

using engine::Color;
using engine::PrimitiveShape;
using engine::Vec2;
using engine::Vec3;
using nlohmann::json;

// A malformed layout; caught in parseCityLayout and turned into its message.
struct LayoutError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The reference points into the document, so it must not outlive it. A key whose value is null
// counts as present and is left to the caller's type check.
const json& member(const json& obj, const char* key, const std::string& where) {
  if (!obj.is_object() || !obj.contains(key)) throw LayoutError(where + ": \"" + key + "\" is missing");
  return obj.at(key);
}

float number(const json& obj, const char* key, const std::string& where) {
  const json& v = member(obj, key, where);
  if (!v.is_number()) throw LayoutError(where + "." + key + " must be a number");
  const float f = v.get<float>();
  // Tested after the conversion, because a number such as 1e39 is valid JSON but too large for a
  // float.
  if (!std::isfinite(f)) throw LayoutError(where + "." + key + " must be finite");
  return f;
}

// Begins with a space so that it can follow a field's name directly, as in "streets.roadWidth must
// be between 2 and 40".
std::string rangeText(float lo, float hi) {
  std::ostringstream t;
  t << " must be between " << lo << " and " << hi;
  return t.str();
}

// Limits keep a mistyped file from asking for absurd geometry (millions of lots, a 0 m lane).
float ranged(const json& obj, const char* key, const std::string& where, float lo, float hi) {
  const float f = number(obj, key, where);
  // Both limits are allowed values. NaN would slip through these two comparisons, but number has
  // already refused it.
  if (f < lo || f > hi) throw LayoutError(where + "." + key + rangeText(lo, hi));
  return f;
}

// The range is checked before the cast, so the conversion to int cannot overflow. 3.0 is accepted
// and gives 3, while 2.5 fails the floor test.
int whole(const json& obj, const char* key, const std::string& where, int lo, int hi) {
  const float f = ranged(obj, key, where, static_cast<float>(lo), static_cast<float>(hi));
  if (f != std::floor(f)) throw LayoutError(where + "." + key + " must be a whole number");
  return static_cast<int>(f);
}

// An `exactly` of 0 means any length from none to 64; a caller that needs at least one entry has
// to check that itself, as requireIncreasing does.
std::vector<float> numbers(const json& obj, const char* key, const std::string& where, std::size_t exactly,
                           float lo, float hi) {
  const json& v = member(obj, key, where);
  if (!v.is_array()) throw LayoutError(where + "." + key + " must be a list of numbers");
  if (exactly ? v.size() != exactly : v.size() > 64)
    throw LayoutError(where + "." + key + " must hold " + (exactly ? std::to_string(exactly) : "at most 64") +
                      " numbers");
  std::vector<float> out;
  for (const json& e : v) {
    if (!e.is_number()) throw LayoutError(where + "." + key + " must be a list of numbers");
    const float f = e.get<float>();
    // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(f >= lo && f <= hi)) throw LayoutError(where + "." + key + ": each" + rangeText(lo, hi));
    out.push_back(f);
  }
  return out;
}

Color hexColor(const json& v, const std::string& where) {
  // A value that is not a string ends up failing the length test, so one message covers both
  // mistakes.
  const std::string s = v.is_string() ? v.get<std::string>() : std::string();
  const bool hex = s.size() == 7 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), [](char c) {
                     return std::isxdigit(static_cast<unsigned char>(c));
                   });
  if (!hex) throw LayoutError(where + " must be a colour written \"#rrggbb\"");
  // The digits are read as one number and split by shifting: "#ff8000" gives 255, 128 and 0, which
  // become 1.0, about 0.5 and 0. Alpha is fixed at 1.
  const unsigned long rgb = std::stoul(s.substr(1), nullptr, 16);
  return Color{((rgb >> 16) & 0xFF) / 255.f, ((rgb >> 8) & 0xFF) / 255.f, (rgb & 0xFF) / 255.f, 1.f};
}

// Deterministic per-lot variation from the file's seed, the same on every
// machine and independent of the game's random generator.
float hash01(std::uint64_t seed, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  // Unsigned arithmetic wraps by definition, which is what makes the result the same everywhere.
  // The lot's numbers are offset and multiplied differently, so swapping two of them changes the
  // outcome.
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull ^ (a + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull ^
                    (b + 0x85EBCA77C2B2AE63ull) * 0x94D049BB133111EBull ^ (c + 0x27D4EB2F165667C5ull);
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  // Keeps the top 24 bits, as many as a float holds exactly, so the result can be 0 but stays
  // below 1: at most 16777215 / 16777216.
  return static_cast<float>(x >> 40) / static_cast<float>(1ull << 24);
}

// A footprint on the ground, with x0 <= x1 and z0 <= z1 expected. An inset larger than half a side
// turns it inside out; the width or depth is then negative and Expander::box drops it.
struct Rect {
  float x0, z0, x1, z1;
  float width() const { return x1 - x0; }
  float depth() const { return z1 - z0; }
  Vec2 center() const { return {(x0 + x1) * 0.5f, (z0 + z1) * 0.5f}; }
  Rect inset(float d) const { return {x0 + d, z0 + d, x1 - d, z1 - d}; }
};

// What fills a block. Quay covers its whole cell, while the others lie inside a ring of pavement.
enum class BlockUse { Buildings, Plaza, Park, Quay };

// `of` is indexed by the kind's number. Its Building entry is not read from the file, because
// buildings take their colours from the separate list, so addBuildings has to hand box a colour.
struct Palette {
  Color of[static_cast<int>(CityPieceKind::Count)];
  std::vector<Color> buildings;
};

// Top surfaces, metres above the ground's top.
constexpr float kRoadTop = 0.05f;
// Painted layers are stacked by this much so that their top faces never coincide and flicker: the
// road's top is at 0.05, a crossing's at 0.07 and its stripes' at 0.09.
constexpr float kPaintThickness = 0.02f;
constexpr float kParkTop = 0.12f;

// Holds the layout and the palette by reference, so both must outlive it; parseCityLayout keeps
// all three as locals, the Expander declared last.
class Expander {
 public:
  Expander(CityLayout& out, const Palette& palette) : out_(out), palette_(palette) {}

  void box(CityPieceKind kind, const Rect& r, float y0, float y1, std::optional<Color> color = {}) {
    // Empty or inverted boxes are dropped without an error, so callers can pass stretches that
    // turned out to have no length.
    if (r.width() <= 0.f || r.depth() <= 0.f || y1 <= y0) return;
    CityPiece p;
    p.kind = kind;
    p.center = Vec3(r.center().x, (y0 + y1) * 0.5f, r.center().y);
    p.size = Vec3(r.width(), y1 - y0, r.depth());
    p.color = color ? *color : palette_.of[static_cast<int>(kind)];
    out_.pieces.push_back(p);
  }

  // The diameter goes into both size.x and size.z; footprintContains later takes half of size.x as
  // the radius.
  void round(CityPieceKind kind, PrimitiveShape shape, Vec2 at, float diameter, float y0, float y1) {
    CityPiece p;
    p.kind = kind;
    p.shape = shape;
    p.center = Vec3(at.x, (y0 + y1) * 0.5f, at.y);
    p.size = Vec3(diameter, y1 - y0, diameter);
    p.color = palette_.of[static_cast<int>(kind)];
    out_.pieces.push_back(p);
  }

 private:
  CityLayout& out_;
  const Palette& palette_;
};

// The file's values after checking, in metres. The y of bmin and bmax is a z coordinate. Without a
// harbour the edge, water and collider fields stay 0, so code has to test `harbour` before using
// them.
struct Plan {
  Vec2 bmin, bmax;
  std::vector<float> xs, zs;  // street centre lines
  float road = 0, pave = 0, kerb = 0, crossing = 0, dash = 0, dashGap = 0;
  bool harbour = false;
  float edge = 0, waterLevel = 0, waterDepth = 0;
  int colliders = 0;
  std::vector<std::vector<BlockUse>> blocks;  // [row from south][column from west]
  std::uint64_t seed = 0;
  float lotSize = 0, lotGap = 0, minHeight = 0, maxHeight = 0;
  float treeSpacing = 0, pathWidth = 0;
  int stallsPerSide = 0;
  Vec3 stallSize{0.f};
  float fountain = 0;

  // The northern limit of the land: the quay's edge with a harbour, otherwise the city's own.
  float topZ() const { return harbour ? edge : bmax.y; }
  // North–south streets end at the waterfront street when there is a harbour.
  float northSouthEnd() const { return harbour ? zs.back() : bmax.y; }
  // Streets separate the blocks, so three streets make four columns.
  int columns() const { return static_cast<int>(xs.size()) + 1; }
  int rows() const { return static_cast<int>(zs.size()) + 1; }
  bool aboveStreets(int row) const { return harbour && row == rows() - 1; }

  // The area between the kerbs of the surrounding streets, or up to the city's edge on the
  // outside. With an 8 m road and streets at x = 0 and 60, column 1 runs from 4 to 56, but from 0
  // to 60 in the row beyond the waterfront street.
  Rect cell(int col, int row) const {
    const float h = road * 0.5f;
    Rect r;
    if (aboveStreets(row)) {
      // The strip beyond the waterfront street is not cut by streets.
      r.x0 = col == 0 ? bmin.x : xs[col - 1];
      r.x1 = col == columns() - 1 ? bmax.x : xs[col];
    } else {
      r.x0 = col == 0 ? bmin.x : xs[col - 1] + h;
      r.x1 = col == columns() - 1 ? bmax.x : xs[col] - h;
    }
    r.z0 = row == 0 ? bmin.y : zs[row - 1] + h;
    r.z1 = row == rows() - 1 ? topZ() : zs[row] - h;
    return r;
  }
};

// Streets in order, with room for a block between two of them and at least
// a pavement's width between the outer ones and the city's edge.
void requireIncreasing(const std::vector<float>& v, float lo, float hi, float between, float edge,
                       const std::string& what) {
  // An empty list must stop here, because northSouthEnd reads zs.back() and cell relies on there
  // being streets.
  if (v.empty()) throw LayoutError(what + " must name at least one street");
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] - edge <= lo || v[i] + edge >= hi)
      throw LayoutError(what + " has a street too close to the city's edge");
    // The spacing is positive, so this also refuses repeated streets and streets out of order.
    if (i > 0 && v[i] - v[i - 1] < between)
      throw LayoutError(what + " must increase with room for a block between streets");
  }
}

// The order of reading matters: the harbour decides where the land ends and so which z streets are
// allowed, and the streets decide how many rows and letters the blocks need. Apart from the name
// and the harbour, a missing entry throws.
Plan readPlan(const json& doc, Palette& palette, std::string& name) {
  Plan p;
  name = doc.contains("name") && doc["name"].is_string() ? doc["name"].get<std::string>() : "City";
  const json& bounds = member(doc, "bounds", "layout");
  const auto mn = numbers(bounds, "min", "bounds", 2, -1e4f, 1e4f);
  const auto mx = numbers(bounds, "max", "bounds", 2, -1e4f, 1e4f);
  p.bmin = Vec2(mn[0], mn[1]);
  p.bmax = Vec2(mx[0], mx[1]);
  const Vec2 size = p.bmax - p.bmin;
  if (size.x <= 0.f || size.y <= 0.f) throw LayoutError("bounds.max must lie beyond bounds.min");
  if (size.x > 4000.f || size.y > 4000.f) throw LayoutError("bounds: the city may be at most 4000 m across");

  const json& st = member(doc, "streets", "layout");
  p.road = ranged(st, "roadWidth", "streets", 2.f, 40.f);
  p.pave = ranged(st, "pavementWidth", "streets", 0.5f, 20.f);
  p.kerb = ranged(st, "kerbHeight", "streets", 0.01f, 1.f);
  p.crossing = ranged(st, "crossingWidth", "streets", 1.f, 20.f);
  // Both lengths are at least 0.2, so the division by dash plus gap in addDashes cannot be by
  // zero.
  const auto dash = numbers(st, "laneDash", "streets", 2, 0.2f, 50.f);
  p.dash = dash[0];
  p.dashGap = dash[1];
  p.xs = numbers(st, "x", "streets", 0, -1e4f, 1e4f);
  p.zs = numbers(st, "z", "streets", 0, -1e4f, 1e4f);
  // A block between streets keeps room for its pavement ring and some inside.
  const float between = p.road + 4.f * p.pave + 2.f * p.crossing;
  // Half the road plus a pavement: with 8 m and 3 m, a centre line must lie more than 7 m inside
  // the border.
  const float edge = p.road * 0.5f + p.pave;
  requireIncreasing(p.xs, p.bmin.x, p.bmax.x, between, edge, "streets.x");

  if (doc.contains("harbour")) {
    const json& h = doc["harbour"];
    p.harbour = true;
    p.edge = number(h, "edge", "harbour");
    p.waterLevel = number(h, "waterLevel", "harbour");
    p.waterDepth = ranged(h, "depth", "harbour", 0.5f, 100.f);
    p.colliders = whole(h, "colliders", "harbour", 1, 64);
    if (p.waterLevel >= 0.f || p.waterLevel < -50.f)
      throw LayoutError("harbour.waterLevel must lie below the ground (0), by at most 50 m");
    if (p.edge >= p.bmax.y || p.edge <= p.bmin.y) throw LayoutError("harbour.edge must lie inside the city");
  }
  // Checked only now because topZ gives the harbour's edge once that has been read; streets must
  // keep clear of the quay's edge, not of the city's far border in the water.
  requireIncreasing(p.zs, p.bmin.y, p.topZ(), between, edge, "streets.z");

  const json& rows = member(doc, "blocks", "layout");
  if (!rows.is_array() || static_cast<int>(rows.size()) != p.rows())
    throw LayoutError("blocks must hold " + std::to_string(p.rows()) + " rows (one more than streets.z)");
  p.blocks.assign(p.rows(), {});
  for (int r = 0; r < p.rows(); ++r) {
    // The file lists rows as a map reads: north first.
    const json& line = rows[p.rows() - 1 - r];
    // Anything but a string counts as length 0 and fails the check below, since there are at least
    // two columns. The message counts lines from the top of the file: with four rows, r = 0 reads
    // the last line and reports row 4.
    const std::string s = line.is_string() ? line.get<std::string>() : std::string();
    if (static_cast<int>(s.size()) != p.columns())
      throw LayoutError("blocks row " + std::to_string(p.rows() - r) + " must hold " +
                        std::to_string(p.columns()) + " letters (one more than streets.x)");
    for (char c : s) {
      switch (c) {
        case 'B': p.blocks[r].push_back(BlockUse::Buildings); break;
        case 'P': p.blocks[r].push_back(BlockUse::Plaza); break;
        case 'K': p.blocks[r].push_back(BlockUse::Park); break;
        case 'Q': p.blocks[r].push_back(BlockUse::Quay); break;
        default: throw LayoutError(std::string("blocks: unknown letter '") + c + "' (B, P, K or Q)");
      }
    }
  }

  const json& b = member(doc, "buildings", "layout");
  // The range keeps the seed from being negative, so the cast to unsigned preserves its value.
  p.seed = static_cast<std::uint64_t>(whole(b, "seed", "buildings", 0, 1 << 30));
  p.lotSize = ranged(b, "lotSize", "buildings", 4.f, 1000.f);
  p.lotGap = ranged(b, "gap", "buildings", 0.f, 10.f);
  const auto hs = numbers(b, "height", "buildings", 2, 1.f, 1000.f);
  if (hs[1] < hs[0]) throw LayoutError("buildings.height must be [lowest, highest]");
  p.minHeight = hs[0];
  p.maxHeight = hs[1];
  const json& park = member(doc, "park", "layout");
  p.treeSpacing = ranged(park, "treeSpacing", "park", 2.f, 100.f);
  p.pathWidth = ranged(park, "pathWidth", "park", 0.5f, 20.f);
  const json& plaza = member(doc, "plaza", "layout");
  p.stallsPerSide = whole(plaza, "stallsPerSide", "plaza", 0, 32);
  const auto ss = numbers(plaza, "stallSize", "plaza", 3, 0.2f, 20.f);
  p.stallSize = Vec3(ss[0], ss[1], ss[2]);
  p.fountain = ranged(plaza, "fountainDiameter", "plaza", 0.5f, 50.f);

  const json& colors = member(doc, "colors", "layout");
  // Building is absent because its colours are a list, read below. A new kind drawn with a palette
  // colour needs an entry here, or its slot is never filled from the file.
  static const std::pair<CityPieceKind, const char*> kColorKeys[] = {
      {CityPieceKind::Ground, "ground"},
      {CityPieceKind::Road, "road"},
      {CityPieceKind::LaneMarking, "laneMarking"},
      {CityPieceKind::Crossing, "crossing"},
      {CityPieceKind::CrossingStripe, "crossingStripe"},
      {CityPieceKind::Pavement, "pavement"},
      {CityPieceKind::Plaza, "plaza"},
      {CityPieceKind::Park, "park"},
      {CityPieceKind::ParkPath, "parkPath"},
      {CityPieceKind::Quay, "quay"},
      {CityPieceKind::Tree, "tree"},
      {CityPieceKind::TreeCrown, "treeCrown"},
      {CityPieceKind::Stall, "stall"},
      {CityPieceKind::Fountain, "fountain"},
      {CityPieceKind::Water, "water"}};
  for (const auto& [kind, key] : kColorKeys)
    palette.of[static_cast<int>(kind)] =
        hexColor(member(colors, key, "colors"), std::string("colors.") + key);
  const json& bc = member(colors, "buildings", "colors");
  // addBuildings takes a remainder by the list's size, so an empty list must not get past this
  // point.
  if (!bc.is_array() || bc.empty()) throw LayoutError("colors.buildings must list at least one colour");
  for (const json& c : bc) palette.buildings.push_back(hexColor(c, "colors.buildings"));
  return p;
}

// ---- expansion ----

void addStreets(const Plan& p, Expander& ex) {
  const float h = p.road * 0.5f;
  // East–west streets run unbroken across the whole city and so own the junctions.
  for (float z : p.zs) ex.box(CityPieceKind::Road, {p.bmin.x, z - h, p.bmax.x, z + h}, 0.f, kRoadTop);
  // North–south streets in pieces between the east–west ones, so no two roads overlap.
  std::vector<float> cuts{p.bmin.y};
  // The cuts are read in pairs, start and end. With an 8 m road, streets at z = 0 and 60 and a
  // city from -40 to 100, they are -40, -4, 4, 56, 64, 100, giving three pieces.
  for (float z : p.zs) cuts.insert(cuts.end(), {z - h, z + h});
  // With a harbour the last cut is left without a partner and the loop skips it, so no road runs
  // north of the waterfront street.
  if (!p.harbour) cuts.push_back(p.bmax.y);
  for (float x : p.xs)
    for (std::size_t i = 0; i + 1 < cuts.size(); i += 2)
      ex.box(CityPieceKind::Road, {x - h, cuts[i], x + h, cuts[i + 1]}, 0.f, kRoadTop);
}

// Dashes down the middle of one stretch of road, running along x (alongX) or z.
void addDashes(const Plan& p, Expander& ex, bool alongX, float centre, float from, float to) {
  const float len = to - from;
  // Also catches stretches of negative length, which can occur where crossings leave no room
  // between them.
  if (len < p.dash) return;
  // One gap is added because the last dash needs none after it. For dashes of 3, gaps of 5 and a
  // stretch of 30 this is 35 / 8, so 4 dashes; they take up 27 and start 1.5 in, centred on the
  // stretch.
  const int n = static_cast<int>((len + p.dashGap) / (p.dash + p.dashGap));
  const float used = n * p.dash + (n - 1) * p.dashGap;
  float s = from + (len - used) * 0.5f;
  for (int i = 0; i < n; ++i, s += p.dash + p.dashGap) {
    const Rect r = alongX ? Rect{s, centre - 0.1f, s + p.dash, centre + 0.1f}
                          : Rect{centre - 0.1f, s, centre + 0.1f, s + p.dash};
    ex.box(CityPieceKind::LaneMarking, r, kRoadTop, kRoadTop + kPaintThickness);
  }
}

// A zebra crossing: the walkable strip with white bars laid along the traffic.
void addCrossing(Expander& ex, const Rect& r, bool trafficAlongX) {
  ex.box(CityPieceKind::Crossing, r, kRoadTop, kRoadTop + kPaintThickness);
  const float across = trafficAlongX ? r.depth() : r.width();
  // About one bar per metre, stretched to fill the road exactly: 8 m gives 8 bars at a pitch of 1,
  // and 9.5 m gives 9 at about 1.06.
  const int bars = std::max(1, static_cast<int>(across / 1.f));
  const float pitch = across / bars;
  for (int i = 0; i < bars; ++i) {
    // A bar takes the middle half of its pitch, which leaves a quarter free on either side and
    // half a pitch between neighbouring bars.
    const float a = pitch * (i + 0.25f), b = pitch * (i + 0.75f);
    const Rect bar = trafficAlongX ? Rect{r.x0 + 0.3f, r.z0 + a, r.x1 - 0.3f, r.z0 + b}
                                   : Rect{r.x0 + a, r.z0 + 0.3f, r.x0 + b, r.z1 - 0.3f};
    ex.box(CityPieceKind::CrossingStripe, bar, kRoadTop + kPaintThickness, kRoadTop + 2.f * kPaintThickness);
  }
}

void addCrossingsAndMarkings(const Plan& p, Expander& ex) {
  const float h = p.road * 0.5f, c = p.crossing;
  const float nsEnd = p.northSouthEnd();
  for (std::size_t j = 0; j < p.zs.size(); ++j) {
    const float z = p.zs[j];
    // The waterfront street has no street north of it, so there is nothing to cross on that side.
    const bool northArm = !(p.harbour && j + 1 == p.zs.size());
    for (float x : p.xs) {
      // East and west arms cross the east–west street; north and south arms the north–south one.
      addCrossing(ex, {x + h, z - h, x + h + c, z + h}, true);
      addCrossing(ex, {x - h - c, z - h, x - h, z + h}, true);
      addCrossing(ex, {x - h, z - h - c, x + h, z - h}, false);
      if (northArm) addCrossing(ex, {x - h, z + h, x + h, z + h + c}, false);
    }
    // Centre line of the east–west street between its crossings.
    std::vector<float> stops{p.bmin.x};
    // Stops are pairs of where a dashed stretch begins and ends. For a street at x = 0 with an 8 m
    // road and 4 m crossings, one stretch ends at -8 and the next begins at 8, leaving junction
    // and crossings free of dashes.
    for (float x : p.xs) stops.insert(stops.end(), {x - h - c, x + h + c});
    stops.push_back(p.bmax.x);
    for (std::size_t i = 0; i + 1 < stops.size(); i += 2) addDashes(p, ex, true, z, stops[i], stops[i + 1]);
  }
  for (float x : p.xs) {
    std::vector<float> stops{p.bmin.y};
    for (std::size_t j = 0; j < p.zs.size(); ++j) {
      stops.push_back(p.zs[j] - h - c);
      // At the waterfront street the list ends with the stop south of it, so the entries still
      // pair up without a closing one.
      if (!(p.harbour && j + 1 == p.zs.size())) stops.push_back(p.zs[j] + h + c);
    }
    if (!p.harbour) stops.push_back(nsEnd);
    for (std::size_t i = 0; i + 1 < stops.size(); i += 2) addDashes(p, ex, false, x, stops[i], stops[i + 1]);
  }
}

// The ring of pavement inside a block's edges: full-width north and south
// strips, east and west strips between them, so no two overlap.
void addPavementRing(const Plan& p, Expander& ex, const Rect& r) {
  const float w = p.pave;
  ex.box(CityPieceKind::Pavement, {r.x0, r.z0, r.x1, r.z0 + w}, 0.f, p.kerb);
  ex.box(CityPieceKind::Pavement, {r.x0, r.z1 - w, r.x1, r.z1}, 0.f, p.kerb);
  ex.box(CityPieceKind::Pavement, {r.x0, r.z0 + w, r.x0 + w, r.z1 - w}, 0.f, p.kerb);
  ex.box(CityPieceKind::Pavement, {r.x1 - w, r.z0 + w, r.x1, r.z1 - w}, 0.f, p.kerb);
}

void addBuildings(const Plan& p, Expander& ex, const Palette& pal, const Rect& lot, int col, int row) {
  // Rounds to the nearest number of lots and then stretches them to fill the block: 44 m with a
  // lot size of 20 gives two lots of 22 m. A block narrower than half a lot still gets one.
  const int nx = std::max(1, static_cast<int>(std::lround(lot.width() / p.lotSize)));
  const int nz = std::max(1, static_cast<int>(std::lround(lot.depth() / p.lotSize)));
  const float cw = lot.width() / nx, cd = lot.depth() / nz;
  const Vec2 mid = (p.bmin + p.bmax) * 0.5f;
  // The distance from the middle to a corner of the bounds, used as the scale for how central a
  // lot is.
  const float reach = glm::length(p.bmax - mid);
  for (int i = 0; i < nx; ++i) {
    for (int k = 0; k < nz; ++k) {
      // Gaps only between neighbours: the outer walls stand on the pavement's edge.
      Rect r{lot.x0 + cw * i, lot.z0 + cd * k, lot.x0 + cw * (i + 1), lot.z0 + cd * (k + 1)};
      if (i > 0) r.x0 += p.lotGap * 0.5f;
      if (i < nx - 1) r.x1 -= p.lotGap * 0.5f;
      if (k > 0) r.z0 += p.lotGap * 0.5f;
      if (k < nz - 1) r.z1 -= p.lotGap * 0.5f;
      const std::uint64_t id = static_cast<std::uint64_t>(col * 64 + row);
      // The draw depends on the seed and on the block's and lot's numbers, not on the order of
      // calls, so changing one block's letter leaves the buildings in the others as they were.
      const float t = hash01(p.seed, id, i, k);
      // Taller towards the middle of the city.
      const float central = 1.f - 0.6f * std::clamp(glm::length(r.center() - mid) / reach, 0.f, 1.f);
      // The exponent above 1 favours low buildings. With heights from 10 to 50 and t = 0.5 the
      // power is about 0.38: a lot in the middle gets about 25 m, one near the city's corner,
      // where central is 0.4, about 16 m.
      const float height = p.minHeight + (p.maxHeight - p.minHeight) * std::pow(t, 1.4f) * central;
      // The shifted seed gives a second draw, so colour does not follow height. The remainder
      // keeps the index inside the list.
      const Color& c =
          pal.buildings[static_cast<std::size_t>(hash01(p.seed + 1, id, i, k) * pal.buildings.size()) %
                        pal.buildings.size()];
      ex.box(CityPieceKind::Building, r, 0.f, std::max(height, p.minHeight), c);
    }
  }
}

void addPark(const Plan& p, Expander& ex, CityLayout& out, const Rect& r) {
  ex.box(CityPieceKind::Park, r, 0.f, kParkTop);
  const Vec2 c = r.center();
  const float hw = p.pathWidth * 0.5f;
  ex.box(CityPieceKind::ParkPath, {r.x0, c.y - hw, r.x1, c.y + hw}, kParkTop, kParkTop + kPaintThickness);
  // The north–south path comes in two halves that stop at the east–west one, so the paths do not
  // overlap where they cross.
  ex.box(CityPieceKind::ParkPath, {c.x - hw, r.z0, c.x + hw, c.y - hw}, kParkTop, kParkTop + kPaintThickness);
  ex.box(CityPieceKind::ParkPath, {c.x - hw, c.y + hw, c.x + hw, r.z1}, kParkTop, kParkTop + kPaintThickness);
  // Trees on a grid, clear of the paths and of the park's edge.
  const float clear = hw + 2.5f;
  // The spacing was checked to be at least 2 m, so both loops end. Starting 3 m in keeps a crown
  // of 2 m radius inside the park.
  for (float x = r.x0 + 3.f; x <= r.x1 - 3.f; x += p.treeSpacing) {
    for (float z = r.z0 + 3.f; z <= r.z1 - 3.f; z += p.treeSpacing) {
      // Trunks stay 2.5 m from a path's edge, which leaves at least half a metre between crown and
      // path.
      if (std::abs(x - c.x) < clear || std::abs(z - c.y) < clear) continue;
      ex.round(CityPieceKind::Tree, PrimitiveShape::Cylinder, {x, z}, 0.5f, kParkTop, kParkTop + 3.f);
      // The crown starts half a metre below the trunk's top, so the two overlap and no gap shows.
      ex.round(CityPieceKind::TreeCrown, PrimitiveShape::Sphere, {x, z}, 4.f, kParkTop + 2.5f,
               kParkTop + 6.5f);
    }
  }
  out.anchors.push_back(Vec3(c.x, kParkTop + kPaintThickness, c.y));
}

void addPlaza(const Plan& p, Expander& ex, CityLayout& out, const Rect& r) {
  ex.box(CityPieceKind::Plaza, r, 0.f, p.kerb);
  const Vec2 c = r.center();
  ex.round(CityPieceKind::Fountain, PrimitiveShape::Cylinder, c, p.fountain, p.kerb, p.kerb + 0.9f);
  // Stalls along the north and south edges, open towards the middle; a
  // producer stands in front of its stall and a walking one carries its
  // goods across the street to the pavement opposite.
  const float step = r.width() / static_cast<float>(p.stallsPerSide + 1);
  const Vec3& s = p.stallSize;
  for (int side = 0; side < 2; ++side) {
    // The sign points outwards from the plaza, so one set of formulas serves both sides. On the
    // north side with the inner edge at z = 100 and a stall 2 m deep, back is 98, front 96 and the
    // producer stands at 94.5.
    const float sign = side == 0 ? 1.f : -1.f;  // north, then south
    const float back = side == 0 ? r.z1 - 2.f : r.z0 + 2.f;
    const float front = back - sign * s.z;
    // Counting from 1 keeps stalls off the ends: three stalls on 40 m stand at 10, 20 and 30. The
    // step divides by one more than the count, so zero stalls is a valid setting.
    for (int i = 1; i <= p.stallsPerSide; ++i) {
      const float x = r.x0 + step * i;
      // Front has the smaller z on the north side and the larger on the south; box would drop the
      // stall if the two came in the wrong order.
      ex.box(CityPieceKind::Stall,
             {x - s.x * 0.5f, std::min(back, front), x + s.x * 0.5f, std::max(back, front)}, p.kerb,
             p.kerb + s.y);
      MarketPlace m;
      m.position = Vec3(x, p.kerb, front - sign * 1.5f);
      // Beyond the plaza's own pavement and the street: the middle of the pavement opposite.
      const float streetSide = side == 0 ? r.z1 + p.pave : r.z0 - p.pave;
      // With an inner edge at 100, a 3 m pavement and an 8 m road, the street begins at 103 and
      // the pavement opposite at 111, so the goods go to 112.5.
      m.delivery = Vec3(x, p.kerb, streetSide + sign * (p.road + p.pave * 0.5f));
      out.marketPlaces.push_back(m);
    }
  }
  out.anchors.push_back(Vec3(c.x, p.kerb, c.y - p.fountain * 0.5f - 4.f));
}

// One anchor per block, in a snake from the north-west so that consecutive
// anchors (the walkers' tour) are neighbours; on a block's pavement corner,
// the corner turning with the block so the anchors spread round the streets.
Vec3 blockAnchor(const Plan& p, const Rect& cell, BlockUse use, int col, int row) {
  // A quay has no pavement ring and is paved all over, so its middle serves.
  if (use == BlockUse::Quay) return Vec3(cell.center().x, p.kerb, cell.center().y);
  const float h = p.pave * 0.5f;
  // Goes round from south-west to south-east, north-east and north-west. Blocks that share a side
  // differ by 1 in col + row and so use different corners.
  switch ((col + row) % 4) {
    case 0: return Vec3(cell.x0 + h, p.kerb, cell.z0 + h);
    case 1: return Vec3(cell.x1 - h, p.kerb, cell.z0 + h);
    case 2: return Vec3(cell.x1 - h, p.kerb, cell.z1 - h);
    default: return Vec3(cell.x0 + h, p.kerb, cell.z1 - h);
  }
}

void addBlocks(const Plan& p, Expander& ex, const Palette& pal, CityLayout& out) {
  std::vector<Vec3> corners;
  for (int row = p.rows() - 1; row >= 0; --row) {
    // The northernmost row is walked eastwards and the direction then alternates: with three
    // columns the order is 0, 1, 2, then 2, 1, 0.
    const bool eastward = (p.rows() - 1 - row) % 2 == 0;
    for (int k = 0; k < p.columns(); ++k) {
      const int col = eastward ? k : p.columns() - 1 - k;
      const BlockUse use = p.blocks[row][col];
      const Rect cell = p.cell(col, row);
      // Added before the block's contents, so a plaza's or park's own anchor follows directly
      // after its pavement corner. The order of the list is the tour.
      out.anchors.push_back(blockAnchor(p, cell, use, col, row));
      if (use == BlockUse::Quay) {
        ex.box(CityPieceKind::Quay, cell, 0.f, p.kerb);
        // Skips the pavement ring and the inset, which is why the Quay case in the switch below
        // has nothing to do.
        continue;
      }
      addPavementRing(p, ex, cell);
      const Rect inner = cell.inset(p.pave);
      switch (use) {
        case BlockUse::Buildings: addBuildings(p, ex, pal, inner, col, row); break;
        case BlockUse::Plaza: addPlaza(p, ex, out, inner); break;
        case BlockUse::Park: addPark(p, ex, out, inner); break;
        case BlockUse::Quay: break;
      }
    }
  }
}

void addLandAndWater(const Plan& p, Expander& ex, CityLayout& out) {
  // With a harbour the land reaches down to the sea bed, so the quay wall has no opening under
  // water: a level of -1.5 and a depth of 6 give -7.5. Otherwise the ground is a slab 1 m thick.
  const float bottom = p.harbour ? p.waterLevel - p.waterDepth : -1.f;
  ex.box(CityPieceKind::Ground, {p.bmin.x, p.bmin.y, p.bmax.x, p.topZ()}, bottom, 0.f);
  if (!p.harbour) return;
  out.water.min = Vec3(p.bmin.x, bottom, p.edge);
  out.water.max = Vec3(p.bmax.x, p.waterLevel, p.bmax.y);
  const float w = (p.bmax.x - p.bmin.x) / static_cast<float>(p.colliders);
  for (int i = 0; i < p.colliders; ++i) {
    // Starts as a copy of the whole water volume and then narrows in x; depth and height stay the
    // same for all of them.
    engine::BoundingBox b = out.water;
    b.min.x = p.bmin.x + w * i;
    // The last box ends on the border itself rather than on a sum of widths, so rounding cannot
    // leave a sliver uncovered.
    b.max.x = i + 1 == p.colliders ? p.bmax.x : p.bmin.x + w * (i + 1);
    out.waterColliderBoxes.push_back(b);
  }
}

}  // namespace

// The names must stand in the order of the enum, since the kind's number is the index; the
// assertion compares the count, not the order. Count itself must not be passed.
const char* kindName(CityPieceKind kind) {
  static constexpr const char* kNames[] = {
      "Ground",   "Road", "LaneMarking", "Crossing", "CrossingStripe", "Pavement", "Plaza",    "Park",
      "ParkPath", "Quay", "Building",    "Tree",     "TreeCrown",      "Stall",    "Fountain", "Water"};
  static_assert(std::size(kNames) == static_cast<std::size_t>(CityPieceKind::Count));
  return kNames[static_cast<int>(kind)];
}

// Road is left out, so on foot a street is passable on its crossings.
bool isWalkable(CityPieceKind k) {
  return k == CityPieceKind::Pavement || k == CityPieceKind::Crossing || k == CityPieceKind::Plaza ||
         k == CityPieceKind::Park || k == CityPieceKind::ParkPath || k == CityPieceKind::Quay;
}

// A tree blocks the way with its trunk; the crown hangs overhead and does not count.
bool isObstacle(CityPieceKind k) {
  return k == CityPieceKind::Building || k == CityPieceKind::Tree || k == CityPieceKind::Stall ||
         k == CityPieceKind::Fountain;
}

// Lists the exceptions, so a newly added kind is solid unless it is named here.
bool isSolid(CityPieceKind k) {
  return k != CityPieceKind::LaneMarking && k != CityPieceKind::CrossingStripe &&
         k != CityPieceKind::TreeCrown && k != CityPieceKind::ParkPath && k != CityPieceKind::Water;
}

engine::BoundingBox CityPiece::bounds() const {
  engine::BoundingBox b;
  b.include(center - size * 0.5f);
  b.include(center + size * 0.5f);
  return b;
}

// Height is ignored: the test is purely on the ground plane, and a point exactly on the edge
// counts as inside.
bool CityPiece::footprintContains(const Vec3& p) const {
  const Vec3 lo = center - size * 0.5f, hi = center + size * 0.5f;
  if (shape == PrimitiveShape::Cylinder || shape == PrimitiveShape::Sphere)
    return glm::length(Vec2(p.x - center.x, p.z - center.z)) <= size.x * 0.5f;
  return p.x >= lo.x && p.x <= hi.x && p.z >= lo.z && p.z <= hi.z;
}

std::size_t CityLayout::count(CityPieceKind kind) const {
  return static_cast<std::size_t>(
      std::count_if(pieces.begin(), pieces.end(), [kind](const CityPiece& p) { return p.kind == kind; }));
}

// Where pieces overlap the highest top wins, so on a park path the answer is 0.14 rather than the
// lawn's 0.12. The height of p plays no part, and a point over no walkable piece gives an empty
// result.
std::optional<float> CityLayout::walkableHeightAt(const Vec3& p) const {
  std::optional<float> top;
  for (const CityPiece& piece : pieces)
    if (isWalkable(piece.kind) && piece.footprintContains(p))
      top = std::max(top.value_or(-1e9f), piece.center.y + piece.size.y * 0.5f);
  return top;
}

bool CityLayout::insideObstacle(const Vec3& p, float margin) const {
  for (const CityPiece& piece : pieces) {
    if (!isObstacle(piece.kind)) continue;
    CityPiece grown = piece;
    // Twice the margin on the size moves each side out by the margin, and a round piece's radius
    // grows by the same. Boxes keep square corners: with a margin of 1, a point 0.9 m beyond a
    // corner in both x and z is still inside, though about 1.27 m away.
    grown.size += Vec3(2.f * margin, 0.f, 2.f * margin);
    if (grown.footprintContains(p)) return true;
  }
  return false;
}

std::filesystem::path defaultCityLayoutPath() {
  return std::filesystem::path(TAXI_CONTENT_DIR) / "city" / "city.json";
}

std::optional<CityLayout> parseCityLayout(const std::string& text, std::string& error) {
  // The last argument turns exceptions off, so broken text comes back as a discarded value, tested
  // next.
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = "the city layout is not a JSON object";
    return std::nullopt;
  }
  try {
    CityLayout out;
    Palette palette;
    // Nothing is expanded until the whole document has been checked.
    const Plan plan = readPlan(doc, palette, out.name);
    out.boundsMin = plan.bmin;
    out.boundsMax = plan.bmax;
    out.roadWidth = plan.road;
    out.pavementWidth = plan.pave;
    out.kerbHeight = plan.kerb;
    // Without a harbour the land's northern limit is the city's own, so users of this field need
    // no special case.
    out.harbourEdge = plan.harbour ? plan.edge : plan.bmax.y;
    out.waterLevel = plan.waterLevel;
    out.waterColliders = plan.harbour ? plan.colliders : 0;
    out.waterColor = palette.of[static_cast<int>(CityPieceKind::Water)];
    Expander ex(out, palette);
    addLandAndWater(plan, ex, out);
    addStreets(plan, ex);
    addCrossingsAndMarkings(plan, ex);
    // Works from the same plan as the streets, so pavements meet the kerbs without any pass to
    // join them.
    addBlocks(plan, ex, palette, out);
    return out;
  } catch (const LayoutError& e) {
    error = e.what();
  } catch (const json::exception& e) {
    // Catches the JSON library's own errors, for values whose kind was not checked beforehand.
    error = std::string("the city layout holds a value of the wrong kind: ") + e.what();
  }
  return std::nullopt;
}

std::optional<CityLayout> loadCityLayout(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read the city layout \"" + file.string() + "\"";
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto layout = parseCityLayout(text.str(), error);
  // Puts the file's path in front of the parser's message, which knows nothing of where the text
  // came from.
  if (!layout) error = "city layout \"" + file.string() + "\": " + error;
  return layout;
}

std::optional<CityLayout> loadDefaultCityLayout() {
  std::string error;
  auto layout = loadCityLayout(defaultCityLayoutPath(), error);
  // The one place here where a failure is logged; the other functions hand the message back to
  // their caller.
  if (!layout) engine::Debug::error(error);
  return layout;
}

}  // namespace content
