#pragma once
// The catalogue of the developer's other games shown by the cross-promotion
// panel: an XML text resource "CrossPromotion/Developers/<developer>" whose
// root holds one element per game with the children "name", "bundleid" and
// "appid"; each game's icon is the picture "CrossPromotion/Icons/<developer>/<bundleid>".
#include <string>
#include <string_view>
#include <vector>

struct Games {
  std::string Name;
  std::string Icon;  // file of the icon picture
  std::string BundleID;
  std::string AppID;
};

// The games in document order. A missing or malformed catalogue gives none;
// a game without a bundle id or without its icon is left out. Each problem
// is one error line naming the catalogue.
std::vector<Games> loadPromoCatalogue(std::string_view developer);

// `base` followed by `id` with every character outside letters, digits, '.',
// '-' and '_' percent-encoded, so an id read from a file cannot change the
// address beyond its own part.
std::string storePageFor(std::string_view base, std::string_view id);
