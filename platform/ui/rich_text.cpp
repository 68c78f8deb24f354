/*
 * Prepares label text for drawing by removing known markup tags and by turning tabs into spaces.
 * The two functions are independent, single-pass and return new strings.
 */
#include "platform/ui/rich_text.h"

namespace engine {
namespace {
// Length of the markup tag at the start of s, or 0 when s does not start with one.
std::size_t tagLength(std::string_view s) {
  // The caller has already checked that s starts with '<', so close is at least 1.
  const std::size_t close = s.find('>');
  if (close == std::string_view::npos) return 0;
  std::string_view body = s.substr(1, close - 1);
  if (!body.empty() && body.front() == '/') body.remove_prefix(1);
  if (body == "b" || body == "i" || body == "color" || body == "size") return close + 1;
  // A value must follow the '=' and closing tags take none: "<color=red>" gives 11, "<size=>"
  // gives 0.
  for (std::string_view valued : {"color=", "size="})
    if (body.size() > valued.size() && body.substr(0, valued.size()) == valued && s[1] != '/')
      return close + 1;
  return 0;
}
}  // namespace

std::string stripRichText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '<') {
      if (const std::size_t n = tagLength(text.substr(i))) {
        i += n;
        continue;
      }
    }
    // A '<' that opens no tag is kept and scanning resumes right after it, so "<<b>" becomes "<".
    out.push_back(text[i++]);
  }
  return out;
}

std::string expandTabs(std::string_view text, int tabSize) {
  if (tabSize < 1) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t column = 0;
  for (char c : text) {
    if (c == '\t') {
      // At column 5 with tabSize 4 this is 4 - 1 = 3 spaces, reaching column 8.
      const std::size_t n = static_cast<std::size_t>(tabSize) - column % static_cast<std::size_t>(tabSize);
      out.append(n, ' ');
      column += n;
    } else {
      out.push_back(c);
      column = c == '\n' ? 0 : column + 1;
    }
  }
  return out;
}

}  // namespace engine
