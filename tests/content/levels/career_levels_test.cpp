// The shipped career (content/levels/levels.xml) against the shipped city:
// six levels, the tutorial first, a time limit from level 3 on that tightens
// level by level but still allows 25 km/h on average plus 15 s per bay, a
// bay backed into on the quay, nose-first bays in the right-hand lane at the
// kerb and clear of junctions and crossings, passengers and drop-off points
// on the pavement beside their bays, items that never close a lane.
#include <gtest/gtest.h>

#include <cmath>

#include "content/autoplay/road_graph.h"
#include "content/city/city_layout.h"
#include "content/levels/level_file.h"

namespace {

using content::BayEntry;
using content::BaySpec;
using content::CityPiece;
using content::CityPieceKind;
using engine::Vec2;
using engine::Vec3;

constexpr float kAverageSpeed = 25.f / 3.6f;  // m/s a new player manages through the city
constexpr float kPerBay = 15.f;               // s to slow down, park and hold
constexpr float kJunctionClearance = 15.f;    // m from a junction's centre to a bay's centre
constexpr float kStepSpacing = 60.f;          // m between a tutorial's points

Vec2 flat(const Vec3& p) { return {p.x, p.z}; }
Vec2 headingVector(float degrees) {
  return {std::sin(glm::radians(degrees)), std::cos(glm::radians(degrees))};
}

// The rectangle of something `length` along `heading` and `width` across, as its four corners.
std::array<Vec2, 4> corners(Vec2 centre, float heading, float width, float length) {
  const Vec2 f = headingVector(heading), r = content::rightOf(f);
  std::array<Vec2, 4> out;
  int i = 0;
  for (float a : {-0.5f, 0.5f})
    for (float b : {-0.5f, 0.5f})
      out[static_cast<std::size_t>(i++)] = centre + f * (a * length) + r * (b * width);
  return out;
}

bool overlaps(const std::array<Vec2, 4>& shape, const CityPiece& piece, float margin = 0.f) {
  Vec2 lo(1e9f), hi(-1e9f);
  for (const Vec2& c : shape) lo = glm::min(lo, c), hi = glm::max(hi, c);
  const engine::BoundingBox b = piece.bounds();
  return lo.x < b.max.x + margin && hi.x > b.min.x - margin && lo.y < b.max.z + margin &&
         hi.y > b.min.z - margin;
}

class CareerLevels : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    const auto file = content::loadLevelFile(content::defaultLevelFilePath(), error);
    ASSERT_TRUE(file) << error;
    career = *file;
    const auto layout = content::loadCityLayout(content::defaultCityLayoutPath(), error);
    ASSERT_TRUE(layout) << error;
    city = *layout;
    roads = content::RoadGraph::fromCity(city);
    for (const CityPiece& p : city.pieces)
      if (p.kind == CityPieceKind::Road) (p.size.z > p.size.x ? northSouth : eastWest).push_back(&p);
    for (const CityPiece* ns : northSouth)
      for (const CityPiece* ew : eastWest)
        if (std::abs(ns->bounds().max.z - ew->center.z) <= city.roadWidth * 0.5f + 0.01f)
          junctions.push_back({ns->center.x, ew->center.z});
  }

  const CityPiece* under(Vec2 p, CityPieceKind kind) const {
    for (const CityPiece& piece : city.pieces)
      if (piece.kind == kind && piece.footprintContains({p.x, 0.f, p.y})) return &piece;
    return nullptr;
  }
  bool onKind(Vec2 p, std::initializer_list<CityPieceKind> kinds) const {
    for (CityPieceKind k : kinds)
      if (under(p, k)) return true;
    return false;
  }
  // The road piece a nose-first bay or item stands on, with its centre line and direction.
  struct Lane {
    const CityPiece* road = nullptr;
    Vec2 along{0.f};          // unit, along the street
    float offsetRight = 0.f;  // metres right of the centre line, facing `heading`
  };
  Lane laneAt(Vec2 p, float heading) const {
    Lane lane;
    for (const CityPiece& piece : city.pieces) {
      if (piece.kind != CityPieceKind::Road || !piece.footprintContains({p.x, 0.f, p.y})) continue;
      lane.road = &piece;
      const bool northward = piece.size.z > piece.size.x;
      lane.along = northward ? Vec2(0.f, 1.f) : Vec2(1.f, 0.f);
      const Vec2 onCentre = northward ? Vec2(piece.center.x, p.y) : Vec2(p.x, piece.center.z);
      lane.offsetRight = glm::dot(p - onCentre, content::rightOf(headingVector(heading)));
    }
    return lane;
  }
  // The top of the surface a car or an item stands on: road, kerb or quay.
  float groundTop(Vec2 p) const {
    float top = 0.f;
    for (const CityPiece& piece : city.pieces)
      if ((piece.kind == CityPieceKind::Road || piece.kind == CityPieceKind::Pavement ||
           piece.kind == CityPieceKind::Quay) &&
          piece.footprintContains({p.x, 0.f, p.y}))
        top = std::max(top, piece.bounds().max.y);
    return top;
  }
  float junctionDistance(Vec2 p) const {
    float d = 1e9f;
    for (const Vec2& j : junctions) d = std::min(d, glm::length(p - j));
    return d;
  }
  float routeLength(Vec2 from, float fromHeading, const BaySpec& bay) const {
    // Nose first: arriving along the bay's heading. Tail first: along the street with
    // the bay on the left, passing it before backing in.
    const Vec2 nose = headingVector(bay.pose.heading);
    const Vec2 arrival = bay.entry == BayEntry::NoseFirst ? nose : Vec2(-nose.y, nose.x);
    const std::vector<Vec2> r =
        roads.route(from, headingVector(fromHeading), flat(bay.pose.position), arrival);
    float length = 0.f;
    for (std::size_t i = 1; i < r.size(); ++i) length += glm::length(r[i] - r[i - 1]);
    return length;
  }

  content::LevelFile career;
  content::CityLayout city;
  content::RoadGraph roads;
  std::vector<const CityPiece*> northSouth, eastWest;
  std::vector<Vec2> junctions;
};

