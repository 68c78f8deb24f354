// Sound sources, the global pause, the generated clips and the device on SDL's dummy driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/audio/audio_source.h"
#include "platform/audio/mixer.h"
#include "platform/engine.h"

using namespace engine;

namespace {
// An eighth of a second is exact in binary, so summed frame times can be compared without a
// tolerance; a 0.5 s clip lasts four counted frames.
constexpr float kDt = 0.125f;

// At 1000 samples a second, 0.5 s gives 500 samples. They hold a constant 0.25 rather than zero,
// so the mixer test can tell a playing clip from no sound. The name is what the play log and
// playCount go by.
std::shared_ptr<const AudioClip> silence(double seconds, std::string name = "test") {
  return std::make_shared<const AudioClip>(
      std::move(name), 1000, std::vector<float>(static_cast<std::size_t>(seconds * 1000), 0.25f));
}

// Each test gets its own World, but the two pause flags are static and outlive it.
struct AudioTest : ::testing::Test {
  World w;
  // Each source sits on its own object, so tests can deactivate or clone one without touching the
  // others. The clip may be null for a source that plays only one-shots.
  AudioSource* source(const std::string& name, std::shared_ptr<const AudioClip> clip, bool loop = false) {
    auto* s = w.createObject(name)->addComponent<AudioSource>();
    s->clip = std::move(clip);
    s->loop = loop;
    return s;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) w.frame(kDt);
  }
  // Runs even when an ASSERT leaves a test early, so a pause set there can't silence the tests
  // that follow.
  void TearDown() override {
    AudioListener::setPause(false);
    AudioListener::setApplicationPaused(false);
  }
};
}  // namespace

TEST_F(AudioTest, AClipPlaysForItsLengthALoopGoesOnAndPitchSpeedsItUp) {
  AudioSource* once = source("once", silence(0.5));
  AudioSource* looped = source("loop", silence(0.5), true);
  AudioSource* fast = source("fast", silence(0.5));
  fast->pitch = 2.f;
  once->play();
  looped->play();
  fast->play();
  frames(1);  // the frame it started in counts no time
  // Two counted frames are 0.25 s. At pitch 2 the fast source covers 0.5 s of clip in that time
  // and ends, while the plain one is halfway.
  frames(2);
  EXPECT_TRUE(once->isPlaying());
  EXPECT_DOUBLE_EQ(once->time(), 0.25);
  EXPECT_FALSE(fast->isPlaying());
  // Four counted frames make exactly 0.5 s, and a clip that has reached its length counts as
  // ended.
  frames(2);
  EXPECT_FALSE(once->isPlaying());
  EXPECT_TRUE(looped->isPlaying());
  frames(3);
  EXPECT_DOUBLE_EQ(looped->time(), 0.375);  // 0.875 s into a 0.5 s loop
  looped->stop();
  EXPECT_FALSE(looped->isPlaying());
  // All three sources use clips named "test", so the count covers them together: one for each
  // play(), and none for the loop's wraps.
  EXPECT_EQ(w.system<AudioSystem>().playCount("test"), 3);
}

TEST_F(AudioTest, GlobalPauseHoldsEverySourceAndResumeGoesOn) {
  AudioSource* music = source("music", AudioClips::get("music_1"), true);
  music->volume = 0.25f;
  AudioSource* fx = source("fx", silence(1.0));
  music->play();
  fx->play();
  frames(2);
  ASSERT_TRUE(music->state().audible);
  // Kept to show below that the position stands still during the pause and goes on from the same
  // place.
  const double at = music->time();

  AudioListener::setPause(true);
  // Half a second passes, which would move the position if the pause only muted the output.
  frames(4);
  for (AudioSource* s : {music, fx}) {
    const AudioSourceState st = s->state();
    EXPECT_TRUE(st.playing);  // paused, not stopped
    EXPECT_FALSE(st.audible);
    EXPECT_FALSE(st.paused);  // the source's own flag is its own
  }
  EXPECT_DOUBLE_EQ(music->time(), at);
  EXPECT_FLOAT_EQ(music->state().volume, 0.25f);

  AudioListener::setPause(false);
  frames(1);
  EXPECT_TRUE(music->state().audible);
  // Exactly one frame is added, so the time spent paused is not caught up afterwards.
  EXPECT_DOUBLE_EQ(music->time(), at + kDt);

  // Losing focus pauses too, and regaining it does not undo the game's own pause.
  AudioListener::setPause(true);
  // The application's pause is held apart from the game's. If both shared one flag, clearing it
  // here would let the music sound again.
  AudioListener::setApplicationPaused(true);
  AudioListener::setApplicationPaused(false);
  frames(1);
  EXPECT_FALSE(music->state().audible);
  AudioListener::setPause(false);

  // Now the source's own pause, with both global flags off: this time state().paused is set.
  music->pause();
  frames(2);
  EXPECT_TRUE(music->state().paused);
  EXPECT_FALSE(music->state().audible);
  music->unPause();
  frames(1);
  EXPECT_TRUE(music->state().audible);
}

