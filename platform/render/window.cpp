/*
 * Opens an SDL window with an OpenGL 3.3 context and Dear ImGui, gathers SDL events into one
 * frame's input, and shows finished frames. The push methods queue made-up events in SDL's own
 * queue, so pollEvents treats them like real ones. Pointer positions are stored in window points
 * and converted to back-buffer pixels at the edges of the class. ImGui is then given the same
 * pointer state that the events produced. Showing a frame takes two steps: swap starts the drawing
 * and marks it pending, and present puts it on screen and paces it if needed.
 */
#include "platform/render/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <thread>
#include <utility>

#include "backends/imgui_impl_opengl3.h"
#include "backends/imgui_impl_sdl.h"
#include "imgui.h"
#include "platform/app/application.h"
#include "platform/log/log.h"
#include "platform/render/gl.h"

namespace engine {

// Owns the SDL and ImGui handles. Each member is set only after its step succeeds, so the
// destructor undoes exactly what was reached when open gives up halfway.
struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool sdlStarted = false;
  bool imguiContext = false;
  bool imguiSdl = false;
  bool imguiGl = false;

  ~Impl() {
    // Teardown runs in the reverse order of open: the ImGui backends need the ImGui context, and
    // the OpenGL one also needs the GL context to free its objects.
    if (imguiGl) ImGui_ImplOpenGL3_Shutdown();
    if (imguiSdl) ImGui_ImplSDL2_Shutdown();
    if (imguiContext) ImGui::DestroyContext();
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    // Stops only the video subsystem, leaving other parts of SDL running for whoever started them.
    if (sdlStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr can delete Impl only where the type is complete.
Window::~Window() = default;

// Returns null with the reason in error. From the moment impl holds something, an early return
// frees it through Impl's destructor.
std::unique_ptr<Window> Window::open(const WindowConfig& config, std::string& error) {
  auto impl = std::make_unique<Impl>();
  const char* display = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  const char* driverAsked = SDL_getenv("SDL_VIDEODRIVER");
  // A variable that is set but empty counts as not set. This check comes before SDL starts, so a
  // refusal here leaves nothing to undo.
  if (!config.offscreenFallback && !(display && *display) && !(wayland && *wayland) &&
      !(driverAsked && *driverAsked)) {
    error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return nullptr;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open a display (SDL video): ") + SDL_GetError();
    // Without a display and without a driver asked for, a run that ends by
    // itself draws off screen; a driver named by the user is not overridden.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (!config.offscreenFallback || (asked && *asked)) return nullptr;
    // The hint has to be set before the second start, which is when SDL chooses its driver. If
    // that start works, error still holds the first failure's text, so callers must judge by the
    // returned pointer.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error += std::string("; offscreen: ") + SDL_GetError();
      return nullptr;
    }
  }
  // SDL falls back to drawing off screen by itself when no display answers;
  // a window a player waits for must not run on invisibly.
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver && !config.offscreenFallback) {
    const std::string_view name(driver);
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((name == "offscreen" || name == "dummy") && !(asked && *asked)) {
      // sdlStarted is still false here, so Impl's destructor would not stop SDL for this return.
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      error = "no display to open a window on (SDL found only its \"" + std::string(name) + "\" driver)";
      return nullptr;
    }
  }
  impl->sdlStarted = true;
  // SDL reads these attributes when it creates the window and context, so they must be set before
  // both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  // The command line's window settings win over the program's.
  int width = Application::screenWidth() > 0 ? Application::screenWidth() : config.width;
  // Each side falls back by itself: a width of 1280 with a height of 0 gives 1280 by
  // config.height.
  int height = Application::screenHeight() > 0 ? Application::screenHeight() : config.height;
  const auto mode = Application::windowMode();
  const bool fullscreen = mode == Application::WindowMode::Fullscreen ||
                          (mode == Application::WindowMode::AsProgramAsks && config.fullscreen);
  // Full screen opens at the desktop's size, so the surface is right from the
  // first frame even where no window manager resizes it.
  if (SDL_DisplayMode desktop; fullscreen && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    width = desktop.w;
    height = desktop.h;
  }
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  // The desktop variant covers the screen at its current resolution without switching the display
  // mode.
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  impl->window = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                  height, flags);
  if (!impl->window) {
    error = std::string("cannot create a window on the \"") + SDL_GetCurrentVideoDriver() +
            "\" video driver: " + SDL_GetError();
    return nullptr;
  }
  impl->context = SDL_GL_CreateContext(impl->window);
  if (!impl->context) {
    error = std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError();
    return nullptr;
  }
  SDL_GL_MakeCurrent(impl->window, impl->context);
  // Vsync: plain, else adaptive, else none (then swap() paces the frames).
  bool vsyncOn = false;
  if (config.vsync) {
    // SDL returns 0 on success. An interval of -1 is adaptive: a frame that misses the refresh is
    // shown at once instead of waiting for the next one.
    vsyncOn = SDL_GL_SetSwapInterval(1) == 0 || SDL_GL_SetSwapInterval(-1) == 0;
    if (!vsyncOn) {
      SDL_GL_SetSwapInterval(0);
      Debug::log(std::string("vsync is not available here (") + SDL_GetError() +
                 "); frames are paced to 60 a second");
    }
  } else {
    SDL_GL_SetSwapInterval(0);
  }

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  impl->imguiContext = true;
  ImGui::GetIO().IniFilename = nullptr;  // tools keep no layout file in the working folder
  ImGui::StyleColorsDark();
  impl->imguiSdl = ImGui_ImplSDL2_InitForOpenGL(impl->window, impl->context);
  // The OpenGL backend starts only after the SDL one, so imguiGl alone tells whether both are up.
  impl->imguiGl = impl->imguiSdl && ImGui_ImplOpenGL3_Init("#version 330 core");
  if (!impl->imguiGl) {
    error = "cannot start Dear ImGui on this OpenGL context";
    return nullptr;
  }
  auto window = std::unique_ptr<Window>(new Window(std::move(impl)));
  // Both values are kept because present paces frames only when vsync was wanted but could not be
  // had.
  window->wantVsync_ = config.vsync;
  window->vsyncActive_ = vsyncOn;
  return window;
}

