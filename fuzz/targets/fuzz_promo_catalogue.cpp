// The cross-promotion catalogue (CrossPromotion/Developers/<developer>.xml),
// read as a resource the way the panel reads it, with the shipped games'
// icons beside it. Every game it keeps has a bundle id and an icon inside the
// resource root, and the store address made from its ids changes nothing
// beyond their own part.
#include <cctype>

#include "fuzz_support.h"
#include "game/services/promo_catalogue.h"
#include "platform/resources/resources.h"

namespace {

// `url` is `base` followed by letters, digits, ".-_" and %XX escapes only.
bool confined(const std::string& url, const std::string& base) {
  if (url.rfind(base, 0) != 0) return false;
  for (std::size_t i = base.size(); i < url.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (c == '%') {
      if (i + 2 >= url.size() || !std::isxdigit(static_cast<unsigned char>(url[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(url[i + 2])))
        return false;
      i += 2;
    } else if (!std::isalnum(c) && c != '.' && c != '-' && c != '_') {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool setUp = [] {
    fuzz::quietLog();
    engine::Resources::setRoot(fuzz::scratch());
    for (const char* id : {"city.taxi.busroute", "city.taxi.ferry", "city.taxi.nighttram"})
      fuzz::writeFile(fuzz::scratch() / "CrossPromotion" / "Icons" / "Fuzz" / (std::string(id) + ".png"),
                      "png");
    return true;
  }();
  (void)setUp;
  fuzz::writeFile(fuzz::scratch() / "CrossPromotion" / "Developers" / "Fuzz.xml", fuzz::asText(data, size));
  const std::string root = fuzz::fs::canonical(fuzz::scratch()).string() + "/";
  for (const Games& game : loadPromoCatalogue("Fuzz")) {
    fuzz::check(!game.BundleID.empty());
    fuzz::check(game.Icon.rfind(root, 0) == 0);
    const std::string base = "https://store.invalid/app?id=";
    fuzz::check(confined(storePageFor(base, game.BundleID), base));
    fuzz::check(confined(storePageFor(base, game.AppID), base));
  }
  return 0;
}
