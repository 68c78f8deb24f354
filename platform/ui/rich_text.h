#pragma once
// The markup of text labels: <b>, <i>, <color=#rrggbb or name>, <size=n>
// and their closing tags. Anything else in angle brackets is shown as typed.
#include <string>
#include <string_view>

namespace engine {

std::string stripRichText(std::string_view text);
// Tabs become spaces up to the next multiple of tabSize columns (counted from
// the line's start); a tabSize below 1 leaves tabs as they are.
std::string expandTabs(std::string_view text, int tabSize);

}  // namespace engine