namespace {

// Indexed by Key, so the entries must stand in the order of that enum.
constexpr SDL_Scancode kKeyCodes[] = {
    SDL_SCANCODE_W, SDL_SCANCODE_A, SDL_SCANCODE_S,      SDL_SCANCODE_D,
    SDL_SCANCODE_Q, SDL_SCANCODE_E, SDL_SCANCODE_R,      SDL_SCANCODE_F,
    SDL_SCANCODE_G, SDL_SCANCODE_O, SDL_SCANCODE_SPACE,  SDL_SCANCODE_1,
    SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_ESCAPE};
// Catches a missing or extra entry, but not two that have changed places.
static_assert(std::size(kKeyCodes) == static_cast<std::size_t>(Key::Count));

// Second keys that count as the same Key.
constexpr std::pair<SDL_Scancode, Key> kAlternates[] = {{SDL_SCANCODE_RSHIFT, Key::Shift},
                                                        {SDL_SCANCODE_KP_1, Key::Num1},
                                                        {SDL_SCANCODE_KP_2, Key::Num2},
                                                        {SDL_SCANCODE_KP_3, Key::Num3}};

// Searches the main table first and then the second keys, so the left and right Shift both give
// Key::Shift. Keys in neither table give nothing.
std::optional<Key> keyOf(SDL_Scancode code) {
  for (int k = 0; k < static_cast<int>(Key::Count); ++k)
    if (kKeyCodes[k] == code) return static_cast<Key>(k);
  for (const auto& [alt, key] : kAlternates)
    if (alt == code) return key;
  return std::nullopt;
}

// The result indexes buttonsHeld_. SDL numbers the middle button before the right one, so its
// numbers cannot simply be shifted down by one.
std::optional<int> buttonIndex(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return std::nullopt;
  }
}

}  // namespace

