/*
 * Draws the game's interface with OpenGL and feeds it touch, mouse, accelerometer and focus-key
 * input. handleInput passes pointers to the world's PointerRouter; prepare builds the draw list,
 * brings its textures up to date and renders the 3D views shown inside the interface; draw then
 * sends the list to the bound framebuffer batch by batch. prepare has to run before draw, which
 * reads the list, screen size and texture tables it leaves behind. Text, shapes and pictures share
 * one vertex format and one shader program, which works out shapes per pixel from values carried
 * by the vertices.
 */
#include "platform/render/ui_renderer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/app/application.h"
#include "platform/core/world.h"
#include "platform/input/input_actions.h"
#include "platform/render/gl.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"
#include "platform/ui/event_system.h"
#include "platform/ui/fonts.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pictures.h"
#include "platform/ui/pointer_router.h"
#include "platform/ui/ui_layout.h"

namespace engine {
namespace {

// Positions are pixels with the origin top left and y down. On an 800 x 600 screen (0, 0) becomes
// (-1, 1), (400, 150) becomes (0, 0.5) and (800, 600) becomes (1, -1). The flat outputs are not
// interpolated but taken from one vertex of each triangle, so all the vertices of a shape need the
// same shape and extra values.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aShape;
layout(location = 4) in vec4 aExtra;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
flat out vec4 vShape;
flat out vec4 vExtra;
void main() {
  vUv = aUv;
  vColor = aColor;
  vShape = aShape;
  vExtra = aExtra;
  gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// Shapes are signed distances in pixels (negative inside); coverage is the
// half-pixel band round zero, so every edge is smooth at every size.
const char* kFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
flat in vec4 vShape;
flat in vec4 vExtra;
uniform sampler2D uAtlas;
uniform sampler2D uPicture;
out vec4 fragColor;

float box(vec2 p, vec2 b, float r) {
  vec2 q = abs(p) - b + r;
  return min(max(q.x, q.y), 0.0) + length(max(q, 0.0)) - r;
}
float ellipse(vec2 p, vec2 r) {
  r = max(r, vec2(1e-3));
  float k0 = length(p / r);
  float k1 = length(p / (r * r));
  return k1 > 1e-6 ? k0 * (k0 - 1.0) / k1 : -min(r.x, r.y);
}
float segment(vec2 p, vec2 a, vec2 b) {
  vec2 pa = p - a, ba = b - a;
  float h = clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
  return length(pa - ba * h);
}
float triangle(vec2 p, vec2 p0, vec2 p1, vec2 p2) {
  vec2 e0 = p1 - p0, e1 = p2 - p1, e2 = p0 - p2;
  vec2 v0 = p - p0, v1 = p - p1, v2 = p - p2;
  vec2 q0 = v0 - e0 * clamp(dot(v0, e0) / dot(e0, e0), 0.0, 1.0);
  vec2 q1 = v1 - e1 * clamp(dot(v1, e1) / dot(e1, e1), 0.0, 1.0);
  vec2 q2 = v2 - e2 * clamp(dot(v2, e2) / dot(e2, e2), 0.0, 1.0);
  float s = sign(e0.x * e2.y - e0.y * e2.x);
  vec2 d = min(min(vec2(dot(q0, q0), s * (v0.x * e0.y - v0.y * e0.x)),
                   vec2(dot(q1, q1), s * (v1.x * e1.y - v1.y * e1.x))),
               vec2(dot(q2, q2), s * (v2.x * e2.y - v2.y * e2.x)));
  return -sqrt(d.x) * sign(d.y);
}
float star(vec2 p, float r, float rf) {
  const vec2 k1 = vec2(0.809016994375, -0.587785252292);
  const vec2 k2 = vec2(-k1.x, k1.y);
  p.x = abs(p.x);
  p -= 2.0 * max(dot(k1, p), 0.0) * k1;
  p -= 2.0 * max(dot(k2, p), 0.0) * k2;
  p.x = abs(p.x);
  p.y -= r;
  vec2 ba = rf * vec2(-k1.y, k1.x) - vec2(0.0, 1.0);
  float h = clamp(dot(p, ba) / dot(ba, ba), 0.0, r);
  return length(p - ba * h) * sign(p.y * ba.x - p.x * ba.y);
}

void main() {
  int kind = int(vShape.x + 0.5);
  vec2 size = vShape.yz;
  vec2 c = vUv * size - size * 0.5;        // pixels from the shape's centre, y down
  float unit = 0.5 * min(size.x, size.y);  // pixels per unit of the normalised shapes
  vec2 q = vec2(c.x, -c.y) / max(unit, 1e-3);  // normalised, y up
  float d = -1.0;
  vec3 rgb = vec3(1.0);
  float picked = 1.0;  // the picture file's own opacity
  if (kind == 0) {
    fragColor = vec4(clamp(vColor.rgb, 0.0, 1.0), vColor.a * texture(uAtlas, vUv).r);
    return;
  } else if (kind == 2) {
    d = box(c, size * 0.5, min(vShape.w, unit));
  } else if (kind == 3) {
    d = ellipse(c, size * 0.5);
  } else if (kind == 4) {
    float w = vExtra.x;
    d = abs(ellipse(c, size * 0.5 - w * 0.5)) - w * 0.5;
  } else if (kind == 5) {
    float w = vExtra.x;
    d = abs(box(c, size * 0.5 - w * 0.5, max(min(vShape.w, unit) - w * 0.5, 0.0))) - w * 0.5;
  } else if (kind == 6) {
    int turns = int(vExtra.w + 0.5);
    for (int i = 0; i < turns; ++i) q = vec2(q.y, -q.x);
    float shaft = box(q - vec2(-0.38, 0.0), vec2(0.46, 0.2), 0.04);
    float head = triangle(q, vec2(0.02, 0.64), vec2(0.02, -0.64), vec2(0.9, 0.0)) - 0.03;
    d = min(shaft, head) * unit;
  } else if (kind == 7) {
    d = (star(q, 0.95, 0.45) - 0.02) * unit;
  } else if (kind == 8) {
    d = (min(segment(q, vec2(-0.62, 0.02), vec2(-0.18, -0.42)), segment(q, vec2(-0.18, -0.42), vec2(0.66, 0.5))) - 0.13) * unit;
  } else if (kind == 9) {
    float r = length(q);
    float rim = abs(r - 0.8) - 0.12;
    float hub = r - 0.22;
    float spokes = min(min(segment(q, vec2(0.0), vec2(-0.8, 0.05)), segment(q, vec2(0.0), vec2(0.8, 0.05))),
                       segment(q, vec2(0.0), vec2(0.0, -0.8))) - 0.075;
    float notch = segment(q, vec2(-0.09, 0.8), vec2(0.09, 0.8)) - 0.17;
    d = min(min(rim, hub), min(spokes, notch)) * unit;
  } else if (kind == 10) {
    rgb = texture(uPicture, vUv).rgb;
    if (vExtra.w > 0.5) d = ellipse(c, size * 0.5);
  } else if (kind == 11) {
    vec4 t = texture(uPicture, vUv);
    rgb = t.rgb;
    picked = t.a;
    int mask = int(vExtra.w + 0.5);
    if (mask == 1) d = box(c, size * 0.5, min(vShape.w, unit));
    if (mask == 2) d = ellipse(c, size * 0.5);
  }
  float alpha = kind == 1 || (kind == 11 && vExtra.w < 0.5) || (kind == 10 && vExtra.w < 0.5) ? 1.0 : clamp(0.5 - d, 0.0, 1.0);
  alpha *= picked;
  if (vExtra.y < 1.5) {
    // Radial fill from the top, clockwise on screen unless asked otherwise.
    float t = atan(c.x, -c.y) / 6.28318530718;
    t = t < 0.0 ? t + 1.0 : t;
    if (vExtra.z < 0.5) t = 1.0 - t;
    if (t > vExtra.y) alpha = 0.0;
  }
  if (alpha <= 0.0) discard;
  fragColor = vec4(clamp(vColor.rgb, 0.0, 1.0) * rgb, vColor.a * alpha);
}
)";

// On failure returns 0, with the driver's log in error and the shader already deleted, so the
// caller has nothing to free for it.
GLuint compile(GLenum type, const char* src, std::string& error) {
  const GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string("interface shader does not compile: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// An offscreen target for one 3D view: a colour texture that the interface samples later and a
// depth buffer needed only while drawing. There is no destructor, so an entry has to be released
// before it is erased, or its GL objects leak.
struct Picture {
  GLuint fbo = 0, texture = 0, depth = 0;
  int width = 0, height = 0;
  // Far enough in the past that a new entry is due at once: in frame 1 it already counts as 1001
  // frames old.
  long long drawnAt = -1000;
  long long usedAt = 0;
  // The names are zeroed after deletion, so a second call does nothing and a zero fbo marks an
  // entry without a target.
  void release() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (texture) glDeleteTextures(1, &texture);
    if (depth) glDeleteRenderbuffers(1, &depth);
    fbo = texture = depth = 0;
  }
  // Also serves to resize, as the old objects are released first. On failure the new objects are
  // still held and the caller must release them. Framebuffer 0 is bound afterwards either way.
  bool make(int w, int h) {
    release();
    width = w;
    height = h;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter expects mipmaps, which this texture does not have; without this
    // line it would be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return ok;
  }
};

}  // namespace

// The device's accelerometer, when SDL reports one (phones and tablets).
struct Accelerometer {
  // Set at the first attempt whatever its outcome, so a device without an accelerometer is not
  // searched again at every read.
  bool tried = false;
  SDL_Sensor* sensor = nullptr;
  ~Accelerometer() {
    if (sensor) SDL_SensorClose(sensor);
  }
  // The first call opens the first accelerometer found, and later calls only read it. None when
  // there is no such sensor or the reading fails.
  std::optional<Vec3> read() {
    if (!tried) {
      tried = true;
      if (SDL_InitSubSystem(SDL_INIT_SENSOR) == 0)
        for (int i = 0; i < SDL_NumSensors() && !sensor; ++i)
          if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) sensor = SDL_SensorOpen(i);
    }
    float v[3] = {};
    if (!sensor || SDL_SensorGetData(sensor, v, 3) != 0) return std::nullopt;
    // To screen axes: sensors report in the device's natural (portrait)
    // frame, and a phone held landscape has its y along the screen's width.
    switch (SDL_GetDisplayOrientation(0)) {
      // A quarter turn in the screen's plane: a reading of (1, 2, 3) becomes (-2, 1, 3) here and
      // (2, -1, 3) in the flipped case. The axis through the screen stays as it is.
      case SDL_ORIENTATION_LANDSCAPE: return Vec3(-v[1], v[0], v[2]);
      case SDL_ORIENTATION_LANDSCAPE_FLIPPED: return Vec3(v[1], -v[0], v[2]);
      default: return Vec3(v[0], v[1], v[2]);
    }
  }
};

struct UiRenderer::Impl {
  Accelerometer accelerometer;
  GLuint program = 0, vao = 0, vbo = 0, ebo = 0, atlas = 0;
  GLint screen = -1, atlasUnit = -1, pictureUnit = -1;
  // The font atlas generation last uploaded; prepare compares it to decide whether to send the
  // pixels again.
  std::uint64_t atlasGeneration = 0;
  // Counted in vertices and indices, not bytes. They only ever grow, so a short list after a long
  // one reuses the storage.
  std::size_t vertexCapacity = 0, indexCapacity = 0;
  Vec2 screenSize{1.f};
  std::unordered_map<std::uint64_t, Picture> pictures;  // by the image's handle
  std::vector<GLuint> targetTextures;                   // the draw list's render targets, in order
  std::unordered_map<std::uint64_t, GLuint> files;      // picture files by Picture::id, uploaded once
  std::vector<GLuint> fileTextures;                     // the draw list's pictures, in order

