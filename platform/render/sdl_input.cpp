/*
 * Turns SDL keyboard and game controller events into actions. The constructor registers a listener
 * on the window that passes events to handle(), which opens and closes pads itself and gives keys,
 * buttons and axes to a mapping that writes into the InputActions picked by target(). Pads have a
 * mapping and a source number each, while the keyboard goes through a single mapping. Pads are
 * found by SDL's instance id, because device indices shift as controllers come and go.
 */
#include "platform/render/sdl_input.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/log/log.h"

namespace engine {

// The slot fixes the source the mapping writes as: slot 1 gives kPadFirst + 1, so two open pads
// never share a source. There is no destructor, so whoever drops a Pad must close its controller
// first.
struct SdlInput::Pad {
  SDL_GameController* controller = nullptr;
  int instanceId = -1;
  int slot = 0;
  PadMapping mapping;
  Pad(SDL_GameController* c, int id, int s)
      : controller(c), instanceId(id), slot(s), mapping(input_source::kPadFirst + s) {}
};

namespace {

std::optional<InputKey> keyOf(const SDL_Keysym& k) {
  // Tested by symbol before the scancodes, so a back key counts whatever scancode it arrives with.
  if (k.sym == SDLK_AC_BACK) return InputKey::AndroidBack;
  // Scancodes name positions on the keyboard, so W, A, S and D stay together on layouts that print
  // other letters there.
  switch (k.scancode) {
    case SDL_SCANCODE_LEFT: return InputKey::Left;
    case SDL_SCANCODE_RIGHT: return InputKey::Right;
    case SDL_SCANCODE_UP: return InputKey::Up;
    case SDL_SCANCODE_DOWN: return InputKey::Down;
    case SDL_SCANCODE_W: return InputKey::W;
    case SDL_SCANCODE_A: return InputKey::A;
    case SDL_SCANCODE_S: return InputKey::S;
    case SDL_SCANCODE_D: return InputKey::D;
    case SDL_SCANCODE_SPACE: return InputKey::Space;
    case SDL_SCANCODE_R: return InputKey::R;
    case SDL_SCANCODE_C: return InputKey::C;
    case SDL_SCANCODE_Q: return InputKey::Q;
    case SDL_SCANCODE_E: return InputKey::E;
    case SDL_SCANCODE_ESCAPE: return InputKey::Escape;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return InputKey::Enter;
    case SDL_SCANCODE_TAB: return InputKey::Tab;
    case SDL_SCANCODE_AC_BACK: return InputKey::AndroidBack;
    default: return std::nullopt;
  }
}

// Sint16 reaches one further below zero than above: 32767 gives exactly 1, while -32768 would give
// slightly less than -1 and is clamped.
float stick(Sint16 v) {
  const float f = static_cast<float>(v) / 32767.f;
  return f < -1.f ? -1.f : f;
}

}  // namespace

SdlInput::SdlInput(Window& window) : window_(window) {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
    // Lets the destructor give back only a start that succeeded, since SDL counts starts and quits
    // of a subsystem.
    padsStarted_ = true;
    // Pads present at start arrive as device-added events as well; opening
    // here too is harmless (a second open of the same device is skipped).
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_IsGameController(i)) openPad(i);
  } else {
    Debug::warning(std::string("Game controllers unavailable: ") + SDL_GetError());
  }
  window_.setEventListener([this](const SDL_Event& e) { handle(e); });
}

