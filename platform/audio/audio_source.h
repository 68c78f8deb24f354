#pragma once
// Sound sources on scene objects, the global pause and the device output.
//
// What plays is decided on the main thread, frame by frame, in unscaled time
// (sound goes on at a time scale of 0; the game pauses it with
// AudioListener::setPause): a source's position, whether it is still playing
// and which voices are heard are the same on every run, with or without a
// device. The device, when one is open, only renders what the frame decided.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/core/component.h"
#include "platform/core/world.h"

namespace engine {

struct AudioSourceState {
  bool playing = false;  // isPlaying(): the clip or a one-shot is under way
  bool paused = false;   // this source's own pause
  bool audible = false;  // playing, not paused here or globally, volume above 0, within the voice budget
  float volume = 1.f;
  float pitch = 1.f;
  std::string clip;   // name of the main clip, empty for none
  double time = 0.0;  // seconds into the main clip
  int oneShots = 0;   // one-shots still sounding
};

class AudioSource : public Component {
 public:
  AudioSource() = default;
  // A clone (a template instantiated) copies the configuration, not what is playing.
  AudioSource(const AudioSource& o)
      : Component(o),
        clip(o.clip),
        loop(o.loop),
        volume(o.volume),
        pitch(o.pitch),
        priority(o.priority),
        playOnAwake(o.playOnAwake) {}

  std::shared_ptr<const AudioClip> clip;
  bool loop = false;
  float volume = 1.f;  // 0..1
  float pitch = 1.f;   // playback speed; 2 is an octave up
  int priority = 128;  // 0 most important .. 256 least; the least important are dropped first
  bool playOnAwake = false;

  void play();  // from the start of `clip`
  void stop();  // the clip and every one-shot
  void pause();
  void unPause();
  void playOneShot(std::shared_ptr<const AudioClip> clip, float volumeScale = 1.f);
  bool isPlaying() const;
  double time() const { return position_; }
  AudioSourceState state() const;

  void awake() override;
  void onEnable() override;
  void onDisable() override;

 private:
  friend class AudioSystem;
  struct OneShot {
    std::shared_ptr<const AudioClip> clip;
    float volumeScale;
    double position;
    std::uint64_t voice;
  };
  void advance(double seconds);

  bool playing_ = false;
  bool paused_ = false;
  double position_ = 0.0;
  std::uint64_t voice_ = 0;
  bool voiceFresh_ = false;
  std::vector<OneShot> oneShots_;
  bool audible_ = false;
};

// The global pause. The game's own pause and the application's (the window
// lost focus) are separate, so that regaining focus does not unpause a game
// that paused its sound itself.
struct AudioListener {
  static void setPause(bool paused);
  static bool pause();
  static void setApplicationPaused(bool paused);  // for the window's focus-lost notification
  static bool applicationPaused();
  static bool anyPause() { return pause() || applicationPaused(); }
  static void setVolume(float volume);  // master, 0..1
  static float volume();
};

// A record of every play, for tests and the debug tools.
struct AudioPlayRecord {
  double time = 0.0;  // game time
  std::string clip;
  std::string object;  // the source's scene object
  float volume = 1.f;  // the source's volume times the one-shot's scale
  bool oneShot = false;
};

// Advances every source once a frame and tells the output what to render.
class AudioSystem : public WorldSystem {
 public:
  static constexpr int kMaxVoices = 24;
  static constexpr std::size_t kMaxRecords = 512;

  explicit AudioSystem(World&) {}
  ~AudioSystem() override;  // silences the device
  void frameStep(float dt) override;

  const std::vector<AudioPlayRecord>& plays() const { return plays_; }
  int playCount(const std::string& clip) const;
  void clearPlays() { plays_.clear(); }
  std::vector<AudioSource*> sources() const;

 private:
  friend class AudioSource;
  void add(AudioSource* s);
  void record(const AudioSource& s, const AudioClip& clip, float volume, bool oneShot);
  std::vector<Ref<AudioSource>> sources_;
  std::vector<AudioPlayRecord> plays_;
};

// The sound device. Nothing opens it behind the program's back: the program
// that wants sound calls open() once (a window program at start). SDL picks
// the driver (SDL_AUDIODRIVER=dummy for none); a failure is logged and the
// game runs on silently, its sources' state unchanged.
class AudioOutput {
 public:
  static bool open(std::string* error = nullptr);
  static void close();
  static bool isOpen();
  static std::string driver();
  static int deviceRate();
};

}  // namespace engine
