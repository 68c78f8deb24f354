#pragma once
// The window's devices as actions: keyboard and SDL game controllers (opened
// and closed as they are plugged in and out) are mapped by the headless
// tables of platform/input and written to the current world's InputActions.
// Events come from the window's own loop, so scripted input (pushed into
// SDL's queue) reaches the actions by the same road as the player's.
#include <memory>
#include <vector>

#include "platform/input/device_mapping.h"
#include "platform/render/window.h"

namespace engine {

class SdlInput {
 public:
  // Listens to the window's events until destroyed; the window must outlive it.
  explicit SdlInput(Window& window);
  ~SdlInput();
  SdlInput(const SdlInput&) = delete;
  SdlInput& operator=(const SdlInput&) = delete;

  void handle(const SDL_Event& e);
  // Where actions go; none (the default) means World::current()'s.
  void setTarget(InputActions* actions) { target_ = actions; }
  int padCount() const;

 private:
  struct Pad;
  InputActions* target();
  void openPad(int deviceIndex);
  void closePad(int instanceId);
  Pad* padOf(int instanceId);

  Window& window_;
  InputActions* target_ = nullptr;
  KeyboardMapping keyboard_;
  bool shiftDown_[2] = {};
  bool padsStarted_ = false;
  std::vector<std::unique_ptr<Pad>> pads_;
};

}  // namespace engine