// Clears what lasts a single frame, then empties the queue. Held keys and buttons, the pointer
// position and closed_ carry over, because SDL reports changes, not states. A close request does
// not stop the loop, but this call and each later one return false.
bool Window::pollEvents() {
  input_.mouseDelta = Vec2(0.f);
  input_.wheel = 0.f;
  input_.leftClicked = false;
  input_.leftPressed = false;
  input_.leftReleased = false;
  input_.touches.clear();
  input_.mouseFromTouch = false;
  std::fill(std::begin(input_.pressed), std::end(input_.pressed), false);
  std::fill(std::begin(pressedScancodes_), std::end(pressedScancodes_), false);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    switch (e.type) {
      case SDL_QUIT: closed_ = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        if (e.window.event == SDL_WINDOWEVENT_ENTER) mouseInside_ = true;
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) mouseInside_ = false;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) Application::notifyFocusChanged(true);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) Application::notifyFocusChanged(false);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        const auto phase = e.type == SDL_FINGERDOWN ? TouchEvent::Phase::Down
                           : e.type == SDL_FINGERUP ? TouchEvent::Phase::Up
                                                    : TouchEvent::Phase::Move;
        // SDL gives finger positions as fractions of the window: (0.5, 0.25) on a 1920 by 1080
        // back buffer becomes (960, 270).
        input_.touches.push_back({phase, static_cast<std::int64_t>(e.tfinger.fingerId),
                                  Vec2(e.tfinger.x, e.tfinger.y) * drawableSize()});
        break;
      }
      case SDL_MOUSEMOTION:
        // SDL can also report a touch as mouse events under this id; the flag lets readers avoid
        // counting one finger twice.
        if (e.motion.which == SDL_TOUCH_MOUSEID) input_.mouseFromTouch = true;
        mousePoints_ = Vec2(e.motion.x, e.motion.y);
        // Motion itself counts as being inside, since a pushed move brings no enter event with it.
        mouseInside_ = true;
        // Summed, because several motions may arrive within one frame.
        input_.mouseDelta += Vec2(static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel));
        break;
      case SDL_MOUSEWHEEL: input_.wheel += static_cast<float>(e.wheel.y); break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (e.button.which == SDL_TOUCH_MOUSEID) input_.mouseFromTouch = true;
        mousePoints_ = Vec2(e.button.x, e.button.y);
        const auto b = buttonIndex(e.button.button);
        if (!b) break;
        buttonsHeld_[*b] = down;
        // Only the left button yields presses, releases and clicks. A press at (100, 100) released
        // at (102, 102) has moved 2.8 points and is a click; released at (104, 100) it has moved 4
        // and is not.
        if (*b != 0) break;
        (down ? input_.leftPressed : input_.leftReleased) = true;
        // A click is a press and release within a few pixels; a drag is not.
        if (down)
          pressedAt_ = mousePoints_;
        else if (glm::length(mousePoints_ - pressedAt_) < 4.f)
          input_.leftClicked = true;
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const SDL_Scancode code = e.key.keysym.scancode;
        // The scancode indexes the arrays below, so values outside them are dropped.
        if (code < 0 || code >= static_cast<int>(std::size(heldScancodes_))) break;
        const bool down = e.type == SDL_KEYDOWN;
        heldScancodes_[code] = down;
        // Auto-repeat sends more key-downs while a key is held; leaving them out gives one press
        // per stroke.
        if (down && !e.key.repeat) pressedScancodes_[code] = true;
        if (const auto k = keyOf(code); k && down && !e.key.repeat)
          input_.pressed[static_cast<int>(*k)] = true;
        break;
      }
      default: break;
    }
    // The breaks above leave only the switch, so the listener gets every event, ignored ones
    // included, after the window's own state has taken it in.
    if (listener_) listener_(e);
  }
  // Back-buffer pixels, which differ from window points on high-density screens.
  input_.mouse = mousePoints_ / pointsPerPixel();
  input_.leftDown = buttonsHeld_[0];
  input_.rightDown = buttonsHeld_[1];
  input_.middleDown = buttonsHeld_[2];
  // Read after the loop, so a key pressed and released within one poll ends up not held but still
  // marked in pressed.
  for (int k = 0; k < static_cast<int>(Key::Count); ++k) input_.keys[k] = heldScancodes_[kKeyCodes[k]];
  // Or-ed in, so letting go of one Shift while the other is down keeps the Key held.
  for (const auto& [alt, key] : kAlternates) input_.keys[static_cast<int>(key)] |= heldScancodes_[alt];
  const ImGuiIO& io = ImGui::GetIO();
  // ImGui works these out in NewFrame, so they describe the interface as of the last beginUiFrame.
  input_.uiWantsMouse = io.WantCaptureMouse;
  input_.uiWantsKeyboard = io.WantCaptureKeyboard;
  return !closed_;
}

