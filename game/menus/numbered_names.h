#pragma once
// Level buttons are ordered by the decimal number each one's scene object is
// named with.
#include <optional>
#include <string_view>

// The value of a name made only of decimal digits (at most 9, so it fits),
// nothing otherwise.
std::optional<int> decimalName(std::string_view name);
