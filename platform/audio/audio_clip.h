#pragma once
// Sound clips: mono samples at a sample rate. The game's clips are made in
// code (clip_synthesis.cpp), the same samples on every run, and kept in
// memory from their first use; no sound file is read.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AudioClip {
 public:
  AudioClip(std::string name, int sampleRate, std::vector<float> samples)
      : name_(std::move(name)), sampleRate_(sampleRate > 0 ? sampleRate : 1), samples_(std::move(samples)) {}
  const std::string& name() const { return name_; }
  int sampleRate() const { return sampleRate_; }
  const std::vector<float>& samples() const { return samples_; }                        // -1..1
  double length() const { return static_cast<double>(samples_.size()) / sampleRate_; }  // seconds

 private:
  std::string name_;
  int sampleRate_;
  std::vector<float> samples_;
};

class AudioClips {
 public:
  // "engine" (a seamless hum loop; play it with a pitch that follows the
  // engine's rpm), "door_open", "door_close", "level_complete",
  // "level_failed", "countdown", "click", "music_1", "music_2" (loops).
  // None, with a warning, for any other name.
  static std::shared_ptr<const AudioClip> get(std::string_view name);
  static const std::vector<std::string>& names();
  // A 16-bit PCM WAV file of a clip, to listen to it outside the game.
  static bool writeWav(const AudioClip& clip, const std::string& path, std::string* error = nullptr);
};

// The "engine" clip sounds an engine at this rpm; play it with
// enginePitchForRpm(rpm) as the source's pitch.
constexpr float kEngineClipRpm = 1800.f;
float enginePitchForRpm(float rpm);  // 0.25 .. 3

// The synthesiser behind AudioClips::get (exposed for tests): none for an unknown name.
std::shared_ptr<const AudioClip> synthesizeClip(std::string_view name);

}  // namespace engine
