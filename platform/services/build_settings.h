#pragma once
// Settings of the build, read from a JSON file (build_settings.json beside
// the resource root, i.e. in content/): the advertising application key, the
// outside page addresses, whether local advert placeholders show, the
// answers the local consent service gives, and the timed rewards' prizes. A missing or bad file, or a bad
// key, is reported and the defaults below stand in.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/advertising.h"
#include "platform/services/timed_rewards.h"

namespace engine {

struct BuildSettings {
  std::string appKey;                                   // "app_key"
  std::map<std::string, std::string> pages;             // "pages": name -> address
  bool adPlaceholders = true;                           // "ad_placeholders"
  float rewardedVideoSeconds = 5.f;                     // "rewarded_video_seconds", game time
  bool consentDialogNeeded = true;                      // "consent": {"dialog_needed"
  ConsentZone consentZone = ConsentZone::Gdpr;          //   "zone": "gdpr" | "ccpa" | "none" | "unknown"
  bool consentGiven = true;                             //   "given"
  std::string privacyPolicyUrl;                         //   "privacy_policy_url" }
  std::int64_t timedRewardInterval = 4 * 3600;          // "timed_rewards": {"interval_seconds"
  std::vector<TimedPrize> timedPrizes{{"Coins", 100}};  //   "prizes": [{"name", "reward"}] }

  // The page by name, empty (with a warning) when the build has none.
  std::string page(const std::string& name) const;

  static BuildSettings parse(const std::string& json, std::string* error = nullptr);
  static BuildSettings load(const std::string& path);  // logs what is wrong
  static std::string defaultPath();
  // Loaded once from defaultPath() on first use unless set.
  static const BuildSettings& current();
  static void setCurrent(const BuildSettings& s);
};

}  // namespace engine
