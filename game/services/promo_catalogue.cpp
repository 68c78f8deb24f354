/*
 * Reads a developer's catalogue into a list of games and builds store addresses from bundle ids. A
 * catalogue that can't be read or parsed ends the load with an empty list, while a faulty entry
 * costs only itself. The texts are copied into each entry, so the list outlives the XML document.
 */
#include "game/services/promo_catalogue.h"

#include <pugixml.hpp>

#include "platform/log/log.h"
#include "platform/resources/resources.h"

namespace {

std::string childText(const pugi::xml_node& game, const char* name) {
  return game.child(name).text().as_string();
}

}  // namespace

std::vector<Games> loadPromoCatalogue(std::string_view developer) {
  const std::string path = "CrossPromotion/Developers/" + std::string(developer);
  std::vector<Games> games;
  const std::optional<std::string> text = engine::Resources::loadText(path);
  if (!text) {
    engine::Debug::error("Cross promotion off: no catalogue at " + path);
    return games;
  }
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(text->data(), text->size());
  if (!parsed) {
    engine::Debug::error("Cross promotion off: catalogue " + path + " is not valid XML (" +
                         parsed.description() + " at byte " + std::to_string(parsed.offset) + ")");
    return games;
  }
  const pugi::xml_node root = doc.document_element();
  for (const pugi::xml_node& game : root.children()) {
    // Stray text between the elements is a child node too, but describes no game.
    if (game.type() != pugi::node_element) continue;
    Games entry{childText(game, "name"), {}, childText(game, "bundleid"), childText(game, "appid")};
    if (entry.BundleID.empty()) {
      engine::Debug::error("Cross promotion: a game in " + path + " has no bundleid; left out");
      continue;
    }
    // The bundle id names the icon file, so the check for an empty id has to come first.
    const std::string iconPath = "CrossPromotion/Icons/" + std::string(developer) + "/" + entry.BundleID;
    const auto icon = engine::Resources::resolve(iconPath, {".png"});
    if (!icon) {
      engine::Debug::error("Cross promotion: no icon " + iconPath + ".png for " + entry.Name + "; left out");
      continue;
    }
    entry.Icon = icon->string();
    games.push_back(std::move(entry));
  }
  return games;
}

std::string storePageFor(std::string_view base, std::string_view id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url(base);
  // The byte must be unsigned: a negative char would shift to a negative index into kHex. A space
  // (0x20) becomes "%20", and a two-byte UTF-8 letter becomes two escapes.
  for (unsigned char c : id) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0x0f];
    }
  }
  return url;
}
