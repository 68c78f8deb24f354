#pragma once
// The drivable streets as a graph: junctions and street ends joined along the
// centre lines, read from the city's road pieces. Routes run on the centre
// lines and are then moved into the right-hand lane.
#include <optional>
#include <vector>

#include "content/city/city_layout.h"
#include "platform/math/math.h"

namespace content {

class RoadGraph {
 public:
  struct Edge {
    int to = 0;
    float length = 0.f;  // metres
  };
  struct Node {
    engine::Vec2 p{0.f};  // x, z on the centre line
    std::vector<Edge> edges;
  };
  // A point on a street's centre line, on the stretch between nodes a and b.
  struct RoadPoint {
    engine::Vec2 p{0.f};
    int a = -1, b = -1;
    float distance = 0.f;  // from the queried point, metres
  };

  static RoadGraph fromCity(const CityLayout& city);
  // For tests and small fixtures: straight streets given by their centre lines.
  static RoadGraph fromStreets(const std::vector<std::pair<engine::Vec2, engine::Vec2>>& streets,
                               float roadWidth);

  const std::vector<Node>& nodes() const { return nodes_; }
  float roadWidth() const { return roadWidth_; }
  // Distance of a lane's centre right of the street's centre line.
  float laneOffset() const { return roadWidth_ * 0.25f; }

  std::optional<RoadPoint> nearest(engine::Vec2 p) const;
  // True when the point lies on the carriageway at least `margin` from its edges
  // (kerbs and street ends); junctions count as road.
  bool onRoad(engine::Vec2 p, float margin = 0.f) const;

  // Centre-line points from the street point nearest `from` to the one nearest
  // `to`. A start against `heading` costs a turn-round; with `arrival` set the
  // last stretch must run that way (so the goal lies in the right-hand lane).
  // Empty when either end is off the streets or no way exists.
  std::vector<engine::Vec2> route(engine::Vec2 from, engine::Vec2 heading, engine::Vec2 to,
                                  std::optional<engine::Vec2> arrival = std::nullopt) const;

  // A centre-line route moved into the right-hand lane: straight stretches
  // offset, corners where the offset lines meet, turn-rounds widened.
  std::vector<engine::Vec2> toLane(const std::vector<engine::Vec2>& centre) const;

 private:
  int addNode(engine::Vec2 p);
  void link(int a, int b);

  std::vector<Node> nodes_;
  float roadWidth_ = 8.f;
};

// Right of a heading on the ground (x east, z north, y up).
inline engine::Vec2 rightOf(engine::Vec2 heading) { return {heading.y, -heading.x}; }

}  // namespace content
