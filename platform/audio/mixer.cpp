/*
 * Mixes the current voices into an interleaved float buffer. setVoices() replaces the whole set
 * and render() moves a cursor through each clip; a mutex guards the cursors and their order, as
 * the two may run on different threads. A voice missing from the newest set loses its cursor and
 * falls silent.
 */
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace engine {

Mixer& Mixer::shared() {
  static Mixer m;
  return m;
}

void Mixer::setVoices(std::vector<MixVoice> voices) {
  std::lock_guard lock(mutex_);
  std::unordered_map<std::uint64_t, Cursor> next;
  order_.clear();
  for (auto& v : voices) {
    if (!v.clip || v.clip->samples().empty()) continue;
    Cursor c;
    auto it = cursors_.find(v.id);
    // Small drift is left alone, since a jump on each frame would be heard: a cursor at 1.10 s
    // stays there when the frame says 1.00, but one at 1.40 moves to 1.00.
    if (it != cursors_.end() && std::fabs(it->second.position - v.position) < kResyncSeconds) {
      c.position = it->second.position;
      c.done = it->second.done;
    } else {
      c.position = v.position;
    }
    order_.push_back(v.id);
    c.voice = std::move(v);
    next[c.voice.id] = std::move(c);
  }
  cursors_ = std::move(next);
}

std::size_t Mixer::voiceCount() const {
  std::lock_guard lock(mutex_);
  return order_.size();
}

void Mixer::render(float* out, int frames, int channels, int rate) {
  // Cleared before anything else, so the buffer holds silence when no voice plays.
  std::fill(out, out + static_cast<std::size_t>(frames) * channels, 0.f);
  if (rate <= 0 || channels <= 0) return;
  std::lock_guard lock(mutex_);
  for (std::uint64_t id : order_) {
    Cursor& c = cursors_[id];
    if (c.done) continue;
    const auto& s = c.voice.clip->samples();
    const double clipRate = c.voice.clip->sampleRate();
    const double length = static_cast<double>(s.size()) / clipRate;
    // Clip seconds per output frame, which also converts rates: a 22050 Hz clip at pitch 1 on a
    // 44100 Hz device advances half a sample each time.
    const double step = static_cast<double>(c.voice.pitch) / rate;
    for (int f = 0; f < frames; ++f) {
      if (c.position >= length) {
        if (!c.voice.loop) {
          c.done = true;
          break;
        }
        c.position = std::fmod(c.position, length);
      }
      const double at = c.position * clipRate;
      const std::size_t i = static_cast<std::size_t>(at);
      const float frac = static_cast<float>(at - static_cast<double>(i));
      const float a = s[std::min(i, s.size() - 1)];
      // After the last sample a loop blends into its first, and other voices towards 0.
      const float b = (i + 1 < s.size()) ? s[i + 1] : (c.voice.loop ? s[0] : 0.f);
      const float v = (a + (b - a) * frac) * c.voice.gain;
      for (int ch = 0; ch < channels; ++ch) out[f * channels + ch] += v;
      c.position += step;
    }
  }
  // Soft limit so many voices together never wrap around.
  for (int i = 0; i < frames * channels; ++i) out[i] = std::tanh(out[i]);
}

}  // namespace engine
