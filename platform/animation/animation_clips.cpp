/*
 * Keeps one process-wide list of animation clips, fed from JSON library files and from
 * controllers. loadLibrary reads a file once, has parseLibrary check it in full and appends its
 * clips only if no fault was found. Entries remember which source they came from, so the
 * controllers' clips can be dropped while the library clips stay. The list keeps the order of
 * adding, and lastClipNamed lets later clips win over earlier ones.
 */
#include "platform/animation/animation_clips.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/log/log.h"
#include "platform/resources/resources.h"

namespace engine {
namespace {

struct Entry {
  bool fromController = false;
  AnimationClip clip;
};

struct Catalogue {
  std::vector<Entry> entries;
  std::vector<std::string> librariesTried;  // loaded or failed, so each is read once
};

Catalogue& catalogue() {
  static Catalogue c;
  return c;
}

// The clips of one library text; the first fault found is returned in *error.
std::vector<AnimationClip> parseLibrary(const std::string& text, std::string* error) {
  using nlohmann::json;
  // With exceptions off, malformed text gives a discarded value instead of a throw.
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) {
    *error = "not valid JSON";
    return {};
  }
  if (!root.is_object() || !root.contains("clips") || !root.at("clips").is_array()) {
    *error = "expected an object with a \"clips\" array";
    return {};
  }
  for (auto it = root.begin(); it != root.end(); ++it) {
    if (it.key() != "clips") {
      *error = "unknown key \"" + it.key() + "\"";
      return {};
    }
  }
  std::vector<AnimationClip> clips;
  for (const json& c : root.at("clips")) {
    // Counts from 1: with two clips accepted, the next one is "clip 3".
    const std::string where = "clip " + std::to_string(clips.size() + 1);
    if (!c.is_object()) {
      *error = where + " is not an object";
      return {};
    }
    for (auto it = c.begin(); it != c.end(); ++it) {
      // Unknown keys are refused, so a misspelt "lenght" is reported instead of silently leaving
      // the default of 1 second.
      if (it.key() != "name" && it.key() != "length" && it.key() != "loop") {
        *error = "unknown key \"" + it.key() + "\" in " + where;
        return {};
      }
    }
    if (!c.contains("name") || !c.at("name").is_string() || c.at("name").get<std::string>().empty()) {
      *error = where + " needs a non-empty \"name\"";
      return {};
    }
    AnimationClip clip;
    clip.name = c.at("name").get<std::string>();
    if (c.contains("length")) {
      // The type is tested first, as reading a string as a double would throw. Zero and negative
      // lengths are refused.
      if (!c.at("length").is_number() || !std::isfinite(c.at("length").get<double>()) ||
          c.at("length").get<double>() <= 0) {
        *error = "\"length\" of \"" + clip.name + "\" must be a number above 0";
        return {};
      }
      clip.length = c.at("length").get<float>();
    }
    if (c.contains("loop")) {
      if (!c.at("loop").is_boolean()) {
        *error = "\"loop\" of \"" + clip.name + "\" must be true or false";
        return {};
      }
      clip.loop = c.at("loop").get<bool>();
    }
    clips.push_back(std::move(clip));
  }
  return clips;
}

}  // namespace

bool AnimationClips::loadLibrary(std::string_view path) {
  Catalogue& cat = catalogue();
  for (const std::string& tried : cat.librariesTried)
    if (tried == path) return false;
  // Noted before the read, so a missing or faulty file is not tried again until clear.
  cat.librariesTried.emplace_back(path);
  // Absent, or refused and reported by the resources.
  const std::optional<std::string> text = Resources::readFile(path, {".json"});
  if (!text) return false;
  std::string error;
  const std::vector<AnimationClip> clips = parseLibrary(*text, &error);
  if (!error.empty()) {
    Debug::error("animation clip library \"" + std::string(path) + "\": " + error);
    return false;
  }
  for (const AnimationClip& c : clips) cat.entries.push_back({false, c});
  // An empty "clips" array is valid but adds nothing, so it gives false without an error.
  return !clips.empty();
}

std::vector<AnimationClip> AnimationClips::loaded() {
  std::vector<AnimationClip> out;
  out.reserve(catalogue().entries.size());
  for (const Entry& e : catalogue().entries) out.push_back(e.clip);
  return out;
}

void AnimationClips::addControllerClips(const std::vector<AnimationClip>& clips) {
  for (const AnimationClip& c : clips) catalogue().entries.push_back({true, c});
}

void AnimationClips::forgetControllerClips() {
  auto& entries = catalogue().entries;
  std::erase_if(entries, [](const Entry& e) { return e.fromController; });
}

// Also forgets which libraries were tried, so they can be read again.
void AnimationClips::clear() { catalogue() = Catalogue{}; }

// The last match wins: of two clips named "Walk", 1 s and then 2 s long, the 2 s one is returned.
// If excluded equals name, nothing is found.
std::optional<AnimationClip> lastClipNamed(const std::vector<AnimationClip>& clips, std::string_view name,
                                           std::string_view excluded) {
  std::optional<AnimationClip> found;
  for (const AnimationClip& c : clips)
    if (c.name == name && c.name != excluded) found = c;
  return found;
}

}  // namespace engine
