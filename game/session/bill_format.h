#pragma once
// Texts of the countdown and the fare bill.
#include <cstdint>
#include <string>

// The decimal value padded with leading zeros to at least two digits:
// 7 -> "07", 123 -> "123", -1 -> "-01".
std::string twoDigit(std::int64_t value);

// "mm:ss" of a number of seconds (the countdown and the bill's duration).
std::string minutesSeconds(std::int64_t minutes, std::int64_t seconds);

struct BillTexts {
  std::string time;      // "00:59"
  std::string distance;  // "06.12 Km"
};

// The bill's duration and distance for a trip of `wholeSeconds`. The distance
// is a figure derived from the time alone: 6 units a second, shown as
// (6t / 54) "." (6t mod 38).
BillTexts billTexts(std::int64_t wholeSeconds);
