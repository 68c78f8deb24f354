// The game's sounds, made from sine waves, envelopes and a seeded noise, so
// every run and every machine hears the same samples.
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>

#include "platform/audio/audio_clip.h"

namespace engine {

namespace {

constexpr int kRate = 22050;
constexpr double kTau = 2.0 * std::numbers::pi;

// A small generator of its own: clips never draw from the game's random stream.
struct Noise {
  std::uint32_t state;
  float next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 8388608.f - 1.f;
  }
};

std::vector<float> render(double seconds, const std::function<double(double t, Noise&)>& f,
                          std::uint32_t seed = 1) {
  const auto n = static_cast<std::size_t>(std::lround(seconds * kRate));
  std::vector<float> out(n);
  Noise noise{seed};
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(f(static_cast<double>(i) / kRate, noise));
  return out;
}

// Attack and release ramps keep every sound free of clicks at its ends.
double envelope(double t, double length, double attack, double release) {
  if (t < 0.0 || t >= length) return 0.0;
  double e = 1.0;
  if (t < attack) e = t / attack;
  if (t > length - release) e = std::min(e, (length - t) / release);
  return e;
}

double noteHz(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// A plucked tone with a few harmonics.
double tone(double t, double hz, double length, double decay) {
  const double e = envelope(t, length, 0.005, 0.02) * std::exp(-t * decay);
  return e *
         (std::sin(kTau * hz * t) + 0.35 * std::sin(kTau * 2 * hz * t) + 0.15 * std::sin(kTau * 3 * hz * t)) /
         1.5;
}

struct Note {
  double at, length;
  int pitch;  // semitones from A4
  float gain;
};

std::vector<float> sequence(double seconds, const std::vector<Note>& notes, double decay) {
  std::vector<float> out(static_cast<std::size_t>(std::lround(seconds * kRate)), 0.f);
  for (const Note& n : notes) {
    const auto from = static_cast<std::size_t>(std::lround(n.at * kRate));
    const auto count = static_cast<std::size_t>(std::lround(n.length * kRate));
    const double hz = noteHz(n.pitch);
    for (std::size_t i = 0; i < count && from + i < out.size(); ++i)
      out[from + i] += n.gain * static_cast<float>(tone(static_cast<double>(i) / kRate, hz, n.length, decay));
  }
  return out;
}

// Two bars of chords, a bass line and a beat: 8 s at 120 beats a minute, and
// every note ends inside the loop, so the loop has no seam.
std::vector<float> musicLoop(const std::vector<std::vector<int>>& chords, std::uint32_t seed,
                             int bassOffset) {
  const double beat = 0.5;
  std::vector<Note> notes;
  for (std::size_t c = 0; c < chords.size(); ++c) {
    const double barStart = static_cast<double>(c) * 4 * beat;
    for (int b = 0; b < 4; ++b) {
      const double at = barStart + b * beat;
      notes.push_back({at, beat * 0.95, chords[c][0] - 24 + bassOffset * (b % 2), 0.5f});
      for (std::size_t k = 0; k < chords[c].size(); ++k)
        notes.push_back({at + 0.25 * (b % 2), beat * 0.45, chords[c][k], 0.16f});
    }
  }
  auto out = sequence(chords.size() * 4 * beat, notes, 3.0);
  Noise noise{seed};
  const auto beatSamples = static_cast<std::size_t>(beat * kRate);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i % beatSamples) / kRate;  // a soft hat on every beat
    out[i] += static_cast<float>(0.06 * noise.next() * std::exp(-t * 60.0));
    out[i] *= 0.7f;
  }
  return out;
}

}  // namespace

std::shared_ptr<const AudioClip> synthesizeClip(std::string_view name) {
  auto make = [&](std::vector<float> s) {
    return std::make_shared<const AudioClip>(std::string(name), kRate, std::move(s));
  };
  if (name == "engine") {
    // Exactly one second holding whole cycles of every partial: a seamless
    // loop. Its pitch is set by the engine's rpm.
    return make(render(1.0, [](double t, Noise& n) {
      const double firing = 0.75 + 0.25 * std::sin(kTau * 30.0 * t);
      const double body = std::sin(kTau * 60.0 * t) + 0.5 * std::sin(kTau * 120.0 * t) +
                          0.3 * std::sin(kTau * 180.0 * t + 0.5) + 0.15 * std::sin(kTau * 240.0 * t);
      return 0.35 * firing * body / 1.95 + 0.02 * n.next();
    }));
  }
  if (name == "door_open") {
    return make(render(
        0.45,
        [](double t, Noise& n) {
          const double latch = t < 0.03 ? n.next() * (1.0 - t / 0.03) : 0.0;
          const double creak = std::sin(kTau * (300.0 + 250.0 * t) * t) * envelope(t - 0.05, 0.4, 0.05, 0.15);
          return 0.6 * latch + 0.3 * creak * (0.7 + 0.3 * std::sin(kTau * 23.0 * t));
        },
        7));
  }
  if (name == "door_close") {
    return make(render(
        0.35,
        [](double t, Noise& n) {
          const double thud = std::sin(kTau * 70.0 * t) * std::exp(-t * 14.0);
          const double slam = n.next() * std::exp(-t * 60.0);
          return envelope(t, 0.35, 0.002, 0.05) * (0.7 * thud + 0.4 * slam);
        },
        11));
  }
  if (name == "level_complete") {
    // Up a major arpeggio to the octave.
    return make(sequence(1.2,
                         {{0.0, 0.18, 3, 0.6f},
                          {0.15, 0.18, 7, 0.6f},
                          {0.3, 0.18, 10, 0.6f},
                          {0.45, 0.75, 15, 0.7f},
                          {0.45, 0.75, 10, 0.3f}},
                         2.5));
  }
  if (name == "level_failed") {
    // Down by semitones, the last note long.
    return make(sequence(
        1.4, {{0.0, 0.3, -2, 0.6f}, {0.3, 0.3, -3, 0.6f}, {0.6, 0.3, -4, 0.6f}, {0.9, 0.5, -5, 0.6f}}, 1.5));
  }
  if (name == "countdown") {
    return make(render(0.15, [](double t, Noise&) {
      return 0.5 * envelope(t, 0.15, 0.003, 0.03) * std::sin(kTau * 880.0 * t);
    }));
  }
  if (name == "click") {
    return make(render(
        0.04,
        [](double t, Noise& n) {
          return envelope(t, 0.04, 0.001, 0.01) * std::exp(-t * 120.0) *
                 (0.6 * std::sin(kTau * 2000.0 * t) + 0.2 * n.next());
        },
        3));
  }
  // Semitones from A4: C major and friends.
  if (name == "music_1") return make(musicLoop({{3, 7, 10}, {0, 3, 7}, {-4, 0, 3}, {-2, 2, 5}}, 17, 7));
  if (name == "music_2") return make(musicLoop({{0, 3, 7}, {-4, -1, 3}, {-7, -4, 0}, {-5, -1, 2}}, 23, 12));
  return nullptr;
}

}  // namespace engine
