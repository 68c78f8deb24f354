#pragma once
// The window front end: an SDL2 window with an OpenGL 3.3 core context and
// Dear ImGui on top. Opening never crashes: without a display it reports why
// and returns none, and the caller exits with a non-zero result.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/math.h"

union SDL_Event;

namespace engine {

// --windowed, --fullscreen and --screensize (Application's window settings)
// override what a program asks for here.
struct WindowConfig {
  std::string title = "Taxi City";
  int width = 1280;         // pixels
  int height = 720;         // pixels
  bool vsync = true;        // off for screenshots and measurements
  bool fullscreen = false;  // the desktop's resolution
  // Without a display, draw off screen instead of failing: only for runs that
  // end by themselves (a screenshot), never for a window a player waits for.
  bool offscreenFallback = false;
};

enum class Key { W, A, S, D, Q, E, R, F, G, O, Space, Num1, Num2, Num3, Shift, Escape, Count };

enum class MouseButton { Left, Right, Middle };

// A finger on a touch screen, in back-buffer pixels.
struct TouchEvent {
  enum class Phase { Down, Move, Up } phase;
  std::int64_t finger = 0;  // SDL's id, stable while the finger is down
  Vec2 pixel{0.f};
};

// Input of the frame since the last pollEvents; mouse in window pixels, origin top left.
// Built from the events alone, so input pushed into the event queue counts like the user's.
struct InputState {
  Vec2 mouse{0.f};
  Vec2 mouseDelta{0.f};
  float wheel = 0.f;  // notches, positive away from the user
  bool leftDown = false, rightDown = false, middleDown = false;
  bool leftClicked = false;   // pressed and released without dragging
  bool leftPressed = false;   // the left button went down this frame (even if it is up again)
  bool leftReleased = false;  // the left button went up this frame
  // Touch screens: every finger's events of the frame, in order. SDL also
  // moves the mouse with the first finger; mouseFromTouch says the mouse's
  // events this frame came from a finger.
  std::vector<TouchEvent> touches;
  bool mouseFromTouch = false;
  bool keys[static_cast<int>(Key::Count)] = {};     // held
  bool pressed[static_cast<int>(Key::Count)] = {};  // went down this frame (not auto-repeat)
  bool uiWantsMouse = false;                        // ImGui has the mouse: tools leave it alone
  bool uiWantsKeyboard = false;                     // ImGui has the keyboard
  bool key(Key k) const { return keys[static_cast<int>(k)]; }
  bool keyPressed(Key k) const { return pressed[static_cast<int>(k)]; }
};

class Window {
 public:
  // The SDL video driver in use is whatever SDL picks (x11, wayland, or
  // offscreen when there is no display) unless SDL_VIDEODRIVER names one.
  static std::unique_ptr<Window> open(const WindowConfig& config, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Handles the pending events; false once the window has been asked to close.
  bool pollEvents();
  const InputState& input() const { return input_; }
  Vec2 drawableSize() const;  // pixels of the back buffer
  double seconds() const;     // monotonic clock
  std::string videoDriver() const;
  std::string glRenderer() const;
  // Synchronised to the display; when the driver refuses, swap() paces
  // frames to 60 a second instead.
  bool vsyncActive() const { return vsyncActive_; }
  bool isFullscreen() const;
  // Keys by SDL scancode that went down during the last pollEvents (not auto-repeat).
  bool scancodePressed(int scancode) const;
  bool scancodeHeld(int scancode) const;

  // Synthetic input for scripted runs: queued as SDL events, so the next
  // pollEvents and ImGui handle them exactly like the user's. Pixels of the
  // back buffer; keys by SDL scancode. False when SDL's queue refused it.
  bool pushMouseMove(Vec2 pixel);
  bool pushMouseButton(MouseButton button, bool down, Vec2 pixel);
  bool pushWheel(int notches);
  bool pushKey(int scancode, bool down);

  // Sees every event pollEvents handles, after the window (device mapping to actions).
  void setEventListener(std::function<void(const SDL_Event&)> listener) { listener_ = std::move(listener); }

  // Used by the Renderer around each frame.
  void beginUiFrame();
  void renderUi();
  // The end of a frame: its drawing is sent off, and shown by the next present().
  void swap();
  // Shows the frame swap() finished (nothing when there is none); the Renderer
  // calls it as the next frame first draws into the back buffer.
  void present();

 private:
  struct Impl;
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  InputState input_;
  Vec2 pressedAt_{0.f};
  Vec2 pointsPerPixel() const;
  Vec2 mousePoints_{0.f};  // window points, from the last mouse event
  bool mouseInside_ = false;
  bool buttonsHeld_[3] = {};         // MouseButton order
  bool heldScancodes_[512] = {};     // SDL_NUM_SCANCODES
  bool pressedScancodes_[512] = {};  // this frame
  bool wantVsync_ = false;
  bool vsyncActive_ = false;
  double nextPresent_ = 0.0;  // the paced present's next slot, by seconds()
  bool swapPending_ = false;
  Vec2 pushedPoints_{0.f};  // where the last pushed motion left the pointer
  bool pushedAny_ = false;
  bool closed_ = false;
  std::function<void(const SDL_Event&)> listener_;
};

}  // namespace engine
