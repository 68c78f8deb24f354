/*
 * Serves sound clips by name from one cache for the whole process, writes a clip out as a WAV file
 * and turns an engine's rpm into a playback pitch. get() synthesises a clip on its first request
 * and then hands out the same shared object.
 */
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/audio/audio_clip.h"
#include "platform/log/log.h"

namespace engine {

float enginePitchForRpm(float rpm) {
  if (!std::isfinite(rpm)) return 1.f;
  // The sign is dropped: 900 and -900 rpm both give 0.5, while 0 is raised to 0.25 and 9000 held
  // at 3.
  return std::fmax(0.25f, std::fmin(3.f, std::fabs(rpm) / kEngineClipRpm));
}

const std::vector<std::string>& AudioClips::names() {
  static const std::vector<std::string> kNames = {"engine",         "door_open",    "door_close",
                                                  "level_complete", "level_failed", "countdown",
                                                  "click",          "music_1",      "music_2"};
  return kNames;
}

std::shared_ptr<const AudioClip> AudioClips::get(std::string_view name) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> cache;
  // Held during synthesis too, so two threads asking for a new name can't both build it.
  std::lock_guard lock(mutex);
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  auto clip = synthesizeClip(name);
  if (!clip) Debug::warning("Unknown sound clip \"" + std::string(name) + "\"");
  cache.emplace(std::string(name), clip);  // an unknown name is reported once
  return clip;
}

bool AudioClips::writeWav(const AudioClip& clip, const std::string& path, std::string* error) {
  std::ofstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  // Shifting puts the lowest byte first, the order WAV needs, whatever the machine's own.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f.put(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&](std::uint16_t v) {
    f.put(static_cast<char>(v & 0xff));
    f.put(static_cast<char>(v >> 8));
  };
  const auto bytes = static_cast<std::uint32_t>(clip.samples().size() * 2);
  f.write("RIFF", 4);
  // Counts what follows this field: 100 samples make 200 data bytes, so 236.
  u32(36 + bytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(static_cast<std::uint32_t>(clip.sampleRate()));
  u32(static_cast<std::uint32_t>(clip.sampleRate() * 2));
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(bytes);
  for (float s : clip.samples()) {
    // Keeps the rounded value within 16 bits: 1 becomes 32767, -1 becomes -32767, and NaN or
    // infinity turns to silence.
    const float c = std::isfinite(s) ? std::fmax(-1.f, std::fmin(1.f, s)) : 0.f;
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767.f))));
  }
  if (!f) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace engine
