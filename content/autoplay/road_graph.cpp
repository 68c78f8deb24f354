#include "content/autoplay/road_graph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <queue>

namespace content {

using engine::Vec2;

namespace {

constexpr float kSamePoint = 0.05f;  // metres: points closer than this are one node
constexpr float kTurnRound = 60.f;   // metres a turn-round at the start counts for
constexpr float kTurnCost = 6.f;     // metres a turn at a junction counts for

float cross2(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

// Parameter of p's projection on the segment a-b, and the distance to it.
float project(Vec2 p, Vec2 a, Vec2 b, float& distance) {
  const Vec2 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  const float t = len2 > 0.f ? std::clamp(glm::dot(p - a, ab) / len2, 0.f, 1.f) : 0.f;
  distance = glm::length(p - (a + ab * t));
  return t;
}

}  // namespace

RoadGraph RoadGraph::fromCity(const CityLayout& city) {
  std::vector<std::pair<Vec2, Vec2>> streets;
  for (const CityPiece& piece : city.pieces) {
    if (piece.kind != CityPieceKind::Road) continue;
    const Vec2 c{piece.center.x, piece.center.z};
    const Vec2 half{piece.size.x * 0.5f, piece.size.z * 0.5f};
    if (half.x >= half.y)
      streets.push_back({{c.x - half.x, c.y}, {c.x + half.x, c.y}});
    else
      streets.push_back({{c.x, c.y - half.y}, {c.x, c.y + half.y}});
  }
  return fromStreets(streets, city.roadWidth > 0.f ? city.roadWidth : 8.f);
}

RoadGraph RoadGraph::fromStreets(const std::vector<std::pair<Vec2, Vec2>>& input, float roadWidth) {
  RoadGraph g;
  g.roadWidth_ = roadWidth;
  auto streets = input;
  // A street cut at the edge of a crossing street ends on that street's centre
  // line instead, so the two meet in a junction. A few dozen streets: pairs are cheap.
  for (std::size_t i = 0; i < streets.size(); ++i)
    for (Vec2* end : {&streets[i].first, &streets[i].second})
      for (std::size_t j = 0; j < streets.size(); ++j) {
        if (i == j) continue;
        const Vec2 di = glm::normalize(streets[i].second - streets[i].first);
        const Vec2 dj = glm::normalize(streets[j].second - streets[j].first);
        if (std::abs(cross2(di, dj)) < 0.5f) continue;  // parallel enough: no junction
        float d = 0.f;
        const float t = project(*end, streets[j].first, streets[j].second, d);
        if (d <= roadWidth * 0.5f + 0.01f)
          *end = streets[j].first + (streets[j].second - streets[j].first) * t;
      }

  // Every node on a street: its ends, other streets' ends on it, and crossings.
  for (std::size_t i = 0; i < streets.size(); ++i) {
    const Vec2 a = streets[i].first, b = streets[i].second;
    std::vector<std::pair<float, Vec2>> on;
    auto consider = [&](Vec2 p) {
      float d = 0.f;
      const float t = project(p, a, b, d);
      if (d < kSamePoint) on.push_back({t, a + (b - a) * t});
    };
    consider(a);
    consider(b);
    for (std::size_t j = 0; j < streets.size(); ++j) {
      if (j == i) continue;
      const auto [c, e] = streets[j];
      consider(c);
      consider(e);
      const float den = cross2(b - a, e - c);
      if (std::abs(den) < 1e-6f) continue;
      const float t = cross2(c - a, e - c) / den;
      const float u = cross2(c - a, b - a) / den;
      if (t > 0.f && t < 1.f && u > 0.f && u < 1.f) on.push_back({t, a + (b - a) * t});
    }
    std::sort(on.begin(), on.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    int previous = -1;
    for (const auto& [t, p] : on) {
      const int n = g.addNode(p);
      if (previous >= 0 && previous != n) g.link(previous, n);
      previous = n;
    }
  }
  return g;
}

int RoadGraph::addNode(Vec2 p) {
  // Built once per scene from a few dozen streets, so a plain search is enough.
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (glm::length(nodes_[i].p - p) < kSamePoint) return static_cast<int>(i);
  nodes_.push_back({p, {}});
  return static_cast<int>(nodes_.size() - 1);
}

void RoadGraph::link(int a, int b) {
  for (const Edge& e : nodes_[a].edges)
    if (e.to == b) return;
  const float len = glm::length(nodes_[a].p - nodes_[b].p);
  nodes_[a].edges.push_back({b, len});
  nodes_[b].edges.push_back({a, len});
}

std::optional<RoadGraph::RoadPoint> RoadGraph::nearest(Vec2 p) const {
  std::optional<RoadPoint> best;
  for (std::size_t a = 0; a < nodes_.size(); ++a)
    for (const Edge& e : nodes_[a].edges) {
      if (e.to < static_cast<int>(a)) continue;
      float d = 0.f;
      const float t = project(p, nodes_[a].p, nodes_[e.to].p, d);
      if (!best || d < best->distance)
        best = RoadPoint{nodes_[a].p + (nodes_[e.to].p - nodes_[a].p) * t, static_cast<int>(a), e.to, d};
    }
  return best;
}

bool RoadGraph::onRoad(Vec2 p, float margin) const {
  const float half = roadWidth_ * 0.5f - margin;
  if (half <= 0.f) return false;
  for (std::size_t a = 0; a < nodes_.size(); ++a)
    for (const Edge& e : nodes_[a].edges) {
      if (e.to < static_cast<int>(a)) continue;
      const Vec2 s = nodes_[a].p, d = nodes_[e.to].p - s;
      const float len = glm::length(d);
      if (len < 1e-6f) continue;
      const Vec2 u = d / len;
      // A street's rectangle: no rounded ends, so a dead end stops where the street does.
      const float along = glm::dot(p - s, u);
      const float endMargin = (nodes_[a].edges.size() == 1 ? margin : -half);
      const float endMarginB = (nodes_[e.to].edges.size() == 1 ? margin : -half);
      if (along < endMargin || along > len - endMarginB) continue;
      if (std::abs(cross2(u, p - s)) <= half) return true;
    }
  return false;
}

std::vector<Vec2> RoadGraph::route(Vec2 from, Vec2 heading, Vec2 to, std::optional<Vec2> arrival) const {
  const auto s = nearest(from);
  const auto goal = nearest(to);
  if (!s || !goal) return {};
  // Search states are (node, node it was reached from): whether the car may
  // turn into the goal's stretch depends on the way it arrives.
  constexpr int kStart = -1;
  struct State {
    int at, from;
    float cost;
    int parent;  // index into `states`, -1 for the start
  };
  std::vector<State> states;
  std::map<std::pair<int, int>, int> index;
  using Item = std::pair<float, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  float bestGoal = std::numeric_limits<float>::infinity();
  int bestGoalParent = -2;  // -2: none found; -1: straight from the start

  auto position = [&](int node) { return node == kStart ? s->p : nodes_[node].p; };
  auto reach = [&](int at, int fromNode, float cost, int parent) {
    const auto key = std::make_pair(at, fromNode);
    auto it = index.find(key);
    if (it != index.end() && states[it->second].cost <= cost) return;
    int id;
    if (it == index.end()) {
      id = static_cast<int>(states.size());
      states.push_back({at, fromNode, cost, parent});
      index.emplace(key, id);
    } else {
      id = it->second;
      states[id].cost = cost;
      states[id].parent = parent;
    }
    open.push({cost + glm::length(goal->p - nodes_[at].p), id});
  };
  auto intoGoal = [&](Vec2 at, Vec2 in, float cost, int parent) {
    const Vec2 d = goal->p - at;
    if (arrival && glm::dot(d, *arrival) <= 0.f) return;
    if (glm::length(d) > kSamePoint && glm::dot(d, in) < -1e-3f) return;  // back the way it came
    const float c = cost + glm::length(d);
    if (c < bestGoal) {
      bestGoal = c;
      bestGoalParent = parent;
    }
  };
  auto startCost = [&](Vec2 towards) {
    const Vec2 d = towards - s->p;
    const float len = glm::length(d);
    return len + (glm::dot(d, heading) < 0.f && len > kSamePoint ? kTurnRound : 0.f);
  };

  const bool sameStretch = (s->a == goal->a && s->b == goal->b) || (s->a == goal->b && s->b == goal->a);
  if (sameStretch) {
    const Vec2 d = goal->p - s->p;
    if (glm::length(d) > kSamePoint) intoGoal(s->p, d, startCost(goal->p) - glm::length(d), -1);
  }
  reach(s->a, kStart, startCost(nodes_[s->a].p), -1);
  reach(s->b, kStart, startCost(nodes_[s->b].p), -1);

  while (!open.empty()) {
    const auto [f, id] = open.top();
    open.pop();
    if (f >= bestGoal) break;
    const State st = states[id];
    if (f > st.cost + glm::length(goal->p - nodes_[st.at].p) + 1e-3f) continue;  // stale entry
    const Vec2 here = nodes_[st.at].p;
    Vec2 in = here - position(st.from);
    if (glm::length(in) < kSamePoint) in = heading;
    if (st.at == goal->a || st.at == goal->b) intoGoal(here, in, st.cost, id);
    for (const Edge& e : nodes_[st.at].edges) {
      if (e.to == st.from) continue;  // no turn-round at a junction
      // Nor at the first junction, back along the stretch the car started on.
      if (st.from == kStart && (e.to == s->a || e.to == s->b)) continue;
      const Vec2 out = nodes_[e.to].p - here;
      const float turn = std::abs(cross2(glm::normalize(in), glm::normalize(out))) > 0.5f ? kTurnCost : 0.f;
      reach(e.to, st.at, st.cost + e.length + turn, id);
    }
  }
  if (bestGoalParent == -2) return {};

  std::vector<Vec2> out{goal->p};
  for (int id = bestGoalParent; id >= 0; id = states[id].parent) out.push_back(nodes_[states[id].at].p);
  out.push_back(s->p);
  std::reverse(out.begin(), out.end());
  // Drop repeated points (a start or goal on a node).
  out.erase(
      std::unique(out.begin(), out.end(), [](Vec2 a, Vec2 b) { return glm::length(a - b) < kSamePoint; }),
      out.end());
  return out;
}

std::vector<Vec2> RoadGraph::toLane(const std::vector<Vec2>& centre) const {
  const float off = laneOffset();
  std::vector<Vec2> out;
  if (centre.size() < 2) return centre;
  auto dir = [&](std::size_t i) { return glm::normalize(centre[i + 1] - centre[i]); };
  out.push_back(centre.front() + rightOf(dir(0)) * off);
  for (std::size_t i = 1; i + 1 < centre.size(); ++i) {
    const Vec2 din = dir(i - 1), dout = dir(i);
    const Vec2 rin = rightOf(din), rout = rightOf(dout);
    const float dot = glm::dot(din, dout);
    if (dot > 0.999f) {
      out.push_back(centre[i] + rin * off);
    } else if (dot < -0.99f) {
      // Turn round across the road just past the point.
      out.push_back(centre[i] + rin * off + din * off);
      out.push_back(centre[i] + rout * off + din * off);
    } else {
      const Vec2 a = centre[i] + rin * off, b = centre[i] + rout * off;
      const float t = cross2(b - a, dout) / cross2(din, dout);
      out.push_back(a + din * t);
    }
  }
  out.push_back(centre.back() + rightOf(dir(centre.size() - 2)) * off);
  return out;
}

}  // namespace content