SdlInput::~SdlInput() {
  // The listener captured this object, so it is removed before anything it uses is torn down.
  window_.setEventListener(nullptr);
  for (auto& p : pads_) SDL_GameControllerClose(p->controller);
  pads_.clear();
  if (padsStarted_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Looked up for each event rather than stored, so a change of current world is followed. Null when
// there is neither a set target nor a current world.
InputActions* SdlInput::target() {
  if (target_) return target_;
  return World::hasCurrent() ? &World::current().system<InputActions>() : nullptr;
}

int SdlInput::padCount() const { return static_cast<int>(pads_.size()); }

SdlInput::Pad* SdlInput::padOf(int instanceId) {
  for (auto& p : pads_)
    if (p->instanceId == instanceId) return p.get();
  return nullptr;
}

void SdlInput::openPad(int deviceIndex) {
  const int id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  // The scan at start and the device-added event can both name the same pad; the second call ends
  // here.
  if (id < 0 || padOf(id)) return;
  SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
  if (!c) {
    Debug::warning(std::string("Game controller could not be opened: ") + SDL_GetError());
    return;
  }
  // The lowest slot free, so a re-plugged pad writes as the same source as before.
  int slot = 0;
  while (std::any_of(pads_.begin(), pads_.end(), [slot](const auto& p) { return p->slot == slot; })) ++slot;
  pads_.push_back(std::make_unique<Pad>(c, id, slot));
  const char* name = SDL_GameControllerName(c);
  Debug::log(std::string("Game controller connected: ") + (name ? name : "unnamed"));
}

void SdlInput::closePad(int instanceId) {
  for (auto it = pads_.begin(); it != pads_.end(); ++it) {
    if ((*it)->instanceId != instanceId) continue;
    // Must come before the erase, which destroys the mapping and with it the knowledge of what
    // this pad held.
    if (InputActions* out = target()) (*it)->mapping.releaseAll(*out);
    SDL_GameControllerClose((*it)->controller);
    pads_.erase(it);
    Debug::log("Game controller disconnected");
    return;
  }
}

void SdlInput::handle(const SDL_Event& e) {
  switch (e.type) {
    // SDL fills this field with a device index when a pad is added but with an instance id when it
    // is removed, hence the different parameters of openPad and closePad.
    case SDL_CONTROLLERDEVICEADDED: openPad(e.cdevice.which); return;
    case SDL_CONTROLLERDEVICEREMOVED: closePad(e.cdevice.which); return;
    default: break;
  }
  // Comes after the pad events, so controllers are opened and closed even while there is nowhere
  // to write actions.
  InputActions* out = target();
  if (!out) return;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool down = e.type == SDL_KEYDOWN;
      const SDL_Scancode sc = e.key.keysym.scancode;
      // Recorded before keyOf, which knows no shift key and would end the case. Each side has its
      // own flag, so letting go of one while the other is held keeps shift on.
      if (sc == SDL_SCANCODE_LSHIFT) shiftDown_[0] = down;
      if (sc == SDL_SCANCODE_RSHIFT) shiftDown_[1] = down;
      const auto key = keyOf(e.key.keysym);
      if (!key) return;
      const bool shift = shiftDown_[0] || shiftDown_[1] || (e.key.keysym.mod & KMOD_SHIFT) != 0;
      keyboard_.handle(KeyEvent{*key, down, shift, e.key.repeat != 0}, *out);
      return;
    }
    case SDL_WINDOWEVENT:
      // Keys let go while another window has the keyboard never come back as key-ups.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        keyboard_.releaseAll(*out);
        shiftDown_[0] = shiftDown_[1] = false;
      }
      return;
    // The SDL number is cast straight to PadButton, so that enum has to follow SDL's order.
    // Numbers from Count up are dropped, and so are events of a pad that is not open.
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (Pad* p = padOf(e.cbutton.which); p && e.cbutton.button < static_cast<int>(PadButton::Count))
        p->mapping.button(static_cast<PadButton>(e.cbutton.button), e.type == SDL_CONTROLLERBUTTONDOWN, *out);
      return;
    case SDL_CONTROLLERAXISMOTION:
      if (Pad* p = padOf(e.caxis.which); p && e.caxis.axis < static_cast<int>(PadAxis::Count))
        p->mapping.axis(static_cast<PadAxis>(e.caxis.axis), stick(e.caxis.value), *out);
      return;
    default: return;
  }
}

}  // namespace engine
