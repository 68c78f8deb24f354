#include "platform/render/window.h"

#include <SDL2/SDL.h>

#include "backends/imgui_impl_opengl3.h"
#include "backends/imgui_impl_sdl.h"
#include "imgui.h"
#include "platform/render/gl.h"

namespace engine {

struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool sdlStarted = false;
  bool imguiContext = false;
  bool imguiSdl = false;
  bool imguiGl = false;

  ~Impl() {
    if (imguiGl) ImGui_ImplOpenGL3_Shutdown();
    if (imguiSdl) ImGui_ImplSDL2_Shutdown();
    if (imguiContext) ImGui::DestroyContext();
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    if (sdlStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

std::unique_ptr<Window> Window::open(const WindowConfig& config, std::string& error) {
  auto impl = std::make_unique<Impl>();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open a display (SDL video): ") + SDL_GetError();
    // Without a display and without a driver asked for, draw off screen
    // (screenshots and tests); a driver named by the user is not overridden.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked && *asked) return nullptr;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error += std::string("; offscreen: ") + SDL_GetError();
      return nullptr;
    }
  }
  impl->sdlStarted = true;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  impl->window =
      SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                       config.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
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
  SDL_GL_SetSwapInterval(config.vsync ? 1 : 0);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  impl->imguiContext = true;
  ImGui::GetIO().IniFilename = nullptr;  // tools keep no layout file in the working folder
  ImGui::StyleColorsDark();
  impl->imguiSdl = ImGui_ImplSDL2_InitForOpenGL(impl->window, impl->context);
  impl->imguiGl = impl->imguiSdl && ImGui_ImplOpenGL3_Init("#version 330 core");
  if (!impl->imguiGl) {
    error = "cannot start Dear ImGui on this OpenGL context";
    return nullptr;
  }
  return std::unique_ptr<Window>(new Window(std::move(impl)));
}

bool Window::pollEvents() {
  input_.mouseDelta = Vec2(0.f);
  input_.wheel = 0.f;
  input_.leftClicked = false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    switch (e.type) {
      case SDL_QUIT: closed_ = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        break;
      case SDL_MOUSEMOTION:
        input_.mouseDelta += Vec2(static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel));
        break;
      case SDL_MOUSEWHEEL: input_.wheel += static_cast<float>(e.wheel.y); break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) pressedAt_ = Vec2(e.button.x, e.button.y);
        break;
      case SDL_MOUSEBUTTONUP:
        // A click is a press and release within a few pixels; a drag is not.
        if (e.button.button == SDL_BUTTON_LEFT &&
            glm::length(Vec2(e.button.x, e.button.y) - pressedAt_) < 4.f)
          input_.leftClicked = true;
        break;
      default: break;
    }
  }
  int mx = 0, my = 0;
  const Uint32 buttons = SDL_GetMouseState(&mx, &my);
  // Back-buffer pixels, which differ from window points on high-density screens.
  int ww = 1, wh = 1;
  SDL_GetWindowSize(impl_->window, &ww, &wh);
  const Vec2 scale = drawableSize() / Vec2(std::max(ww, 1), std::max(wh, 1));
  input_.mouse = Vec2(mx, my) * scale;
  input_.leftDown = buttons & SDL_BUTTON(SDL_BUTTON_LEFT);
  input_.rightDown = buttons & SDL_BUTTON(SDL_BUTTON_RIGHT);
  input_.middleDown = buttons & SDL_BUTTON(SDL_BUTTON_MIDDLE);
  const Uint8* ks = SDL_GetKeyboardState(nullptr);
  static constexpr SDL_Scancode kCodes[] = {
      SDL_SCANCODE_W, SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D,      SDL_SCANCODE_Q,     SDL_SCANCODE_E,
      SDL_SCANCODE_R, SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_ESCAPE};
  static_assert(std::size(kCodes) == static_cast<std::size_t>(Key::Count));
  for (int k = 0; k < static_cast<int>(Key::Count); ++k) input_.keys[k] = ks[kCodes[k]] != 0;
  input_.keys[static_cast<int>(Key::Shift)] |= ks[SDL_SCANCODE_RSHIFT] != 0;
  const ImGuiIO& io = ImGui::GetIO();
  input_.uiWantsMouse = io.WantCaptureMouse;
  input_.uiWantsKeyboard = io.WantCaptureKeyboard;
  return !closed_;
}

Vec2 Window::drawableSize() const {
  int w = 1, h = 1;
  SDL_GL_GetDrawableSize(impl_->window, &w, &h);
  return Vec2(std::max(w, 1), std::max(h, 1));
}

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
  ImGui::NewFrame();
}

void Window::renderUi() {
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void Window::swap() { SDL_GL_SwapWindow(impl_->window); }

}  // namespace engine
