/*
 * Builds the countdown and bill texts with integer arithmetic only, so fractions are dropped.
 */
#include "game/session/bill_format.h"

#include <cstdlib>

std::string twoDigit(std::int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

std::string minutesSeconds(std::int64_t minutes, std::int64_t seconds) {
  return twoDigit(minutes) + ":" + twoDigit(seconds);
}

BillTexts billTexts(std::int64_t wholeSeconds) {
  // 100 s give 600 units: 600 / 54 is 11 and 600 mod 38 is 30, hence "11.30 Km".
  const std::int64_t units = 6 * wholeSeconds;
  return {minutesSeconds(wholeSeconds / 60, wholeSeconds % 60),
          twoDigit(units / 54) + "." + twoDigit(units % 38) + " Km"};
}
