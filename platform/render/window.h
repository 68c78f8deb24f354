#pragma once
// The window front end: an SDL2 window with an OpenGL 3.3 core context and
// Dear ImGui on top. Opening never crashes: without a display it reports why
// and returns none, and the caller exits with a non-zero result.
#include <memory>
#include <string>

#include "platform/math/math.h"

namespace engine {

struct WindowConfig {
  std::string title = "Taxi City";
  int width = 1280;   // pixels
  int height = 720;   // pixels
  bool vsync = true;  // off for screenshots and measurements
};

enum class Key { W, A, S, D, Q, E, R, F, G, Shift, Escape, Count };

// Input of the frame since the last pollEvents; mouse in window pixels, origin top left.
struct InputState {
  Vec2 mouse{0.f};
  Vec2 mouseDelta{0.f};
  float wheel = 0.f;  // notches, positive away from the user
  bool leftDown = false, rightDown = false, middleDown = false;
  bool leftClicked = false;  // pressed and released without dragging
  bool keys[static_cast<int>(Key::Count)] = {};
  bool uiWantsMouse = false;     // ImGui has the mouse: tools leave it alone
  bool uiWantsKeyboard = false;  // ImGui has the keyboard
  bool key(Key k) const { return keys[static_cast<int>(k)]; }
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

  // Used by the Renderer around each frame.
  void beginUiFrame();
  void renderUi();
  void swap();

 private:
  struct Impl;
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  InputState input_;
  Vec2 pressedAt_{0.f};
  bool closed_ = false;
};

}  // namespace engine