// Multiply pixels by this to get points, or divide points by it to get pixels. A window 1280
// points wide with 2560 pixels gives 0.5. Sizes are at least 1 on both sides, so the ratio is
// never zero or infinite.
Vec2 Window::pointsPerPixel() const {
  int ww = 1, wh = 1;
  SDL_GetWindowSize(impl_->window, &ww, &wh);
  return Vec2(std::max(ww, 1), std::max(wh, 1)) / drawableSize();
}

bool Window::pushMouseMove(Vec2 pixel) {
  const Vec2 at = glm::round(pixel * pointsPerPixel());
  // Several moves may be queued before a poll, so each is measured from the last pushed point.
  // From x = 100, moves to 110 and 130 carry 10 and 20, and pollEvents adds them up to 30.
  const Vec2 from = pushedAny_ ? pushedPoints_ : mousePoints_;
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.timestamp = SDL_GetTicks();
  e.motion.windowID = SDL_GetWindowID(impl_->window);
  e.motion.x = static_cast<Sint32>(at.x);
  e.motion.y = static_cast<Sint32>(at.y);
  e.motion.xrel = static_cast<Sint32>(at.x - from.x);
  e.motion.yrel = static_cast<Sint32>(at.y - from.y);
  pushedPoints_ = at;
  pushedAny_ = true;
  // SDL returns 1 only when the event was queued; a filtered event or a full queue gives false.
  return SDL_PushEvent(&e) == 1;
}

bool Window::pushMouseButton(MouseButton button, bool down, Vec2 pixel) {
  // Indexed by MouseButton, so the order must match that enum.
  static constexpr Uint8 kButtons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
  const Vec2 at = glm::round(pixel * pointsPerPixel());
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.timestamp = SDL_GetTicks();
  e.button.windowID = SDL_GetWindowID(impl_->window);
  e.button.button = kButtons[static_cast<int>(button)];
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = static_cast<Sint32>(at.x);
  e.button.y = static_cast<Sint32>(at.y);
  // The button event also places the pointer, so a later pushed move has to count from here.
  pushedPoints_ = at;
  pushedAny_ = true;
  return SDL_PushEvent(&e) == 1;
}

bool Window::pushWheel(int notches) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.timestamp = SDL_GetTicks();
  e.wheel.windowID = SDL_GetWindowID(impl_->window);
  e.wheel.y = notches;
  // pollEvents reads only y; the precise value is kept equal for listeners that read it instead.
  e.wheel.preciseY = static_cast<float>(notches);
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  return SDL_PushEvent(&e) == 1;
}