  // Needs the OpenGL context to be current. The tests for zero matter because create can give up
  // halfway and drop an Impl with only some of its objects made.
  ~Impl() {
    for (auto& [_, p] : pictures) p.release();
    for (auto& [_, t] : files) glDeleteTextures(1, &t);
    if (atlas) glDeleteTextures(1, &atlas);
    if (ebo) glDeleteBuffers(1, &ebo);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
    if (program) glDeleteProgram(program);
  }
};

UiRenderer::UiRenderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because deleting the Impl needs its full type, which is known only from this point
// on.
UiRenderer::~UiRenderer() = default;

// Needs a current OpenGL context. Builds the program, the vertex layout and an empty glyph atlas;
// on failure it returns null with the reason in error, and the Impl's destructor frees what was
// already made.
std::unique_ptr<UiRenderer> UiRenderer::create(std::string& error) {
  auto impl = std::make_unique<Impl>();
  const GLuint vs = compile(GL_VERTEX_SHADER, kVertex, error);
  if (!vs) return nullptr;
  const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragment, error);
  if (!fs) {
    // The shaders are not kept in the Impl, so this one has to be deleted by hand.
    glDeleteShader(vs);
    return nullptr;
  }
  impl->program = glCreateProgram();
  glAttachShader(impl->program, vs);
  glAttachShader(impl->program, fs);
  glLinkProgram(impl->program);
  // Deleting an attached shader only marks it; it goes when the program does.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(impl->program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(impl->program, sizeof log, nullptr, log);
    error = std::string("interface shader does not link: ") + log;
    return nullptr;
  }
  impl->screen = glGetUniformLocation(impl->program, "uScreen");
  impl->atlasUnit = glGetUniformLocation(impl->program, "uAtlas");
  impl->pictureUnit = glGetUniformLocation(impl->program, "uPicture");

  glGenVertexArrays(1, &impl->vao);
  glGenBuffers(1, &impl->vbo);
  glGenBuffers(1, &impl->ebo);
  glBindVertexArray(impl->vao);
  glBindBuffer(GL_ARRAY_BUFFER, impl->vbo);
  // The vertex array remembers this binding, so it has to be made while the vertex array is bound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl->ebo);
  // With a vertex buffer bound, the pointer argument is read as a byte offset into that buffer,
  // hence the cast from a number.
  auto attrib = [](GLuint index, int count, std::size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, count, GL_FLOAT, GL_FALSE, sizeof(ui::UiVertex),
                          reinterpret_cast<void*>(offset));
  };
  attrib(0, 2, offsetof(ui::UiVertex, pos));
  attrib(1, 2, offsetof(ui::UiVertex, uv));
  attrib(2, 4, offsetof(ui::UiVertex, color));
  // The first value selects the shader's kind (0 is text from the atlas), the next two are the
  // size in pixels and the last is the corner radius.
  attrib(3, 4, offsetof(ui::UiVertex, shape));
  // In order: ring width in pixels; the part of a radial fill to show, with 1.5 or more switching
  // the fill off; its direction; and quarter turns for the arrow or the mask for pictures. A part
  // of 0.25 with direction 1 keeps the top right quarter, with direction 0 the top left. One turn
  // makes the right-pointing arrow point up.
  attrib(4, 4, offsetof(ui::UiVertex, extra));
  glBindVertexArray(0);

  glGenTextures(1, &impl->atlas);
  glBindTexture(GL_TEXTURE_2D, impl->atlas);
  // Glyph rows are one byte per pixel with no padding, while OpenGL by default expects each row to
  // start at a multiple of four bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Only storage is reserved here; prepare fills it. A single channel is enough because the shader
  // reads just the red value, as glyph coverage.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, ui::Fonts::kAtlasSize, ui::Fonts::kAtlasSize, 0, GL_RED,
               GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
    error = "OpenGL error " + std::to_string(e) + " while setting up the interface renderer";
    return nullptr;
  }
  return std::unique_ptr<UiRenderer>(new UiRenderer(std::move(impl)));
}

