#include "platform/settings/stored_settings.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

#include "platform/app/application.h"
#include "platform/files/atomic_file.h"
#include "platform/log/log.h"

namespace engine {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// File layout: one object per kind, so a key's kind survives the round trip
// exactly (a float 2.0 never comes back as an int).
//   { "int": { "PlayerControl": 1 }, "float": { ... }, "string": { ... } }
constexpr const char* kIntSection = "int";
constexpr const char* kFloatSection = "float";
constexpr const char* kStringSection = "string";

using Value = std::variant<int, float, std::string>;

struct SettingsState {
  bool loaded = false;
  std::string loadedFrom;    // the file the values in memory belong to
  std::string explicitPath;  // set by setFilePath; empty: the configuration folder
  std::map<std::string, Value, std::less<>> values;
  bool dirty = false;
  bool fileUnusable = false;  // found unreadable or corrupt; moved aside before the next save
};

SettingsState& st() {
  static SettingsState s;
  return s;
}

std::string currentPath() {
  const SettingsState& s = st();
  if (!s.explicitPath.empty()) return s.explicitPath;
  return (fs::path(Application::configPath()) / "settings.json").string();
}

void reportUnusable(const std::string& path, const std::string& why) {
  st().fileUnusable = true;
  Debug::warning("stored settings file \"" + path + "\" " + why + "; starting with empty settings");
}

// Reads one section into the values; returns how many entries were unusable.
template <class Read>
int readSection(const json& doc, const char* section, Read read) {
  const auto it = doc.find(section);
  if (it == doc.end()) return 0;
  if (!it->is_object()) return 1;
  int bad = 0;
  for (auto e = it->begin(); e != it->end(); ++e) {
    auto& values = st().values;
    if (values.count(e.key())) {
      ++bad;  // a key holds one kind; the first section keeps it
      continue;
    }
    std::optional<Value> v = read(e.value());
    if (!v) {
      ++bad;
      continue;
    }
    values.emplace(e.key(), std::move(*v));
  }
  return bad;
}

void parseInto(const std::string& path, const std::string& text) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    // A syntax error, and also a number outside the double range (a range error).
    reportUnusable(path, std::string("is corrupt (") + e.what() + ")");
    return;
  }
  if (!doc.is_object()) {
    reportUnusable(path, "is corrupt (not a JSON object)");
    return;
  }
  int bad = 0;
  bad += readSection(doc, kIntSection, [](const json& v) -> std::optional<Value> {
    // Unsigned first: a huge one read as signed would wrap round to a small negative.
    if (v.is_number_unsigned()) {
      const auto n = v.get<std::uint64_t>();
      if (n <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return Value(static_cast<int>(n));
      return std::nullopt;
    }
    if (v.is_number_integer()) {
      const auto n = v.get<std::int64_t>();
      if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
        return Value(static_cast<int>(n));
    }
    return std::nullopt;
  });
  bad += readSection(doc, kFloatSection, [](const json& v) -> std::optional<Value> {
    // Beyond the float range the conversion gives infinity; no setting can use that.
    if (!v.is_number()) return std::nullopt;
    const float f = v.get<float>();
    if (!std::isfinite(f)) return std::nullopt;
    return Value(f);
  });
  bad += readSection(doc, kStringSection, [](const json& v) -> std::optional<Value> {
    if (v.is_string()) return Value(v.get<std::string>());
    return std::nullopt;
  });
  if (bad > 0) {
    st().fileUnusable = true;
    Debug::warning("stored settings file \"" + path + "\" is partly corrupt: " + std::to_string(bad) +
                   " entries ignored");
  }
}

void loadFrom(const std::string& path) {
  SettingsState& s = st();
  s.values.clear();
  s.dirty = false;
  s.fileUnusable = false;
  s.loaded = true;
  s.loadedFrom = path;
  std::error_code ec;
  const bool present = fs::exists(fs::symlink_status(path, ec)) && !ec;
  if (!present) return;  // a first run: nothing stored yet
  std::string error;
  const auto text = readWholeFile(path, &error);
  if (!text) {
    reportUnusable(path, "cannot be read (" + error + ")");
    return;
  }
  parseInto(path, *text);
}

