#pragma once
// What the city viewer adds over the drawn city: the crowd's anchors and
// market places, a panel about them and the picked piece, and figures
// standing about the pavements to see how a crowd draws.
#include "content/city/city_layout.h"
#include "platform/render/viewer.h"

namespace cityview {

// Places `count` people on walkable ground near the anchors: most stroll to and fro, the rest
// greet, trade, court, fight, eat, lie dying or shuffle as zombies.
void addFigures(engine::World& world, const content::CityLayout& layout, int count);

class CityOverlay {
 public:
  explicit CityOverlay(const content::CityLayout& layout) : layout_(layout) {}
  void frame(engine::ViewerFrame& f);

 private:
  const content::CityLayout& layout_;
  bool showAnchors_ = false;
  bool showMarkets_ = false;
};

}  // namespace cityview