// Fingers are handled before the mouse, and the keys come last because that part may be left
// early. The router hears only of pointers recorded in fingers_ or leftWasDown_ when something
// moves or is let go, so these records have to stay in step with it.
void UiRenderer::handleInput(World& world, const Window& window) {
  const InputState& in = window.input();
  world.system<ui::UiLayout>().setScreenSize(window.drawableSize());
  auto& router = world.system<ui::PointerRouter>();
  router.accelerometer = impl_->accelerometer.read();
  // Focus gone: whatever was held (a pedal, the wheel) is let go.
  const bool focused = Application::isFocused();
  if (wasFocused_ && !focused) {
    router.cancelAll();
    // With the records gone, later moves and releases of these fingers match nothing and are
    // ignored until they touch down again.
    fingers_.clear();
    leftWasDown_ = false;
  }
  wasFocused_ = focused;
  // Fingers each get their own pointer, so one can steer while another brakes.
  for (const TouchEvent& t : in.touches) {
    auto it = fingers_.find(t.finger);
    if (t.phase == TouchEvent::Phase::Down) {
      // A finger that goes down while still recorded never reported its release, so its old
      // pointer is ended first.
      if (it != fingers_.end()) router.up(it->second, t.pixel);
      // Each touch gets a fresh pointer number, even from the same finger. After 1000000 has been
      // handed out, numbering starts again at 1.
      const int id = nextFinger_++;
      if (nextFinger_ > 1000000) nextFinger_ = 1;
      fingers_[t.finger] = id;
      // The call stands left of the || on purpose: the other way round, a flag already set would
      // skip router.down for the second finger.
      pointerTaken_ = router.down(id, t.pixel) || pointerTaken_;
    } else if (it != fingers_.end()) {
      // Phases other than Down and Move all end the pointer and forget the finger.
      if (t.phase == TouchEvent::Phase::Move) {
        router.move(it->second, t.pixel);
      } else {
        router.up(it->second, t.pixel);
        fingers_.erase(it);
      }
    }
  }
  // SDL moves the mouse with the first finger too: that finger is handled above.
  if (!in.uiWantsMouse && !in.mouseFromTouch) {
    router.mouseAt(in.mouse);
    // Edges from the events, so a press and release within one frame (a
    // quick tap, a scripted click) is a whole click.
    if (leftWasDown_ && in.leftReleased) {
      router.up(ui::PointerRouter::kMouse, in.mouse);
      leftWasDown_ = false;
    }
    // The order of these steps covers both quick cases. Press and release in one frame: down is
    // sent here, and the last test sends up since leftDown is already false. Release and new press
    // while held: up is sent above, then down here, and the button stays held.
    if (in.leftPressed) {
      pointerTaken_ = router.down(ui::PointerRouter::kMouse, in.mouse);
      leftWasDown_ = true;
    }
    if (leftWasDown_ && in.leftDown) router.move(ui::PointerRouter::kMouse, in.mouse);
    if (leftWasDown_ && !in.leftDown) {
      router.up(ui::PointerRouter::kMouse, in.mouse);
      leftWasDown_ = false;
    }
  } else if (leftWasDown_ && in.uiWantsMouse) {
    // The tool panels took the mouse in the middle of a hold; without this release the interface
    // would stay pressed.
    router.up(ui::PointerRouter::kMouse, in.mouse);
    leftWasDown_ = false;
  }
  if (!mapKeys || in.uiWantsKeyboard) return;
  // Focus keys for programs without a device mapping of their own.
  constexpr int kSource = 6;
  auto& actions = world.system<InputActions>();
  const bool shift = window.scancodeHeld(SDL_SCANCODE_LSHIFT) || window.scancodeHeld(SDL_SCANCODE_RSHIFT);
  const std::pair<int, Action> keys[] = {{SDL_SCANCODE_TAB, shift ? Action::FocusPrev : Action::FocusNext},
                                         {SDL_SCANCODE_UP, Action::FocusUp},
                                         {SDL_SCANCODE_DOWN, Action::FocusDown},
                                         {SDL_SCANCODE_LEFT, Action::FocusLeft},
                                         {SDL_SCANCODE_RIGHT, Action::FocusRight},
                                         {SDL_SCANCODE_RETURN, Action::Confirm},
                                         {SDL_SCANCODE_KP_ENTER, Action::Confirm},
                                         {SDL_SCANCODE_ESCAPE, Action::Back}};
  for (const auto& [code, action] : keys)
    if (window.scancodePressed(code)) {
      // Pressed and released in one go, so a key is a single step and no action can remain held,
      // for instance when the focus is lost.
      actions.press(action, kSource);
      actions.release(action, kSource);
    }
}

