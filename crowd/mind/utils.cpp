/*
 * Decodes gene arrays into integers and compares them, with pointer overloads that settle the null
 * case before handing over to the span versions.
 */
#include "crowd/mind/utils.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Crowd {

int Utils::convertFromBinaryValue(std::span<const int> s) {
  constexpr std::int64_t kMax = std::numeric_limits<int>::max();
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != 1) continue;
    // Position 31 alone is worth 2147483648, one above the largest int, so later positions cannot
    // matter.
    if (i >= 31) return static_cast<int>(kMax);
    sum += std::int64_t{1} << i;
  }
  return static_cast<int>(std::min(sum, kMax));
}

int Utils::convertFromBinaryValue(const std::vector<int>* s) {
  return s ? convertFromBinaryValue(std::span<const int>(*s)) : -1;
}

bool Utils::arrayCompare(std::span<const int> a, std::span<const int> b) { return std::ranges::equal(a, b); }

bool Utils::arrayCompare(const std::vector<int>* a, const std::vector<int>* b) {
  return a && b && arrayCompare(std::span<const int>(*a), std::span<const int>(*b));
}

}  // namespace Crowd
