#pragma once
// Timed rewards: a list of prizes, one claimable every interval, in turn.
// The module keeps its own clock reading in stored settings (the reading at
// the last claim, and the next prize's index); a clock that goes backwards
// gives nothing extra: the interval counts again from the earlier reading,
// and a claim inside the interval is refused.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct TimedPrize {
  std::string name;
  int reward = 0;  // coins
};

class TimedRewards {
 public:
  // Seconds on the module's clock. The shipped clock is the system's calendar
  // time, the one thing here meant to follow the real world; tests set their own.
  using Clock = std::function<std::int64_t()>;
  static Clock systemClock();

  TimedRewards(std::vector<TimedPrize> prizes, std::int64_t intervalSeconds, Clock clock = systemClock(),
               std::string keyPrefix = "TimedRewards");

  // The build's prizes and interval (build_settings.json, "timed_rewards").
  static TimedRewards fromBuildSettings(Clock clock = systemClock());

  // True when a prize can be claimed now.
  bool available();
  // Seconds until the next prize (0 when one is available).
  std::int64_t secondsUntilNext();
  // The prize that the next claim gives.
  const TimedPrize* nextPrize() const;
  int nextIndex() const;
  // Claims the next prize once per interval: its index, or none when not yet.
  // The caller pays it (coins, saving, interface).
  std::optional<int> claim();
  const std::vector<TimedPrize>& prizes() const { return prizes_; }
  std::int64_t interval() const { return interval_; }

 private:
  std::int64_t readClock();
  std::int64_t stored(const std::string& key, std::int64_t fallback) const;
  void store(const std::string& key, std::int64_t value) const;

  std::vector<TimedPrize> prizes_;
  std::int64_t interval_;
  Clock clock_;
  std::string prefix_;
};

}  // namespace engine