bool Window::pushKey(int scancode, bool down) {
  // Refuses the unknown code 0 and anything past SDL's table before an event is made.
  if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return false;
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.timestamp = SDL_GetTicks();
  e.key.windowID = SDL_GetWindowID(impl_->window);
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
  // The symbol follows the current keyboard layout. pollEvents goes by scancode alone, but other
  // receivers of the event may look at the symbol.
  e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
  return SDL_PushEvent(&e) == 1;
}

Vec2 Window::drawableSize() const {
  int w = 1, h = 1;
  SDL_GL_GetDrawableSize(impl_->window, &w, &h);
  // At least 1 by 1, so callers can divide by the size.
  return Vec2(std::max(w, 1), std::max(h, 1));
}

// The counter's starting point is arbitrary; only differences between two readings mean anything.
double Window::seconds() const {
  return static_cast<double>(SDL_GetPerformanceCounter()) /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

std::string Window::videoDriver() const {
  const char* d = SDL_GetCurrentVideoDriver();
  return d ? d : "";
}

std::string Window::glRenderer() const {
  const GLubyte* r = glGetString(GL_RENDERER);
  return r ? reinterpret_cast<const char*>(r) : "";
}

void Window::beginUiFrame() {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  // This backend reads the pointer from SDL's device state, which pushed
  // events never reach: hand ImGui the position and buttons the events gave.
  ImGuiIO& io = ImGui::GetIO();
  // A held button keeps the position flowing after the pointer leaves the window, so a drag on a
  // panel is not cut off.
  const bool held = buttonsHeld_[0] || buttonsHeld_[1] || buttonsHeld_[2];
  if (mouseInside_ || held) io.MousePos = ImVec2(mousePoints_.x, mousePoints_.y);
  // Or-ed, so a press from either source counts. ImGui uses the same order as buttonsHeld_: left,
  // right, middle.
  for (int b = 0; b < 3; ++b) io.MouseDown[b] = io.MouseDown[b] || buttonsHeld_[b];
  // Must come last, since NewFrame reads the pointer values set above.
  ImGui::NewFrame();
}

void Window::renderUi() {
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void Window::swap() {
  // Starts the frame's rasterisation and returns; present() shows it. A
  // software rasteriser then draws this frame while the caller's next update
  // runs, instead of the two taking turns.
  glFlush();
  swapPending_ = true;
}

void Window::present() {
  // Without a pending swap this does nothing, so extra calls neither show a frame twice nor wait.
  if (!swapPending_) return;
  swapPending_ = false;
  SDL_GL_SwapWindow(impl_->window);
  if (wantVsync_ && !vsyncActive_) {
    // No vsync: hold the frames to a steady 60 Hz rather than spin. Each frame
    // aims at its slot of a fixed schedule, so a sleep's overshoot or a
    // slightly late frame is not carried into the next one; a frame more than
    // a slot late starts the schedule afresh instead of rushing to catch up.
    constexpr double kSlot = 1.0 / 60.0;
    // With a slot due at 10.000 s, arriving at 9.990 sleeps 10 ms, and arriving at 10.010 goes
    // straight on; both set the next slot to 10.0167. Arriving at 10.030 is more than a slot late,
    // so the schedule restarts there and the next slot is 10.0467.
    double due = nextPresent_;
    const double now = seconds();
    if (due <= 0.0 || now > due + kSlot) due = now;
    if (now < due) std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
    nextPresent_ = due + kSlot;
  }
}

bool Window::isFullscreen() const {
  return (SDL_GetWindowFlags(impl_->window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

// True only for the poll in which the key went down, while scancodeHeld stays true until it is
// released. Codes outside the array give false in both.
bool Window::scancodePressed(int code) const {
  return code >= 0 && code < static_cast<int>(std::size(pressedScancodes_)) && pressedScancodes_[code];
}

bool Window::scancodeHeld(int code) const {
  return code >= 0 && code < static_cast<int>(std::size(heldScancodes_)) && heldScancodes_[code];
}

}  // namespace engine