// To be called once per frame before draw, as the frame counter that paces and frees the pictures
// advances here. It also changes the framebuffer binding and viewport when the list has 3D views.
void UiRenderer::prepare(World& world, Renderer& renderer, Vec2 screenPx) {
  ++frame_;
  // At least one pixel each way, because both the picture aspect and the vertex shader divide by
  // this size.
  impl_->screenSize = glm::max(screenPx, Vec2(1.f));
  auto& layout = world.system<ui::UiLayout>();
  layout.setScreenSize(impl_->screenSize);
  ui::buildDrawList(layout, world.findSystem<ui::EventSystem>(), world.system<ui::Fonts>(), list_,
                    &world.system<ui::Pictures>());
  // Cleared here and filled in as the frame goes on: drawPictures counts pictures and draw counts
  // its calls.
  stats_ = {};
  stats_.quads = list_.quads;
  auto& fonts = world.system<ui::Fonts>();
  // Compared only after the list is built, so that glyphs added to the atlas by the building are
  // uploaded before draw needs them. The whole atlas is sent, but only when its generation has
  // changed.
  if (fonts.generation() != impl_->atlasGeneration) {
    glBindTexture(GL_TEXTURE_2D, impl_->atlas);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, ui::Fonts::kAtlasSize, ui::Fonts::kAtlasSize, GL_RED,
                    GL_UNSIGNED_BYTE, fonts.atlasPixels().data());
    impl_->atlasGeneration = fonts.generation();
  }
  uploadFiles();
  drawPictures(world, renderer);
}