TEST_F(CareerLevels, SixLevelsTimedFromTheThirdTighteningButFairWithRewardsThatGrow) {
  ASSERT_EQ(career.playableLevels, 6);
  ASSERT_EQ(career.levels.size(), 6u);
  float lastSlack = 1e9f;
  int lastCoins = 0;
  for (const content::LevelSpec& level : career.levels) {
    SCOPED_TRACE("level " + std::to_string(level.number));
    EXPECT_EQ(level.timed, level.number >= 3);
    EXPECT_TRUE(under(flat(level.spawn.position), CityPieceKind::Road)) << "the car starts on the road";
    EXPECT_NEAR(level.spawn.position.y, groundTop(flat(level.spawn.position)), 0.01f);
    int coins = 0;
    for (const content::RewardSpec& r : level.rewards) coins += r.coins ? r.amount : 0;
    EXPECT_GT(coins, lastCoins) << "each level pays more";
    lastCoins = coins;
    if (!level.timed) continue;
    // What the level asks of a new player: its route at 25 km/h and a while per bay.
    Vec2 at = flat(level.spawn.position);
    float heading = level.spawn.heading, metres = 0.f;
    int bays = 0;
    for (const content::ObjectiveSpec& o : level.objectives) {
      if (!o.bay) continue;
      const float leg = routeLength(at, heading, *o.bay);
      ASSERT_GT(leg, 0.f) << "no way to the bay of line " << o.bay->line;
      metres += leg;
      ++bays;
      at = flat(o.bay->pose.position);
      heading = o.bay->pose.heading;  // leaves the bay the way the car stands
    }
    const float fair = metres / kAverageSpeed + kPerBay * static_cast<float>(bays);
    const float limit = static_cast<float>(level.minutes * 60 + level.seconds);
    const float slack = limit / fair;
    EXPECT_GE(slack, 1.1f) << limit << " s for a route of " << metres << " m and " << bays << " bays";
    EXPECT_LT(slack, lastSlack) << "the clock tightens level by level";
    lastSlack = slack;
  }
}

