// The city layout file (content/city/city.json) through its reader and expansion.
#include "content/city/city_layout.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (fuzz::quietLog(), true);
  (void)quiet;
  std::string error;
  const auto layout = content::parseCityLayout(std::string(fuzz::asText(data, size)), error);
  fuzz::check(layout.has_value() || !error.empty());
  return 0;
}