// Leaves fileTextures with one entry per picture of the list, in the same order, because batches
// refer to pictures by position. The textures are kept by id for the renderer's whole life, so an
// id has to go on meaning the same pixels.
void UiRenderer::uploadFiles() {
  impl_->fileTextures.clear();
  for (const ui::Picture* p : list_.pictures) {
    // Inserts 0 only when the id is new; a known id keeps its texture and skips the upload.
    auto [it, added] = impl_->files.try_emplace(p->id, 0);
    if (added) {
      glGenTextures(1, &it->second);
      glBindTexture(GL_TEXTURE_2D, it->second);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, p->width, p->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   p->rgba.data());
      // Built from the level just uploaded. The minifying filter below needs the full chain, which
      // keeps pictures shown much smaller than their file from flickering.
      glGenerateMipmap(GL_TEXTURE_2D);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    impl_->fileTextures.push_back(it->second);
  }
}

// Leaves targetTextures with one entry per render target, in list order, including those that are
// not redrawn or could not be made.
void UiRenderer::drawPictures(World& world, Renderer& renderer) {
  impl_->targetTextures.clear();
  if (list_.renderTargets.empty()) return;
  const GraphicsQuality quality = currentGraphicsQuality();
  const Vec2 screen = impl_->screenSize;
  const float aspect = screen.x / screen.y;
  // The renderer is shared with the main view, so its settings are copied here and put back after
  // the loop; grid, labels and debug lines stay out of the pictures.
  const RenderSettings saved = renderer.settings;
  renderer.settings.drawGrid = false;
  renderer.settings.drawLabels = false;
  renderer.settings.drawDebugLines = false;
  for (const ui::RenderTarget& t : list_.renderTargets) {
    const auto id = t.image.handleId();
    // The handle's index fills the upper 32 bits and its generation the lower: index 3 with
    // generation 2 gives 12884901890. An index reused by another image has a new generation and so
    // gets its own entry. The cast has to come before the shift, which would not fit 32 bits.
    Picture& p = impl_->pictures[(static_cast<std::uint64_t>(id.index) << 32) | id.generation];
    p.usedAt = frame_;
    // At most twice the pixels the picture covers on screen: drawn without
    // mipmaps, each screen pixel's bilinear tap then averages two by two
    // texels, while more would only alias, at the rasteriser's cost.
    Vec2 px = t.size * quality.renderTextureScale;
    // Without a known size on screen there is no cap. A 1024 x 512 target at scale 0.5 wants 512 x
    // 256; shown at 200.3 x 100 pixels it is capped at 402 x 200.
    if (t.shownPixels.x > 0.f && t.shownPixels.y > 0.f)
      px = glm::min(px, 2.f * glm::ceil(t.shownPixels));
    const int w = std::max(16, static_cast<int>(px.x));
    const int h = std::max(16, static_cast<int>(px.y));
    if ((p.width != w || p.height != h || !p.fbo) && !p.make(w, h)) {
      p.release();
      // The zero keeps the later entries at their positions, and draw shows the atlas texture in
      // its place. As release cleared the fbo, the next frame tries again.
      impl_->targetTextures.push_back(0);
      continue;
    }
    impl_->targetTextures.push_back(p.texture);
    // The texture was already listed above, so a skipped frame shows the last picture again. With
    // an interval of 3, a picture drawn in frame 10 is next drawn in frame 13.
    if (frame_ - p.drawnAt < quality.renderTextureInterval) continue;
    p.drawnAt = frame_;
    ++stats_.pictures;
    glBindFramebuffer(GL_FRAMEBUFFER, p.fbo);
    glClearColor(saved.sky.r, saved.sky.g, saved.sky.b, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The 3D renderer projects with the window's aspect: a viewport of that
    // aspect covering the texture keeps the picture undistorted (cropped).
    int vw = w, vh = h;
    if (aspect >= static_cast<float>(w) / h)
      vw = static_cast<int>(h * aspect + 0.5f);
    else
      vh = static_cast<int>(w / aspect + 0.5f);
    glViewport((w - vw) / 2, (h - vh) / 2, vw, vh);
    renderer.drawWorld(world, t.view, Vec2(static_cast<float>(w), static_cast<float>(h)));
  }
  renderer.settings = saved;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, static_cast<GLsizei>(screen.x), static_cast<GLsizei>(screen.y));
  // Pictures of images gone for a while are freed.
  for (auto it = impl_->pictures.begin(); it != impl_->pictures.end();) {
    // A picture last used in frame 100 is kept through frame 219 and freed in frame 220, so an
    // image hidden briefly does not have its target rebuilt.
    if (frame_ - it->second.usedAt < 120) {
      ++it;
      continue;
    }
    it->second.release();
    it = impl_->pictures.erase(it);
  }
}

