#pragma once
// The city as data: a street grid read from content/city/city.json and
// expanded into boxes (roads, pavements, crossings, blocks, water) plus the
// points the crowd needs. Headless, so tests and tools read the same city the
// viewer draws.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/mesh_renderer.h"
#include "platform/math/color.h"
#include "platform/math/math.h"

namespace content {

enum class CityPieceKind : std::uint8_t {
  Ground,          // the land under everything; its harbour face is the quay wall
  Road,            // drivable, not walkable
  LaneMarking,     // paint on a road
  Crossing,        // walkable strip across a road
  CrossingStripe,  // paint on a crossing
  Pavement,        // walkable ring round every block, one kerb above the road
  Plaza,           // walkable paved square with the market
  Park,            // walkable grass
  ParkPath,        // walkable path over the grass
  Quay,            // walkable promenade along the harbour
  Building,
  Tree,       // trunk: an obstacle standing on the park
  TreeCrown,  // foliage, above head height
  Stall,      // market stall: an obstacle standing on the plaza
  Fountain,   // an obstacle in the plaza's centre
  Water,
  Count
};

const char* kindName(CityPieceKind kind);
// Pedestrians may walk on it (navigation mesh).
bool isWalkable(CityPieceKind kind);
// Cuts a hole into walkable ground or stands apart from it.
bool isObstacle(CityPieceKind kind);
// Solid for vehicles and bodies (static collider).
bool isSolid(CityPieceKind kind);

// An axis-aligned piece of the city in world metres.
struct CityPiece {
  CityPieceKind kind = CityPieceKind::Ground;
  engine::PrimitiveShape shape = engine::PrimitiveShape::Box;
  engine::Vec3 center{0.f};
  engine::Vec3 size{1.f};
  engine::Color color;

  engine::BoundingBox bounds() const;
  // True when the point's x/z lies on the piece's footprint (edges included).
  bool footprintContains(const engine::Vec3& p) const;
};

// A producer's work place: where it stands at its stall, and where it
// carries its goods when it is a walking (two-state) producer.
struct MarketPlace {
  engine::Vec3 position{0.f};
  engine::Vec3 delivery{0.f};
};

struct CityLayout {
  std::string name;
  engine::Vec2 boundsMin{0.f};  // x, z
  engine::Vec2 boundsMax{0.f};
  float roadWidth = 0.f;      // metres, both lanes
  float pavementWidth = 0.f;  // metres
  float kerbHeight = 0.f;     // metres above the road
  float harbourEdge = 0.f;    // z of the quay wall; water lies beyond it
  float waterLevel = 0.f;     // y of the water surface
  int waterColliders = 0;     // trigger volumes the water is split into along x
  engine::Color waterColor;

  std::vector<CityPiece> pieces;
  // Crowd anchors: spawn points, the walkers' goal tour (in this order) and cemeteries.
  std::vector<engine::Vec3> anchors;
  std::vector<MarketPlace> marketPlaces;
  // The water volume and each collider's share of it.
  engine::BoundingBox water;
  std::vector<engine::BoundingBox> waterColliderBoxes;

  std::size_t count(CityPieceKind kind) const;
  // Highest walkable surface under the point's x/z, if any.
  std::optional<float> walkableHeightAt(const engine::Vec3& p) const;
  // True when the point's x/z is inside a building, tree, stall or fountain.
  bool insideObstacle(const engine::Vec3& p, float margin = 0.f) const;
};

// content/city/city.json under the content folder.
std::filesystem::path defaultCityLayoutPath();
// Reads and expands a layout file; none with the reason when it is missing or malformed.
std::optional<CityLayout> loadCityLayout(const std::filesystem::path& file, std::string& error);
// The shipped layout, for scene builders; a fault goes to the debug log.
std::optional<CityLayout> loadDefaultCityLayout();
std::optional<CityLayout> parseCityLayout(const std::string& jsonText, std::string& error);

}  // namespace content