TEST_F(CareerLevels, TheTutorialComesFirstAndItsPointsLieFarApart) {
  const content::LevelSpec& first = career.levels.front();
  EXPECT_FALSE(first.timed);
  ASSERT_GE(first.objectives.size(), 3u);
  const content::ObjectiveSpec& tutorial = first.objectives.front();
  ASSERT_FALSE(tutorial.tutorial.empty()) << "level 1 opens with its tutorial";
  bool camera = false;
  std::optional<Vec2> last = flat(first.spawn.position);
  for (const content::TutorialStepSpec& step : tutorial.tutorial) {
    SCOPED_TRACE("step of line " + std::to_string(step.line));
    camera = camera || step.action == "NextCamera";
    if (!step.at) continue;
    const Vec2 p = flat(*step.at);
    EXPECT_TRUE(under(p, CityPieceKind::Road)) << "a point the car can drive to";
    // Reached during the 3 s before the step shows, a point would be passed unseen.
    EXPECT_GE(glm::length(p - *last), kStepSpacing);
    last = p;
  }
  EXPECT_TRUE(camera) << "a step teaches the camera";
  EXPECT_TRUE(tutorial.tutorial.back().at.has_value()) << "the last step is the parking";
  ASSERT_TRUE(first.objectives[1].bay);
  EXPECT_EQ(first.objectives[1].bay->role, content::BayRole::PickUp);
  EXPECT_EQ(first.objectives[1].bay->entry, BayEntry::NoseFirst);
  ASSERT_TRUE(first.objectives.back().bay);
  EXPECT_EQ(first.objectives.back().bay->role, content::BayRole::DropOff);
}

TEST_F(CareerLevels, BaysStandInTheRightHandLaneOrAcrossTheQuayWithWaterBehind) {
  int tailFirst = 0;
  for (const content::LevelSpec& level : career.levels) {
    bool pickUpSeen = false;
    for (const content::ObjectiveSpec& o : level.objectives) {
      if (!o.bay) continue;
      const BaySpec& bay = *o.bay;
      SCOPED_TRACE("level " + std::to_string(level.number) + ", bay of line " + std::to_string(bay.line));
      EXPECT_FALSE(o.instruction.empty());
      if (bay.role == content::BayRole::PickUp) {
        EXPECT_FALSE(pickUpSeen) << "one passenger per level";
        pickUpSeen = true;
      } else {
        EXPECT_TRUE(pickUpSeen) << "a drop-off follows the pick-up";
      }
      const Vec2 c = flat(bay.pose.position);
      const auto shape = corners(c, bay.pose.heading, bay.width, bay.length);
      // Its paint lies on the surface, not under it.
      EXPECT_NEAR(bay.pose.position.y, groundTop(c), 0.01f);
      if (bay.entry == BayEntry::TailFirst) {
        ++tailFirst;
        // Across the promenade, its nose towards the waterfront street, the water behind.
        for (const Vec2& k : shape) EXPECT_TRUE(under(k, CityPieceKind::Quay)) << k.x << ", " << k.y;
        const Vec2 nose = headingVector(bay.pose.heading);
        EXPECT_LT(nose.y, -0.999f) << "the nose faces south, to the street";
        EXPECT_GT(c.y + bay.length * 0.5f + 5.f, city.harbourEdge) << "water within 5 m behind";
        EXPECT_GE(junctionDistance({c.x, city.harbourEdge - 15.f}), kJunctionClearance);
        continue;
      }
      const Lane lane = laneAt(c, bay.pose.heading);
      ASSERT_NE(lane.road, nullptr) << "on a road";
      EXPECT_GT(std::abs(glm::dot(lane.along, headingVector(bay.pose.heading))), 0.999f) << "along the lane";
      EXPECT_GE(lane.offsetRight, 1.5f) << "in the right-hand lane";
      EXPECT_LE(lane.offsetRight + bay.width * 0.5f, city.roadWidth * 0.5f) << "inside the kerb";
      EXPECT_GE(lane.offsetRight + bay.width * 0.5f, city.roadWidth * 0.5f - 0.5f) << "at the kerb";
      for (const Vec2& k : shape) EXPECT_TRUE(under(k, CityPieceKind::Road));
      EXPECT_GE(junctionDistance(c), kJunctionClearance);
      for (const CityPiece& piece : city.pieces) {
        if (piece.kind != CityPieceKind::Crossing) continue;
        EXPECT_FALSE(overlaps(shape, piece, 1.f)) << "clear of crossings";
      }
    }
    EXPECT_TRUE(pickUpSeen) << "level " << level.number;
  }
  EXPECT_GE(tailFirst, 1);
}

