/*
 * Looks page names up in the current build settings, where an empty address means there is nothing
 * to open.
 */
#include "game/services/outside_pages.h"

#include "game/services/promo_catalogue.h"
#include "platform/app/application.h"
#include "platform/services/build_settings.h"

std::string pageAddress(std::string_view name) {
  return engine::BuildSettings::current().page(std::string(name));
}

void openPage(std::string_view name) {
  const std::string address = pageAddress(name);
  if (!address.empty()) engine::Application::openURL(address);
}

std::string storePageOf(std::string_view bundleId) {
  const std::string base = pageAddress(pages::kStorePage);
  // The id is not appended to an empty base, since callers test for emptiness.
  return base.empty() ? std::string() : storePageFor(base, bundleId);
}
