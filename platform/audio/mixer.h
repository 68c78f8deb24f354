#pragma once
// The mixer between the frame and the device: the frame hands it the voices
// it decided are heard, with their positions; the device thread renders them,
// keeping its own smooth cursors and catching up only on a large drift.
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/audio/audio_clip.h"

namespace engine {

struct MixVoice {
  std::uint64_t id = 0;
  std::shared_ptr<const AudioClip> clip;
  double position = 0.0;  // seconds into the clip
  float gain = 1.f;
  float pitch = 1.f;
  bool loop = false;
};

class Mixer {
 public:
  static constexpr double kResyncSeconds = 0.25;

  void setVoices(std::vector<MixVoice> voices);
  // Adds nothing beyond the voices: `out` is overwritten, `channels` interleaved.
  void render(float* out, int frames, int channels, int rate);
  std::size_t voiceCount() const;

  static Mixer& shared();  // the one the device renders

 private:
  struct Cursor {
    MixVoice voice;
    double position = 0.0;
    bool done = false;
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::uint64_t, Cursor> cursors_;
  std::vector<std::uint64_t> order_;  // voices in the frame's order, so mixing sums the same way each time
};

}  // namespace engine
