/*
 * Turns the build's JSON settings into a BuildSettings, starting from the defaults and overwriting
 * one value at a time, so a file with mistakes still gives usable settings. parse reads the text
 * and gathers its complaints into one string; load adds the file access and logs them. current()
 * loads the default file on first use and keeps the result in one slot for the whole process,
 * which setCurrent can fill beforehand or replace later.
 */
#include "platform/services/build_settings.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/log/log.h"
#include "platform/resources/resources.h"

namespace engine {

const char* consentZoneName(ConsentZone z) {
  switch (z) {
    case ConsentZone::Gdpr: return "gdpr";
    case ConsentZone::Ccpa: return "ccpa";
    case ConsentZone::None: return "none";
    // Falls out to the return below, which also covers a value outside the enumerators.
    case ConsentZone::Unknown: break;
  }
  return "unknown";
}

namespace {

// Compares against consentZoneName, so reading and writing share one spelling. The match is exact:
// "gdpr" is found, "GDPR" is not. A new zone must join this list too, or its name is refused.
std::optional<ConsentZone> zoneOf(const std::string& s) {
  for (ConsentZone z : {ConsentZone::Unknown, ConsentZone::Gdpr, ConsentZone::Ccpa, ConsentZone::None})
    if (s == consentZoneName(z)) return z;
  return std::nullopt;
}

// A local static is created on the first call, so it does not depend on the start-up order of
// other globals. Empty means nothing has been loaded or set yet.
std::optional<BuildSettings>& currentSlot() {
  static std::optional<BuildSettings> s;
  return s;
}

}  // namespace

std::string BuildSettings::page(const std::string& name) const {
  auto it = pages.find(name);
  if (it != pages.end()) return it->second;
  Debug::warning("Build settings: no page \"" + name + "\"");
  return {};
}

// When `error` is given it is overwritten in every case, and ends up empty if nothing was wrong.
BuildSettings BuildSettings::parse(const std::string& text, std::string* error) {
  BuildSettings s;
  std::string problems;
  auto problem = [&](const std::string& p) { problems += (problems.empty() ? "" : "; ") + p; };
  // The false turns exceptions off: text that is not JSON gives a discarded value, tested next.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    if (error) *error = "not a JSON object";
    return s;
  }
  // Each key is read on its own: one bad value leaves the others standing.
  auto str = [&](const nlohmann::json& o, const char* key, std::string& out) {
    // An absent key is no problem and leaves the default. The test must come before o[key], which
    // on a const object needs a key that exists.
    if (!o.contains(key)) return;
    if (o[key].is_string())
      out = o[key].get<std::string>();
    else
      problem(std::string("\"") + key + "\" is not text");
  };
  auto flag = [&](const nlohmann::json& o, const char* key, bool& out) {
    if (!o.contains(key)) return;
    if (o[key].is_boolean())
      out = o[key].get<bool>();
    else
      problem(std::string("\"") + key + "\" is not true or false");
  };
  str(j, "app_key", s.appKey);
  flag(j, "ad_placeholders", s.adPlaceholders);
  if (j.contains("rewarded_video_seconds")) {
    const auto& v = j["rewarded_video_seconds"];
    // Both ends are accepted; 600.5 is reported and the default of 5 seconds stays.
    if (v.is_number() && v.get<double>() >= 0.0 && v.get<double>() <= 600.0)
      s.rewardedVideoSeconds = v.get<float>();
    else
      problem("\"rewarded_video_seconds\" is not a number of seconds from 0 to 600");
  }
  if (j.contains("pages")) {
    if (j["pages"].is_object()) {
      for (const auto& [name, v] : j["pages"].items()) {
        if (v.is_string())
          s.pages[name] = v.get<std::string>();
        else
          problem("page \"" + name + "\" is not text");
      }
    } else {
      problem("\"pages\" is not an object");
    }
  }
  if (j.contains("consent")) {
    const auto& c = j["consent"];
    if (c.is_object()) {
      flag(c, "dialog_needed", s.consentDialogNeeded);
      flag(c, "given", s.consentGiven);
      str(c, "privacy_policy_url", s.privacyPolicyUrl);
      std::string zone;
      str(c, "zone", zone);
      // An absent or empty zone, or one str has already reported, skips the lookup and keeps the
      // default.
      if (!zone.empty()) {
        if (auto z = zoneOf(zone))
          s.consentZone = *z;
        else
          problem("consent zone \"" + zone + "\" is not gdpr, ccpa, none or unknown");
      }
    } else {
      problem("\"consent\" is not an object");
    }
  }
  if (j.contains("timed_rewards")) {
    const auto& t = j["timed_rewards"];
    if (!t.is_object()) {
      problem("\"timed_rewards\" is not an object");
    } else {
      if (t.contains("interval_seconds")) {
        const auto& v = t["interval_seconds"];
        // A number written with a fraction, even 3600.0, is not an integer to the parser and is
        // refused.
        if (v.is_number_integer() && v.get<std::int64_t>() > 0)
          s.timedRewardInterval = v.get<std::int64_t>();
        else
          problem("\"interval_seconds\" is not a positive whole number");
      }
      if (t.contains("prizes")) {
        // Collected apart and moved in only when every entry is good: with rewards 100, 250 and -1
        // the third clears ok and the default list stays whole.
        std::vector<TimedPrize> prizes;
        bool ok = t["prizes"].is_array() && !t["prizes"].empty();
        if (ok) {
          for (const auto& p : t["prizes"]) {
            if (!p.is_object() || !p.contains("reward") || !p["reward"].is_number_integer() ||
                p["reward"].get<std::int64_t>() < 0 || p["reward"].get<std::int64_t>() > 1'000'000) {
              ok = false;
              break;
            }
            // Only the reward is required; a name that is missing or not text becomes empty.
            const std::string name =
                p.contains("name") && p["name"].is_string() ? p["name"].get<std::string>() : "";
            prizes.push_back({name, p["reward"].get<int>()});
          }
        }
        if (ok)
          s.timedPrizes = std::move(prizes);
        else
          problem("\"prizes\" is not a list of {\"name\", \"reward\"} with rewards from 0 to 1000000");
      }
    }
  }
  if (error) *error = problems;
  return s;
}

BuildSettings BuildSettings::load(const std::string& path) {
  std::ifstream f(path);
  if (!f) {
    Debug::warning("Build settings: cannot read " + path + "; defaults used");
    return BuildSettings{};
  }
  std::stringstream ss;
  ss << f.rdbuf();
  std::string error;
  BuildSettings s = parse(ss.str(), &error);
  if (!error.empty()) Debug::warning("Build settings " + path + ": " + error + "; defaults used for those");
  return s;
}

// Beside the content, not beside the resource root: a run may serve its
// resources from a private copy of the root for a while.
std::string BuildSettings::defaultPath() {
  return (std::filesystem::path(TAXI_CONTENT_DIR) / "build_settings.json").string();
}

const BuildSettings& BuildSettings::current() {
  auto& s = currentSlot();
  // load gives defaults when the file cannot be read, so the slot is filled either way and the
  // file is not tried again.
  if (!s) s = load(defaultPath());
  return *s;
}

// Assigning to a filled slot changes it in place, so references handed out by current() stay valid
// and show the new values.
void BuildSettings::setCurrent(const BuildSettings& settings) { currentSlot() = settings; }

}  // namespace engine
