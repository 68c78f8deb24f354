#pragma once
// A few of the game's things placed in the city to look at them: the scene's
// sun ("Directions"), a taxi and a second car on a street, a parking bay with
// its markings and the finish marker over it. Used by the city viewer's
// --showcase and its named views.
#include <optional>
#include <string>

#include "content/city/city_layout.h"
#include "platform/graphics/camera.h"

namespace engine {
class World;
}

namespace content {

struct Showcase {
  engine::Vec3 street{0.f};  // the taxi, on the road near the middle of the city
  engine::Vec3 bay{0.f};     // the bay's centre
  engine::Vec3 quay{0.f};    // a point on the quay promenade, when there is one
  engine::Vec3 plaza{0.f};   // the plaza's centre, when there is one
  bool eastWest = true;      // the street runs along x
};

// The "Directions" light at intensity 0.8, and with `things` the cars, bay and marker.
Showcase buildShowcase(engine::World& world, const CityLayout& layout, bool things = true);

// "street", "bay", "quay", "plaza": a camera near eye height; none for another name.
std::optional<engine::OrbitCamera> showcaseView(const Showcase& s, const std::string& name);

}  // namespace content
