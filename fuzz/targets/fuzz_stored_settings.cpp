// The stored settings file: read on first access, whatever it holds, then
// saved and read again; what was readable must come back unchanged.
#include <cmath>

#include "fuzz_support.h"
#include "platform/settings/stored_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (fuzz::quietLog(), true);
  (void)quiet;
  using engine::StoredSettings;
  fuzz::clearScratch();
  const fuzz::fs::path file = fuzz::scratch() / "settings.json";
  fuzz::writeFile(file, fuzz::asText(data, size));
  StoredSettings::setFilePath(file.string());
  StoredSettings::reload();

  // Keys the game uses and short ones a fuzzer finds quickly.
  static const char* const kKeys[] = {"PlayerControl", "IsFirsttime", "Volume", "a", "b", ""};
  struct Seen {
    bool has;
    int i;
    float f;
    std::string s;
  };
  Seen seen[std::size(kKeys)];
  for (std::size_t k = 0; k < std::size(kKeys); ++k) {
    seen[k] = {StoredSettings::hasKey(kKeys[k]), StoredSettings::getInt(kKeys[k], -7),
               StoredSettings::getFloat(kKeys[k], -7.f), StoredSettings::getString(kKeys[k], "none")};
    fuzz::check(std::isfinite(seen[k].f));
  }
  if (StoredSettings::save()) {
    StoredSettings::reload();
    for (std::size_t k = 0; k < std::size(kKeys); ++k) {
      fuzz::check(StoredSettings::hasKey(kKeys[k]) == seen[k].has);
      fuzz::check(StoredSettings::getInt(kKeys[k], -7) == seen[k].i);
      fuzz::check(StoredSettings::getFloat(kKeys[k], -7.f) == seen[k].f);
      // Text read from JSON is valid UTF-8, so it is written back unchanged.
      fuzz::check(StoredSettings::getString(kKeys[k], "none") == seen[k].s);
    }
  }
  StoredSettings::reload();
  return 0;
}
