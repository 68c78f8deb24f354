// The city's layout file and what it expands to: the pieces pedestrians walk
// on and the ones they cannot, and the crowd's points on them.
#include "content/city/city_layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <numeric>

using content::CityLayout;
using content::CityPiece;
using content::CityPieceKind;
using engine::Vec3;

namespace {

// Loads the layout on the first call and shares that one read-only copy between the tests that use
// it. If loading fails, the failure is recorded in the test that called first, and an empty layout
// is returned, so later tests fail on their own checks instead of dereferencing nothing.
const CityLayout& city() {
  static const CityLayout layout = [] {
    std::string error;
    auto l = content::loadCityLayout(content::defaultCityLayoutPath(), error);
    if (!l) ADD_FAILURE() << error;
    return l ? *l : CityLayout{};
  }();
  return layout;
}

// Footprints (x/z) sharing area; touching edges do not count.
bool footprintsOverlap(const CityPiece& a, const CityPiece& b) {
  const auto ba = a.bounds(), bb = b.bounds();
  constexpr float e = 1e-3f;
  // The margin is added to the lower side, so an overlap must be deeper than 1 mm. With one piece
  // ending at x = 10 and the next starting there, 10.001 < 10 is false and they do not overlap.
  return ba.min.x + e < bb.max.x && bb.min.x + e < ba.max.x && ba.min.z + e < bb.max.z &&
         bb.min.z + e < ba.max.z;
}

// Footprints sharing area or an edge.
bool footprintsMeet(const CityPiece& a, const CityPiece& b) {
  const auto ba = a.bounds(), bb = b.bounds();
  constexpr float e = 1e-3f;
  // Here the margin works the other way: pieces up to 1 mm apart still meet, so rounding in the
  // layout cannot separate neighbours.
  return ba.min.x <= bb.max.x + e && bb.min.x <= ba.max.x + e && ba.min.z <= bb.max.z + e &&
         bb.min.z <= ba.max.z + e;
}

float top(const CityPiece& p) { return p.center.y + p.size.y * 0.5f; }

}  // namespace

TEST(CityLayoutTest, TheCityFileDescribesTheWholeCity) {
  const CityLayout& c = city();
  ASSERT_FALSE(c.pieces.empty());
  EXPECT_EQ(c.name, "Hivara");
  EXPECT_NEAR(c.boundsMax.x - c.boundsMin.x, 400.f, 1.f);
  // The bounds are two-dimensional, and their y holds the world's z, as the comparisons with
  // b.min.z and b.max.z below show.
  EXPECT_NEAR(c.boundsMax.y - c.boundsMin.y, 400.f, 1.f);
  for (CityPieceKind k :
       {CityPieceKind::Ground, CityPieceKind::Road, CityPieceKind::LaneMarking, CityPieceKind::Crossing,
        CityPieceKind::Pavement, CityPieceKind::Plaza, CityPieceKind::Park, CityPieceKind::Quay,
        CityPieceKind::Building, CityPieceKind::Tree, CityPieceKind::Stall})
    EXPECT_GT(c.count(k), 0u) << kindName(k);
  EXPECT_GE(c.anchors.size(), 24u);
  EXPECT_LE(c.anchors.size(), 60u);
  EXPECT_GE(c.marketPlaces.size(), 2u);
  EXPECT_EQ(c.waterColliderBoxes.size(), static_cast<std::size_t>(c.waterColliders));
  EXPECT_GT(c.waterColliders, 0);

  // The starting values make a city without buildings fail the height check too: 0 - 1e9 is far
  // below 15.
  float lowest = 1e9f, highest = 0.f;
  for (const CityPiece& p : c.pieces)
    if (p.kind == CityPieceKind::Building)
      lowest = std::min(lowest, p.size.y), highest = std::max(highest, p.size.y);
  EXPECT_GT(highest - lowest, 15.f) << "building heights should vary";
  for (const CityPiece& p : c.pieces) {
    const auto b = p.bounds();
    EXPECT_GE(b.min.x, c.boundsMin.x - 1e-3f);
    EXPECT_LE(b.max.x, c.boundsMax.x + 1e-3f);
    EXPECT_GE(b.min.z, c.boundsMin.y - 1e-3f);
    EXPECT_LE(b.max.z, c.boundsMax.y + 1e-3f);
  }
}