// Uploads the list prepare built and draws its batches in order, so later ones cover earlier ones.
// Depth testing is on and blending off when it returns, whatever they were before; an empty list
// changes nothing.
void UiRenderer::draw() {
  if (list_.indices.empty()) return;
  Impl& g = *impl_;
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  if (list_.vertices.size() > g.vertexCapacity) {
    // Half as much again is reserved: 1000 vertices make room for 1500, so a slowly growing
    // interface does not need new storage every frame.
    g.vertexCapacity = list_.vertices.size() + list_.vertices.size() / 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.vertexCapacity * sizeof(ui::UiVertex)), nullptr,
                 GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(list_.vertices.size() * sizeof(ui::UiVertex)),
                  list_.vertices.data());
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
  if (list_.indices.size() > g.indexCapacity) {
    g.indexCapacity = list_.indices.size() + list_.indices.size() / 2;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.indexCapacity * sizeof(std::uint32_t)),
                 nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0,
                  static_cast<GLsizeiptr>(list_.indices.size() * sizeof(std::uint32_t)),
                  list_.indices.data());

  glViewport(0, 0, static_cast<GLsizei>(g.screenSize.x), static_cast<GLsizei>(g.screenSize.y));
  // Everything lies at the same depth and overlaps by list order alone, so a depth test would only
  // get in the way. Culling is off so that the winding of the triangles does not matter.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that an opaque target stays opaque: 0.5 over 1 gives 0.5 + 0.5 =
  // 1, where the colour factors would give 0.25 + 0.5 = 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(g.program);
  glUniform2f(g.screen, g.screenSize.x, g.screenSize.y);
  glUniform1i(g.atlasUnit, 0);
  glUniform1i(g.pictureUnit, 1);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g.atlas);
  for (const ui::UiBatch& b : list_.batches) {
    // Batch numbers count from one because 0 means no picture: -1 is the first picture file and 2
    // the second render target. Numbers out of range and targets that could not be made fall back
    // to the atlas, so a real texture is bound for every batch.
    GLuint picture = g.atlas;
    if (b.texture < 0 && static_cast<std::size_t>(-b.texture) <= g.fileTextures.size())
      picture = g.fileTextures[static_cast<std::size_t>(-b.texture - 1)];
    else if (b.texture > 0 && static_cast<std::size_t>(b.texture) <= g.targetTextures.size() &&
             g.targetTextures[static_cast<std::size_t>(b.texture - 1)])
      picture = g.targetTextures[static_cast<std::size_t>(b.texture - 1)];
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, picture);
    // With an index buffer bound, the last argument is a byte offset into it: a first index of 6
    // gives 24.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(static_cast<std::size_t>(b.firstIndex) * sizeof(std::uint32_t)));
    ++stats_.drawCalls;
  }
  // Unit 0 is made active again, so that later code binding a texture without choosing a unit does
  // not land on unit 1.
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(0);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
}

}  // namespace engine