// Every access goes through here: the file is read on first use, and again
// when the path in force has changed.
SettingsState& ensureLoaded() {
  SettingsState& s = st();
  const std::string path = currentPath();
  if (s.loaded && s.loadedFrom == path) return s;
  if (s.loaded && s.dirty)
    Debug::warning("unsaved stored settings for \"" + s.loadedFrom +
                   "\" dropped: the settings file is now \"" + path + "\"");
  loadFrom(path);
  return s;
}

template <class T>
const T* lookup(std::string_view key) {
  auto& values = ensureLoaded().values;
  const auto it = values.find(key);
  return it == values.end() ? nullptr : std::get_if<T>(&it->second);
}

void store(std::string_view key, Value v) {
  SettingsState& s = ensureLoaded();
  s.values.insert_or_assign(std::string(key), std::move(v));
  s.dirty = true;
}

json toJson(const SettingsState& s) {
  json doc = {
      {kIntSection, json::object()}, {kFloatSection, json::object()}, {kStringSection, json::object()}};
  for (const auto& [key, v] : s.values) {
    if (const int* i = std::get_if<int>(&v)) doc[kIntSection][key] = *i;
    if (const float* f = std::get_if<float>(&v)) doc[kFloatSection][key] = *f;
    if (const std::string* t = std::get_if<std::string>(&v)) doc[kStringSection][key] = *t;
  }
  return doc;
}
}  // namespace

int StoredSettings::getInt(std::string_view key, int fallback) {
  const int* v = lookup<int>(key);
  return v ? *v : fallback;
}

float StoredSettings::getFloat(std::string_view key, float fallback) {
  const float* v = lookup<float>(key);
  return v ? *v : fallback;
}

std::string StoredSettings::getString(std::string_view key, std::string_view fallback) {
  const std::string* v = lookup<std::string>(key);
  return v ? *v : std::string(fallback);
}

void StoredSettings::setInt(std::string_view key, int value) { store(key, value); }
void StoredSettings::setFloat(std::string_view key, float value) {
  // JSON cannot hold NaN or infinity: it would come back as something else.
  if (!std::isfinite(value)) {
    Debug::warning("stored setting \"" + std::string(key) + "\" not set: " + std::to_string(value) +
                   " is not a finite number");
    return;
  }
  store(key, value);
}
void StoredSettings::setString(std::string_view key, std::string_view value) {
  store(key, std::string(value));
}

bool StoredSettings::hasKey(std::string_view key) {
  auto& values = ensureLoaded().values;
  return values.find(key) != values.end();
}

void StoredSettings::deleteKey(std::string_view key) {
  SettingsState& s = ensureLoaded();
  if (auto it = s.values.find(key); it != s.values.end()) {
    s.values.erase(it);
    s.dirty = true;
  }
}

void StoredSettings::deleteAll() {
  SettingsState& s = ensureLoaded();
  s.values.clear();
  s.dirty = true;
}

bool StoredSettings::save() {
  // Loading first matters: a save before any read must not write an empty
  // set over the stored one.
  SettingsState& s = ensureLoaded();
  const std::string path = s.loadedFrom;
  if (s.fileUnusable) {
    // Asked to save over a file we could not use: keep it beside for repair.
    const std::string aside = path + ".bad";
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) {
      fs::rename(path, aside, ec);
      if (ec)
        Debug::warning("could not keep the unusable stored settings file as \"" + aside +
                       "\": " + ec.message());
      else
        Debug::warning("the unusable stored settings file was kept as \"" + aside + "\"");
    }
    s.fileUnusable = false;
  }
  // Text that is not valid UTF-8 is written with replacement characters
  // rather than failing the whole save.
  const std::string text = toJson(s).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  std::string error;
  if (!writeFileAtomically(path, text, &error)) {
    Debug::warning("stored settings could not be saved to \"" + path + "\": " + error);
    return false;
  }
  s.dirty = false;
  return true;
}

bool StoredSettings::hasUnsavedChanges() {
  const SettingsState& s = st();
  return s.loaded && s.dirty;
}

std::string StoredSettings::filePath() { return currentPath(); }

void StoredSettings::setFilePath(const std::string& path) {
  st().explicitPath = path;
  // The next access notices the new path and reads it.
}

void StoredSettings::reload() {
  SettingsState& s = st();
  s.loaded = false;
  s.values.clear();
  s.dirty = false;
  s.fileUnusable = false;
}

}  // namespace engine