TEST(CityLayoutTest, BuildingsAndRoadsStayOffTheWalkableGround) {
  const CityLayout& c = city();
  std::size_t crossingsOnRoads = 0;
  for (const CityPiece& w : c.pieces) {
    if (!isWalkable(w.kind)) continue;
    bool onRoad = false;
    // The inner loop also meets w itself. That passes only while no walkable kind is a building or
    // a road; a road made walkable would fail against its own footprint.
    for (const CityPiece& o : c.pieces) {
      if (!footprintsOverlap(w, o)) continue;
      EXPECT_NE(o.kind, CityPieceKind::Building)
          << kindName(w.kind) << " at " << w.center.x << "," << w.center.z << " reaches into a building";
      if (o.kind == CityPieceKind::Road) {
        onRoad = true;
        EXPECT_EQ(w.kind, CityPieceKind::Crossing)
            << kindName(w.kind) << " at " << w.center.x << "," << w.center.z << " lies on a road";
      }
    }
    if (w.kind == CityPieceKind::Crossing) {
      EXPECT_TRUE(onRoad) << "crossing at " << w.center.x << "," << w.center.z << " crosses no road";
      crossingsOnRoads += onRoad;
    }
  }
  // Also fails if crossings stop being walkable, since the loop would then skip them and the count
  // would stay at zero.
  EXPECT_EQ(crossingsOnRoads, c.count(CityPieceKind::Crossing));
  // Small obstacles stand on walkable ground (which they cut), never on a road.
  for (const CityPiece& o : c.pieces) {
    // Buildings are excluded because the loop above requires them to stay off walkable ground.
    if (!isObstacle(o.kind) || o.kind == CityPieceKind::Building) continue;
    EXPECT_TRUE(c.walkableHeightAt(o.center)) << kindName(o.kind) << " stands on no walkable ground";
  }
}

TEST(CityLayoutTest, TheWalkableGroundIsOneConnectedPlaceWithSteps) {
  // Pedestrians cross streets only at crossings: every walkable piece must be
  // reachable from every other through pieces that meet at a kerb step.
  const CityLayout& c = city();
  // Holds indices into c.pieces. The union-find below numbers pieces by their position in this
  // list, so parent and root take those positions, not piece indices.
  std::vector<std::size_t> walk;
  for (std::size_t i = 0; i < c.pieces.size(); ++i)
    if (isWalkable(c.pieces[i].kind)) walk.push_back(i);
  std::vector<std::size_t> parent(walk.size());
  std::iota(parent.begin(), parent.end(), 0);
  // Finds a group's representative and shortens the chain on the way by pointing each visited
  // entry at its grandparent. In a chain 3, 2, 1, 0, root(3) links 3 to 1, moves to 1 and then
  // ends at 0.
  auto root = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (std::size_t a = 0; a < walk.size(); ++a)
    for (std::size_t b = a + 1; b < walk.size(); ++b) {
      const CityPiece &pa = c.pieces[walk[a]], &pb = c.pieces[walk[b]];
      // Compares top faces, not centres, because pieces may differ in thickness. Tops at 0 and 0.3
      // m join, tops at 0 and 0.5 m do not. Joining two pieces already in one group changes
      // nothing.
      if (footprintsMeet(pa, pb) && std::abs(top(pa) - top(pb)) <= 0.4f) parent[root(a)] = root(b);
    }
  std::size_t groups = 0;
  // Each group has exactly one entry that is its own parent, so counting those counts the groups.
  // No walkable pieces at all gives 0, which fails as well.
  for (std::size_t i = 0; i < walk.size(); ++i) groups += root(i) == i;
  EXPECT_EQ(groups, 1u);
}

TEST(CityLayoutTest, CrowdPointsLieOnWalkableGroundClearOfObstacles) {
  const CityLayout& c = city();
  auto check = [&](const Vec3& p, const std::string& what) {
    const auto h = c.walkableHeightAt(p);
    // Inside the lambda a fatal failure only returns from the lambda: the height is not read for
    // this point, and the caller goes on to the next one.
    ASSERT_TRUE(h) << what << " at " << p.x << "," << p.z << " is not on walkable ground";
    EXPECT_NEAR(p.y, *h, 1e-3f) << what << " is not at the ground's height";
    EXPECT_FALSE(c.insideObstacle(p, 0.5f))
        << what << " at " << p.x << "," << p.z << " is inside an obstacle";
  };
  for (std::size_t i = 0; i < c.anchors.size(); ++i) check(c.anchors[i], "anchor " + std::to_string(i));
  for (std::size_t i = 0; i < c.marketPlaces.size(); ++i) {
    check(c.marketPlaces[i].position, "market place " + std::to_string(i));
    check(c.marketPlaces[i].delivery, "delivery place " + std::to_string(i));
    EXPECT_GT(engine::distance(c.marketPlaces[i].position, c.marketPlaces[i].delivery), 5.f)
        << "a walking producer must leave its base to deliver";
  }
  // Most anchors sit on pavements, spread over the city.
  std::size_t onPavement = 0;
  for (const Vec3& a : c.anchors)
    for (const CityPiece& p : c.pieces)
      if (p.kind == CityPieceKind::Pavement && p.footprintContains(a)) {
        ++onPavement;
        // Stops at the first pavement found, so an anchor lying on two pavements counts once.
        break;
      }
  // Doubling the count avoids integer division: of 25 anchors, 13 are enough (26 >= 25) and 12 are
  // not (24 < 25).
  EXPECT_GE(onPavement * 2, c.anchors.size());
  engine::BoundingBox spread;
  for (const Vec3& a : c.anchors) spread.include(a);
  EXPECT_GT(spread.extent().x, 300.f);
  EXPECT_GT(spread.extent().z, 250.f);
}

