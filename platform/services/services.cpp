/*
 * Gives a world local advertising and consent services, lets either be replaced, and steps both.
 * Placeholder frames belong to the local advertising alone, so a cast decides whether there are
 * frames to handle.
 */
#include "platform/services/services.h"

#include "platform/services/local.h"

namespace engine {

Services::Services(World& world)
    : world_(world), ads_(std::make_unique<LocalAdvertising>()), consent_(std::make_unique<LocalConsent>()) {}

Services::~Services() = default;

void Services::setAds(std::unique_ptr<AdvertisingService> ads) {
  // Null is ignored, so ads() can dereference its pointer unchecked.
  if (!ads) return;
  // The old service's frames go with it.
  if (auto* local = dynamic_cast<LocalAdvertising*>(ads_.get())) local->hidePlaceholders(world_);
  ads_ = std::move(ads);
}

void Services::setConsent(std::unique_ptr<ConsentService> consent) {
  if (consent) consent_ = std::move(consent);
}

std::vector<AdPlaceholder> Services::placeholders() const {
  const auto* local = dynamic_cast<const LocalAdvertising*>(ads_.get());
  return local ? local->placeholders() : std::vector<AdPlaceholder>{};
}

void Services::frameStep(float dt) {
  ads_->frameStep(dt);
  consent_->frameStep(dt);
  // Comes after the steps, so the overlay shows the state they left.
  if (auto* local = dynamic_cast<LocalAdvertising*>(ads_.get())) local->showPlaceholders(world_);
}

}  // namespace engine
