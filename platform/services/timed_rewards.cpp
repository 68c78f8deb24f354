#include "platform/services/timed_rewards.h"

#include <charconv>
#include <chrono>
#include <limits>

#include "platform/log/log.h"
#include "platform/services/build_settings.h"
#include "platform/settings/stored_settings.h"

namespace engine {

TimedRewards::Clock TimedRewards::systemClock() {
  return [] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
}

TimedRewards::TimedRewards(std::vector<TimedPrize> prizes, std::int64_t intervalSeconds, Clock clock,
                           std::string keyPrefix)
    : prizes_(std::move(prizes)),
      interval_(intervalSeconds > 0 ? intervalSeconds : 1),
      clock_(clock ? std::move(clock) : systemClock()),
      prefix_(std::move(keyPrefix)) {
  if (intervalSeconds <= 0) Debug::warning("Timed rewards: the interval must be positive; 1 second used");
}

TimedRewards TimedRewards::fromBuildSettings(Clock clock) {
  const BuildSettings& b = BuildSettings::current();
  return TimedRewards(b.timedPrizes, b.timedRewardInterval, std::move(clock));
}

std::int64_t TimedRewards::stored(const std::string& key, std::int64_t fallback) const {
  const std::string text = StoredSettings::getString(prefix_ + "." + key);
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? v : fallback;
}

void TimedRewards::store(const std::string& key, std::int64_t value) const {
  StoredSettings::setString(prefix_ + "." + key, std::to_string(value));
}

std::int64_t TimedRewards::readClock() {
  const std::int64_t now = clock_();
  // A claim stamped after now means the clock went back: the interval counts
  // again from now, so winding the clock back and forth never pays twice, and
  // never locks the prize for long.
  const std::string key = prefix_ + ".LastClaim";
  if (StoredSettings::hasKey(key) && stored("LastClaim", now) > now) store("LastClaim", now);
  return now;
}

bool TimedRewards::available() { return secondsUntilNext() == 0 && !prizes_.empty(); }

std::int64_t TimedRewards::secondsUntilNext() {
  const std::int64_t now = readClock();
  // The first prize waits for nobody; an unreadable reading counts as none.
  const std::int64_t last = stored("LastClaim", std::numeric_limits<std::int64_t>::min());
  if (last == std::numeric_limits<std::int64_t>::min()) return 0;
  const std::int64_t due = last + interval_;
  return due > now ? due - now : 0;
}

int TimedRewards::nextIndex() const {
  if (prizes_.empty()) return 0;
  const std::int64_t i = stored("Index", 0);
  return i >= 0 && i < static_cast<std::int64_t>(prizes_.size()) ? static_cast<int>(i) : 0;
}

const TimedPrize* TimedRewards::nextPrize() const {
  return prizes_.empty() ? nullptr : &prizes_[nextIndex()];
}

std::optional<int> TimedRewards::claim() {
  if (!available()) return std::nullopt;
  const int i = nextIndex();
  store("LastClaim", readClock());
  store("Index", (i + 1) % static_cast<int>(prizes_.size()));
  // Written at once: a claim lost to a crash could be claimed again.
  StoredSettings::save();
  return i;
}

}  // namespace engine