TEST_F(CareerLevels, PassengersAndDropOffPointsWaitOnThePavementBesideTheirBays) {
  for (const content::LevelSpec& level : career.levels) {
    SCOPED_TRACE("level " + std::to_string(level.number));
    const BaySpec* pickUp = nullptr;
    const BaySpec* last = nullptr;
    for (const content::ObjectiveSpec& o : level.objectives)
      if (o.bay) (o.bay->role == content::BayRole::PickUp ? pickUp : last) = &*o.bay;
    ASSERT_NE(pickUp, nullptr);
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(level.getOff.size(), 1u);
    const Vec2 passenger = flat(level.passenger.position), getOff = flat(level.getOff.front());
    for (const Vec3& standing : {level.passenger.position, level.getOff.front()}) {
      const Vec2 p = flat(standing);
      EXPECT_TRUE(onKind(p, {CityPieceKind::Pavement, CityPieceKind::Quay})) << p.x << ", " << p.y;
      EXPECT_FALSE(city.insideObstacle({p.x, 0.f, p.y}, 0.5f));
      const auto ground = city.walkableHeightAt({p.x, 0.f, p.y});
      ASSERT_TRUE(ground);
      EXPECT_NEAR(standing.y, *ground, 0.05f) << "standing on the ground, not in it";
    }
    EXPECT_LT(glm::length(passenger - flat(pickUp->pose.position)), 6.f) << "beside the pick-up bay";
    EXPECT_LT(glm::length(getOff - flat(last->pose.position)), 6.f) << "beside the last bay";
  }
}

TEST_F(CareerLevels, ItemsFrameBaysOrNarrowALaneButNeverCloseOne) {
  for (const content::LevelSpec& level : career.levels) {
    for (const content::ItemSpec& item : level.items) {
      SCOPED_TRACE("level " + std::to_string(level.number) + ", item of line " + std::to_string(item.line));
      const bool cone = item.kind == "cone";
      const Vec2 c = flat(item.pose.position);
      EXPECT_NEAR(item.pose.position.y, groundTop(c), 0.01f) << "standing on the surface";
      // A barrier is 2 m across its heading and 0.3 m along it; a cone 0.4 m.
      const auto shape = cone ? corners(c, 0.f, 0.4f, 0.4f) : corners(c, item.pose.heading, 2.f, 0.3f);
      for (const content::ObjectiveSpec& o : level.objectives) {
        if (!o.bay) continue;
        const auto bay =
            corners(flat(o.bay->pose.position), o.bay->pose.heading, o.bay->width, o.bay->length);
        Vec2 lo(1e9f), hi(-1e9f);
        for (const Vec2& k : bay) lo = glm::min(lo, k), hi = glm::max(hi, k);
        for (const Vec2& k : shape)
          EXPECT_FALSE(k.x > lo.x && k.x < hi.x && k.y > lo.y && k.y < hi.y) << "not inside a bay";
      }
      if (!under(c, CityPieceKind::Road)) {
        EXPECT_TRUE(onKind(c, {CityPieceKind::Pavement, CityPieceKind::Quay})) << c.x << ", " << c.y;
        continue;
      }
      // On the carriageway: within one lane, never over the centre line, leaving the
      // car at least 2 m of its own lane beside it.
      const Lane lane = laneAt(c, 0.f);
      float lo = 1e9f, hi = -1e9f;
      const Vec2 across = content::rightOf(lane.along);
      const CityPiece& road = *lane.road;
      const Vec2 centre = lane.along.x != 0.f ? Vec2(c.x, road.center.z) : Vec2(road.center.x, c.y);
      for (const Vec2& k : shape) {
        const float o = glm::dot(k - centre, across);
        lo = std::min(lo, o), hi = std::max(hi, o);
      }
      EXPECT_TRUE(lo >= 0.f || hi <= 0.f) << "clear of the centre line";
      EXPECT_GE(city.roadWidth * 0.5f - (hi - lo), 2.f) << "room left in its lane";
      EXPECT_GE(junctionDistance(c), kJunctionClearance);
    }
  }
}

}  // namespace