TEST(CityLayoutTest, WaterLiesBeyondTheQuayAndBelowTheGround) {
  const CityLayout& c = city();
  ASSERT_FALSE(c.waterColliderBoxes.empty());
  float covered = 0.f;
  for (const auto& b : c.waterColliderBoxes) {
    EXPECT_GE(b.min.z, c.harbourEdge - 1e-3f);
    EXPECT_LT(b.max.y, 0.f);
    covered += b.extent().x;
  }
  // The widths of the boxes must add up to the city's width: a gap along the shore makes the sum
  // too small, an overlap too large.
  EXPECT_NEAR(covered, c.boundsMax.x - c.boundsMin.x, 1e-2f);
  for (const CityPiece& p : c.pieces)
    if (isWalkable(p.kind)) {
      EXPECT_LE(p.bounds().max.z, c.harbourEdge + 1e-3f);
    }
}

TEST(CityLayoutTest, MalformedLayoutsAreRefusedWithTheReason) {
  std::ifstream in(content::defaultCityLayoutPath());
  // Parsing throws if the file is missing or broken, which ends the test before any case runs.
  const nlohmann::json good = nlohmann::json::parse(in);
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> edit;
    const char* reason;
  };
  // The last field is a piece of text the error must contain, so rewording the loader's messages
  // means updating this table.
  const Case cases[] = {
      {"missing streets", [](auto& j) { j.erase("streets"); }, "\"streets\" is missing"},
      {"row count", [](auto& j) { j["blocks"].erase(0); }, "blocks must hold"},
      {"row width", [](auto& j) { j["blocks"][1] = "BB"; }, "letters"},
      {"unknown block", [](auto& j) { j["blocks"][1] = "BBXBBB"; }, "unknown letter 'X'"},
      {"street off the map", [](auto& j) { j["streets"]["x"][4] = 199; }, "too close to the city's edge"},
      {"streets out of order", [](auto& j) { j["streets"]["x"][1] = -150; }, "must increase"},
      {"bad colour", [](auto& j) { j["colors"]["road"] = "grey"; }, "colors.road"},
      {"text for a number", [](auto& j) { j["streets"]["roadWidth"] = "8"; }, "roadWidth must be a number"},
      {"water above ground", [](auto& j) { j["harbour"]["waterLevel"] = 1; }, "waterLevel"},
      // Limits: a tiny lot or a huge count would ask for millions of pieces.
      {"tiny lots", [](auto& j) { j["buildings"]["lotSize"] = 0.01; }, "lotSize must be between"},
      {"fractional count", [](auto& j) { j["harbour"]["colliders"] = 2.5; }, "whole number"},
      {"negative seed", [](auto& j) { j["buildings"]["seed"] = -3; }, "seed must be between"},
      {"huge city",
       [](auto& j) {
         j["bounds"]["max"] = {9000, 9000};
       },
       "at most 4000 m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case edits its own copy, so a refusal comes from that one change and not from an
    // earlier case.
    nlohmann::json j = good;
    c.edit(j);
    std::string error;
    EXPECT_FALSE(content::parseCityLayout(j.dump(), error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(content::parseCityLayout("{ not json", error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(content::loadCityLayout("/nonexistent/city.json", error));
  EXPECT_NE(error.find("/nonexistent/city.json"), std::string::npos);
  // The unedited layout, written out by the same dump call, must still parse. This shows that the
  // refusals above come from the edits and not from the round trip through text.
  EXPECT_TRUE(content::parseCityLayout(good.dump(), error)) << error;
}
