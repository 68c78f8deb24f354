/*
 * Converts a name to its number, so "007" gives 7.
 */
#include "game/menus/numbered_names.h"

#include <charconv>

std::optional<int> decimalName(std::string_view name) {
  if (name.empty() || name.size() > 9) return std::nullopt;
  // from_chars alone would take "-5" and read "12a" as 12.
  for (char c : name)
    if (c < '0' || c > '9') return std::nullopt;
  int value = 0;
  std::from_chars(name.data(), name.data() + name.size(), value);
  return value;
}