TEST_F(AudioTest, OneShotsDisablingAndPlayOnAwake) {
  AudioSource* door = source("DoorSoundOpen", nullptr);
  // The source has no clip of its own, so isPlaying() must also count one-shots that are still
  // sounding.
  door->playOneShot(AudioClips::get("door_open"), 0.5f);
  EXPECT_TRUE(door->isPlaying());
  EXPECT_EQ(door->state().oneShots, 1);
  const auto& plays = w.system<AudioSystem>().plays();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].clip, "door_open");
  EXPECT_EQ(plays[0].object, "DoorSoundOpen");
  EXPECT_FLOAT_EQ(plays[0].volume, 0.5f);
  EXPECT_TRUE(plays[0].oneShot);
  // Five frames are 0.625 s, which outlasts the clip even if the first of them counts no time.
  frames(5);  // the clip is under half a second
  EXPECT_FALSE(door->isPlaying());

  // Deactivating a music object silences it; reactivating plays it again when it plays on awake.
  AudioSource* music = source("GamePlayBG-1", AudioClips::get("music_2"), true);
  // Set after the component was added to an active object, so it is the switch off and on below
  // that makes it take effect.
  music->playOnAwake = true;
  music->gameObject().setActive(false);
  music->gameObject().setActive(true);
  EXPECT_TRUE(music->isPlaying());
  music->gameObject().setActive(false);
  EXPECT_FALSE(music->isPlaying());
  music->play();  // a disabled source refuses, with a warning
  EXPECT_FALSE(music->isPlaying());
}

TEST_F(AudioTest, AClonePlaysNothingUntilAskedUnlessItPlaysOnAwake) {
  AudioSource* original = source("horn", silence(1.0), true);
  original->volume = 0.5f;
  original->play();
  frames(2);
  // The original is two frames into its clip here. Settings such as the volume are copied, but the
  // playing state must not be.
  GameObject* copy = w.instantiate(original->gameObject());
  AudioSource* s = copy->getComponent<AudioSource>();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_FLOAT_EQ(s->volume, 0.5f);
  s->play();
  frames(1);
  EXPECT_TRUE(s->state().audible);
  // After three frames the original stands at 0.25 s, while the copy has only had its starting
  // frame and is still at 0. The 1 s loop has not wrapped, so the comparison holds.
  EXPECT_GT(original->time(), s->time());
}

TEST_F(AudioTest, TheLeastImportantVoicesAreDroppedBeyondTheBudget) {
  std::vector<AudioSource*> all;
  // Four sources more than the budget, so exactly four must go. The long loops keep any of them
  // from ending first.
  for (int i = 0; i < AudioSystem::kMaxVoices + 4; ++i) {
    AudioSource* s = source("s" + std::to_string(i), silence(10.0), true);
    // A larger number means less important. The unimportant sources are started first, so keeping
    // voices simply in order of arrival would fail.
    s->priority = i < 4 ? 200 : 10;  // the first four matter least
    s->play();
    all.push_back(s);
  }
  frames(1);
  for (int i = 0; i < static_cast<int>(all.size()); ++i) EXPECT_EQ(all[i]->state().audible, i >= 4) << i;
}

