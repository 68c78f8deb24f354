/*
 * Opens one SDL playback device and feeds it from the shared mixer. The state sits in gDevice,
 * where an id of 0 means closed. Once open() has unpaused the device, SDL calls callback() on its
 * audio thread, and that has Mixer::shared() fill the buffer; close() ends this and empties the
 * mixer's voices.
 */
#include <SDL2/SDL.h>

#include <string>

#include "platform/audio/audio_source.h"
#include "platform/audio/mixer.h"
#include "platform/log/log.h"

namespace engine {

namespace {
struct Device {
  SDL_AudioDeviceID id = 0;
  SDL_AudioSpec spec{};
  // Set after a successful init only, so that each quit is paired with one.
  bool subsystem = false;
};
Device gDevice;

void callback(void*, Uint8* stream, int bytes) {
  const int channels = gDevice.spec.channels > 0 ? gDevice.spec.channels : 1;
  // 8192 bytes at 4 bytes a float and 2 channels make 1024 frames.
  const int frames = bytes / static_cast<int>(sizeof(float)) / channels;
  Mixer::shared().render(reinterpret_cast<float*>(stream), frames, channels, gDevice.spec.freq);
}
}  // namespace

bool AudioOutput::open(std::string* error) {
  if (gDevice.id != 0) return true;
  auto fail = [&](const std::string& why) {
    Debug::warning("No sound: " + why);
    if (error) *error = why;
    if (gDevice.subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Back to the closed state, so a later open() can try again.
    gDevice = Device{};
    return false;
  };
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(SDL_GetError());
  gDevice.subsystem = true;
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = callback;
  // Format stays float (SDL converts); rate and channels follow the device.
  gDevice.id = SDL_OpenAudioDevice(nullptr, 0, &want, &gDevice.spec,
                                   SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (gDevice.id == 0) return fail(SDL_GetError());
  // SDL opens devices paused; without this the callback would not run.
  SDL_PauseAudioDevice(gDevice.id, 0);
  Debug::log("Sound on " + driver() + " at " + std::to_string(gDevice.spec.freq) + " Hz");
  return true;
}

void AudioOutput::close() {
  // Closed before gDevice is reset, because the callback reads its channel count and rate.
  if (gDevice.id != 0) SDL_CloseAudioDevice(gDevice.id);
  if (gDevice.subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  gDevice = Device{};
  Mixer::shared().setVoices({});
}

bool AudioOutput::isOpen() { return gDevice.id != 0; }

std::string AudioOutput::driver() {
  const char* d = gDevice.subsystem ? SDL_GetCurrentAudioDriver() : nullptr;
  return d ? d : "";
}

int AudioOutput::deviceRate() { return gDevice.id != 0 ? gDevice.spec.freq : 0; }

}  // namespace engine
