/*
 * Keeps the play state of sound sources and picks, once a frame, the voices the mixer should
 * render. Sources join the world's AudioSystem in awake(). play() and playOneShot() only set state
 * and log a record; the sound reaches the mixer when frameStep() has advanced the positions,
 * sorted the candidates and handed over the winners. The pause flags and the master volume are
 * shared by all sources.
 */
#include "platform/audio/audio_source.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/audio/mixer.h"
#include "platform/core/game_object.h"
#include "platform/log/log.h"
#include "platform/loop/time.h"

namespace engine {

namespace {
std::atomic<bool> gPaused{false};
std::atomic<bool> gAppPaused{false};
std::atomic<float> gVolume{1.f};
// Each start takes a new id, so a higher id means a later start; frameStep() relies on this to
// break ties.
std::uint64_t gNextVoice = 1;

float unitClamp(float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f; }
// A negative pitch becomes 0, which holds the position still instead of playing backwards; NaN
// gives normal speed.
double clampPitch(float p) { return std::isfinite(p) ? std::clamp(static_cast<double>(p), 0.0, 3.0) : 1.0; }
}  // namespace

void AudioListener::setPause(bool paused) { gPaused = paused; }
bool AudioListener::pause() { return gPaused; }
void AudioListener::setApplicationPaused(bool paused) { gAppPaused = paused; }
bool AudioListener::applicationPaused() { return gAppPaused; }
void AudioListener::setVolume(float volume) { gVolume = unitClamp(volume); }
float AudioListener::volume() { return gVolume; }

void AudioSource::awake() { world().system<AudioSystem>().add(this); }

void AudioSource::onEnable() {
  if (playOnAwake) play();
}

void AudioSource::onDisable() { stop(); }

void AudioSource::play() {
  if (!clip) return;
  if (!isActiveAndEnabled()) {
    Debug::warning("Can not play a disabled audio source (" + name() + ")");
    return;
  }
  playing_ = true;
  paused_ = false;
  position_ = 0.0;
  // The new id gives the mixer a new cursor, so a replay really restarts. Under the old id, a jump
  // back of less than kResyncSeconds would pass for drift and be ignored.
  voice_ = gNextVoice++;
  voiceFresh_ = true;
  world().system<AudioSystem>().record(*this, *clip, volume, false);
}

void AudioSource::stop() {
  playing_ = false;
  paused_ = false;
  position_ = 0.0;
  oneShots_.clear();
  audible_ = false;
}

void AudioSource::pause() {
  // An idle source takes no pause; otherwise a one-shot started on it later would be held, since
  // playOneShot() does not clear paused_.
  if (isPlaying()) paused_ = true;
}

void AudioSource::unPause() { paused_ = false; }

void AudioSource::playOneShot(std::shared_ptr<const AudioClip> c, float volumeScale) {
  if (!c) return;
  if (!isActiveAndEnabled()) {
    Debug::warning("Can not play a disabled audio source (" + name() + ")");
    return;
  }
  // A scale above 1 is kept: volume 0.5 with scale 1.5 plays at 0.75 under a master of 1.
  const float scale = std::isfinite(volumeScale) ? std::max(volumeScale, 0.f) : 0.f;
  // Recorded first, because the next line moves the clip out of c.
  world().system<AudioSystem>().record(*this, *c, volume * scale, true);
  oneShots_.push_back(OneShot{std::move(c), scale, -1.0, gNextVoice++});
}

bool AudioSource::isPlaying() const { return playing_ || !oneShots_.empty(); }

AudioSourceState AudioSource::state() const {
  AudioSourceState s;
  s.playing = isPlaying();
  s.paused = paused_;
  s.audible = audible_;
  s.volume = volume;
  s.pitch = pitch;
  s.clip = clip ? clip->name() : std::string();
  s.time = position_;
  s.oneShots = static_cast<int>(oneShots_.size());
  return s;
}

void AudioSource::advance(double seconds) {
  if (paused_) return;
  // 0.02 s at pitch 1.5 moves 0.03 s through the clip.
  const double step = seconds * clampPitch(pitch);
  if (playing_) {
    if (!clip) {
      playing_ = false;
    } else if (voiceFresh_) {
      voiceFresh_ = false;  // started this frame: it has sounded for no time yet
    } else {
      position_ += step;
      const double length = clip->length();
      if (position_ >= length) {
        // fmod keeps the overshoot, so a loop stays in time: 2.03 s in a 2 s clip goes on at 0.03.
        // An empty clip has length 0 and ends instead, as fmod by 0 gives NaN.
        if (loop && length > 0.0) {
          position_ = std::fmod(position_, length);
        } else {
          playing_ = false;
          position_ = 0.0;
        }
      }
    }
  }
  // A negative position marks a one-shot not yet advanced: the first step only brings it to 0, so
  // it too starts from its first sample.
  for (auto& o : oneShots_) o.position = o.position < 0.0 ? 0.0 : o.position + step;
  std::erase_if(oneShots_, [](const OneShot& o) { return o.position >= o.clip->length(); });
}

AudioSystem::~AudioSystem() {
  // The shared mixer outlives this system and would go on rendering the last voices it was given.
  if (AudioOutput::isOpen()) Mixer::shared().setVoices({});
}

void AudioSystem::add(AudioSource* s) { sources_.emplace_back(s); }

void AudioSystem::record(const AudioSource& s, const AudioClip& clip, float volume, bool oneShot) {
  // At 512 records the oldest 256 go in one move, so the list stays bounded without shifting on
  // each play. playCount() therefore sees recent plays only.
  if (plays_.size() >= kMaxRecords) plays_.erase(plays_.begin(), plays_.begin() + kMaxRecords / 2);
  plays_.push_back(AudioPlayRecord{Time::time(), clip.name(), s.name(), volume, oneShot});
}

int AudioSystem::playCount(const std::string& clip) const {
  return static_cast<int>(
      std::count_if(plays_.begin(), plays_.end(), [&](const auto& p) { return p.clip == clip; }));
}

std::vector<AudioSource*> AudioSystem::sources() const {
  std::vector<AudioSource*> out;
  for (const auto& r : sources_)
    if (AudioSource* s = r.get()) out.push_back(s);
  return out;
}

void AudioSystem::frameStep(float) {
  // The loop below uses r.get() without a null test, so destroyed sources must be gone by then.
  std::erase_if(sources_, [](const Ref<AudioSource>& r) { return !r.exists(); });
  const bool paused = AudioListener::anyPause();
  struct Candidate {
    int priority;
    std::uint64_t id;
    MixVoice voice;
    AudioSource* source;
  };
  std::vector<Candidate> candidates;
  const float master = AudioListener::volume();
  for (const auto& r : sources_) {
    AudioSource* s = r.get();
    s->audible_ = false;
    if (s->isDestroyPending()) continue;
    // Positions stand still under a global pause, and sounds resume where they were.
    if (!paused) s->advance(Time::unscaledDeltaTime());
    if (paused || s->paused_) continue;
    const float pitch = static_cast<float>(clampPitch(s->pitch));
    const float vol = unitClamp(s->volume) * master;
    // A silent voice takes no place in the budget, yet its position has moved on, so it returns at
    // the right point when the volume rises.
    if (s->playing_ && s->clip && vol > 0.f)
      candidates.push_back(
          {s->priority, s->voice_, {s->voice_, s->clip, s->position_, vol, pitch, s->loop}, s});
    for (const auto& o : s->oneShots_) {
      const float g = vol * o.volumeScale;
      if (g > 0.f)
        candidates.push_back(
            {s->priority, o.voice, {o.voice, o.clip, std::max(o.position, 0.0), g, pitch, false}, s});
    }
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    // The lower priority number wins, then the older voice, so a new sound can't push out an equal
    // one. Ids are unique, which makes the order the same on every run.
    return a.priority != b.priority ? a.priority < b.priority : a.id < b.id;
  });
  // Of 30 candidates the last 6 are dropped for this frame only; their sources keep advancing and
  // may be heard again later.
  if (candidates.size() > static_cast<std::size_t>(kMaxVoices)) candidates.resize(kMaxVoices);
  std::vector<MixVoice> voices;
  voices.reserve(candidates.size());
  for (auto& c : candidates) {
    // Set after the cut, so one surviving voice is enough to make its source audible.
    c.source->audible_ = true;
    voices.push_back(std::move(c.voice));
  }
  // An empty list is sent as well; that is how a pause silences the device.
  if (AudioOutput::isOpen()) Mixer::shared().setVoices(std::move(voices));
}

}  // namespace engine