TEST(AudioClips, EveryClipIsThereTheSameEachTimeAndInRange) {
  for (const std::string& name : AudioClips::names()) {
    SCOPED_TRACE(name);
    auto a = AudioClips::get(name);
    ASSERT_TRUE(a);
    // Synthesized separately from the clip that get() returned, so the samples must not depend on
    // anything that changes between calls.
    auto b = synthesizeClip(name);
    ASSERT_GT(a->samples().size(), 100u);
    EXPECT_EQ(a->samples(), b->samples());
    float peak = 0.f;
    for (float s : a->samples()) peak = std::max(peak, std::fabs(s));
    EXPECT_LE(peak, 1.f);
    // A lower bound as well, so that a practically silent clip fails too.
    EXPECT_GT(peak, 0.05f);
  }
  // The engine hum loops without a jump at the seam.
  const auto& e = AudioClips::get("engine")->samples();
  // In a loop the last sample is followed by the first, so a large difference between them would
  // be heard as a click.
  EXPECT_LT(std::fabs(e.front() - e.back()), 0.1f);

  EXPECT_FLOAT_EQ(enginePitchForRpm(kEngineClipRpm), 1.f);
  // A pitch simply proportional to the revolutions would be 0 here; a standing engine still gets a
  // quarter.
  EXPECT_FLOAT_EQ(enginePitchForRpm(0.f), 0.25f);

  // Written out to listen to: a 44-byte header and two bytes a sample.
  const std::string wav = ::testing::TempDir() + "/click.wav";
  auto click = AudioClips::get("click");
  ASSERT_TRUE(AudioClips::writeWav(*click, wav));
  EXPECT_EQ(std::filesystem::file_size(wav), 44 + 2 * click->samples().size());
  std::string error;
  // A directory that doesn't exist makes the write fail, which is reported through the return
  // value and the error text.
  EXPECT_FALSE(AudioClips::writeWav(*click, "/nonexistent/dir/x.wav", &error));
  EXPECT_FALSE(error.empty());

  ScopedCapture log;
  // An unknown name gives a null clip and a logged message.
  EXPECT_FALSE(AudioClips::get("no_such_clip"));
  EXPECT_TRUE(log->contains("Unknown sound clip"));
}

TEST(AudioMixer, RendersTheVoicesItIsGivenAndSilenceOtherwise) {
  Mixer m;
  // Filled with ones, so render must write the silence itself and not just leave the buffer alone.
  // 100 frames of two channels make 200 floats.
  std::vector<float> out(200, 1.f);
  m.render(out.data(), 100, 2, 1000);
  for (float s : out) EXPECT_EQ(s, 0.f);
  m.setVoices({MixVoice{1, silence(0.05), 0.0, 1.f, 1.f, false}});
  m.render(out.data(), 100, 2, 1000);
  // The mix passes through tanh, which keeps sums of loud voices within one: 0.25 comes out as
  // about 0.245.
  EXPECT_NEAR(out[0], std::tanh(0.25f), 1e-6f);
  EXPECT_EQ(out[0], out[1]);    // both channels
  // Samples are interleaved, so this is the first channel of frame 60, past the clip's 50 samples.
  EXPECT_EQ(out[2 * 60], 0.f);  // the 50 ms clip has ended
}

TEST(AudioOutput, OpensOnTheDummyDriverAndFailsSoftlyOtherwise) {
  {
    ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    ScopedCapture log;
    std::string error;
    // A driver that can't be opened is no fatal error: open returns false, fills in the reason,
    // logs it and leaves the output closed.
    EXPECT_FALSE(AudioOutput::open(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(log->contains("No sound"));
    EXPECT_FALSE(AudioOutput::isOpen());
  }
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The variable has to be set before this call, because SDL reads it when its audio is
  // initialized.
  ASSERT_TRUE(AudioOutput::open());
  EXPECT_EQ(AudioOutput::driver(), "dummy");
  {
    // The inner scope destroys the World before the voice count is checked again.
    World w;
    auto* s = w.createObject("engine")->addComponent<AudioSource>();
    s->clip = AudioClips::get("engine");
    s->loop = true;
    s->play();
    w.frame(kDt);
    w.frame(kDt);
    EXPECT_TRUE(s->state().audible);
    // The source's voice has reached the mixer that is shared by the whole process, not one owned
    // by the World.
    EXPECT_EQ(Mixer::shared().voiceCount(), 1u);
  }
  EXPECT_EQ(Mixer::shared().voiceCount(), 0u);  // the world went, and its sound with it
  AudioOutput::close();
  EXPECT_FALSE(AudioOutput::isOpen());
}
