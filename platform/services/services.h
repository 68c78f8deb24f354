#pragma once
// The outside services of one world: world.system<Services>().ads() and
// .consent(). The local implementations stand in until a test or a platform
// build sets others; both are stepped once a frame in game time.
#include <memory>
#include <vector>

#include "platform/core/world.h"
#include "platform/services/advertising.h"
#include "platform/services/local.h"

namespace engine {

class Services : public WorldSystem {
 public:
  explicit Services(World&);
  ~Services() override;

  AdvertisingService& ads() { return *ads_; }
  ConsentService& consent() { return *consent_; }
  void setAds(std::unique_ptr<AdvertisingService> ads);
  void setConsent(std::unique_ptr<ConsentService> consent);

  // The local placeholder frames to draw this frame (none with another service).
  std::vector<AdPlaceholder> placeholders() const;

  void frameStep(float dt) override;

 private:
  World& world_;
  std::unique_ptr<AdvertisingService> ads_;
  std::unique_ptr<ConsentService> consent_;
};

}  // namespace engine
