#include "platform/render/renderer.h"

#include <stb_image_write.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "imgui.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/debug/debug_draw.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/graphics/primitive_mesh.h"
#include "platform/graphics/render_registry.h"
#include "platform/log/log.h"
#include "platform/render/gl.h"
#include "platform/render/window.h"
#include "platform/ui/screen_text.h"
#include "platform/ui/text_mesh.h"
#include "platform/ui/ui_registry.h"

namespace engine {
namespace {

const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec4 iColor;
uniform mat4 uViewProjection;
out vec3 vNormal;
out vec3 vWorld;
out vec4 vColor;
void main() {
  mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
  vec4 world = model * vec4(aPosition, 1.0);
  // Inverse transpose of rotation x scale without inverting: divide by the squared scale.
  vec3 s2 = vec3(dot(model[0].xyz, model[0].xyz), dot(model[1].xyz, model[1].xyz),
                 dot(model[2].xyz, model[2].xyz));
  vNormal = mat3(model) * (aNormal / max(s2, vec3(1e-12)));
  vWorld = world.xyz;
  vColor = iColor;
  gl_Position = uViewProjection * world;
}
)";

const char* kMeshFragment = R"(#version 330 core
in vec3 vNormal;
in vec3 vWorld;
in vec4 vColor;
uniform vec3 uTowardsSun;
uniform vec3 uCamera;
uniform vec3 uFogColor;
uniform float uFogDensity;
out vec4 fragColor;
void main() {
  vec3 n = length(vNormal) > 1e-12 ? normalize(vNormal) : vec3(0.0, 1.0, 0.0);
  float sun = max(dot(n, uTowardsSun), 0.0);
  float sky = 0.5 + 0.5 * n.y;
  vec3 lit = vColor.rgb * (0.30 + 0.22 * sky + 0.58 * sun);
  float fog = 1.0 - exp(-length(vWorld - uCamera) * uFogDensity);
  fragColor = vec4(mix(lit, uFogColor, fog * 0.7), vColor.a);
}
)";

const char* kLineVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProjection;
out vec4 vColor;
void main() {
  vColor = aColor;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

const char* kLineFragment = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

GLuint compileShader(GLenum type, const char* source, std::string& error) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string("shader does not compile: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint linkProgram(const char* vertex, const char* fragment, std::string& error) {
  const GLuint vs = compileShader(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  const GLuint fs = compileShader(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  const GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    error = std::string("shader program does not link: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

struct Instance {
  glm::mat4 model;
  Vec4 color;
};

struct LineVertex {
  Vec3 position;
  Vec4 color;
};

// One shape on the GPU with its per-instance buffer.
struct GpuMesh {
  GLuint vao = 0, vertices = 0, indices = 0, instances = 0;
  GLsizei indexCount = 0;
  std::size_t instanceCapacity = 0;  // in instances

  void upload(const MeshData& data) {
    if (!vao) {
      glGenVertexArrays(1, &vao);
      glGenBuffers(1, &vertices);
      glGenBuffers(1, &indices);
      glGenBuffers(1, &instances);
    }
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)), data.indices.data(),
                 GL_STATIC_DRAW);
    indexCount = static_cast<GLsizei>(data.indices.size());
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    for (int c = 0; c < 5; ++c) {
      const GLuint loc = 2 + c;
      glEnableVertexAttribArray(loc);
      glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                            reinterpret_cast<void*>(c < 4 ? sizeof(Vec4) * c : offsetof(Instance, color)));
      glVertexAttribDivisor(loc, 1);
    }
    glBindVertexArray(0);
  }

  void draw(const std::vector<Instance>& list) {
    if (list.empty() || indexCount == 0) return;
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    if (list.size() > instanceCapacity) {
      instanceCapacity = list.size() + list.size() / 2;
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity * sizeof(Instance)), nullptr,
                   GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(list.size() * sizeof(Instance)), list.data());
    glDrawElementsInstanced(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(list.size()));
  }

  void release() {
    if (!vao) return;
    glDeleteBuffers(1, &vertices);
    glDeleteBuffers(1, &indices);
    glDeleteBuffers(1, &instances);
    glDeleteVertexArrays(1, &vao);
    vao = 0;
  }
};

constexpr int kPrimitiveCount = static_cast<int>(PrimitiveShape::Mesh);
// Segments round the round shapes: a crowd is thousands of capsules, so few.
constexpr int kRoundSegments = 12;

Vec4 toVec4(const Color& c) { return Vec4(c.r, c.g, c.b, c.a); }

Vec2 pivotOf(TextAnchor a) {
  const int i = static_cast<int>(a);
  return Vec2(0.5f * static_cast<float>(i % 3), 0.5f * static_cast<float>(i / 3));
}

}  // namespace

struct Renderer::Impl {
  GLuint meshProgram = 0, lineProgram = 0;
  GLint meshViewProjection = -1, towardsSun = -1, camera = -1, fogColor = -1, fogDensity = -1;
  GLint lineViewProjection = -1;
  std::array<GpuMesh, kPrimitiveCount> primitives;
  std::array<std::vector<Instance>, kPrimitiveCount> primitiveInstances;
  struct MeshEntry {
    std::weak_ptr<const TriangleMesh> source;
    GpuMesh gpu;
    std::vector<Instance> instances;
  };
  // Triangle meshes by address; the weak pointer tells a new mesh at a reused address apart.
  std::unordered_map<const TriangleMesh*, MeshEntry> meshes;
  GLuint lineVao = 0, lineBuffer = 0;
  std::size_t lineCapacity = 0;  // in vertices
  std::vector<LineVertex> lineVertices;
  glm::mat4 viewProjection{1.f};

  ~Impl() {
    for (auto& p : primitives) p.release();
    for (auto& [_, m] : meshes) m.gpu.release();
    if (lineVao) {
      glDeleteBuffers(1, &lineBuffer);
      glDeleteVertexArrays(1, &lineVao);
    }
    if (meshProgram) glDeleteProgram(meshProgram);
    if (lineProgram) glDeleteProgram(lineProgram);
  }

  MeshEntry& meshEntry(const std::shared_ptr<const TriangleMesh>& mesh) {
    MeshEntry& e = meshes[mesh.get()];
    if (e.source.lock() != mesh) {
      e.source = mesh;
      e.gpu.upload(flatShadedMesh(*mesh));
    }
    return e;
  }
};

Renderer::Renderer(Window& window, std::unique_ptr<Impl> impl) : window_(window), impl_(std::move(impl)) {}
Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::create(Window& window, std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->meshProgram = linkProgram(kMeshVertex, kMeshFragment, error);
  if (!impl->meshProgram) return nullptr;
  impl->lineProgram = linkProgram(kLineVertex, kLineFragment, error);
  if (!impl->lineProgram) return nullptr;
  impl->meshViewProjection = glGetUniformLocation(impl->meshProgram, "uViewProjection");
  impl->towardsSun = glGetUniformLocation(impl->meshProgram, "uTowardsSun");
  impl->camera = glGetUniformLocation(impl->meshProgram, "uCamera");
  impl->fogColor = glGetUniformLocation(impl->meshProgram, "uFogColor");
  impl->fogDensity = glGetUniformLocation(impl->meshProgram, "uFogDensity");
  impl->lineViewProjection = glGetUniformLocation(impl->lineProgram, "uViewProjection");
  for (int s = 0; s < kPrimitiveCount; ++s)
    impl->primitives[s].upload(primitiveMesh(static_cast<PrimitiveShape>(s), kRoundSegments));

  glGenVertexArrays(1, &impl->lineVao);
  glGenBuffers(1, &impl->lineBuffer);
  glBindVertexArray(impl->lineVao);
  glBindBuffer(GL_ARRAY_BUFFER, impl->lineBuffer);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                        reinterpret_cast<void*>(offsetof(LineVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                        reinterpret_cast<void*>(offsetof(LineVertex, color)));
  glBindVertexArray(0);
  if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
    error = "OpenGL error " + std::to_string(e) + " while setting up the renderer";
    return nullptr;
  }
  return std::unique_ptr<Renderer>(new Renderer(window, std::move(impl)));
}

void Renderer::beginFrame() {
  stats_ = {};
  haveView_ = false;
  lines_.clear();
  labels_.clear();
  const Vec2 size = window_.drawableSize();
  glViewport(0, 0, static_cast<GLsizei>(size.x), static_cast<GLsizei>(size.y));
  glClearColor(settings.sky.r, settings.sky.g, settings.sky.b, 1.f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  window_.beginUiFrame();
}

void Renderer::drawWorld(const World& world, const CameraView& view) {
  view_ = view;
  haveView_ = true;
  const Vec2 size = window_.drawableSize();
  impl_->viewProjection = view.projectionMatrix(size.x / size.y) * view.viewMatrix();

  for (auto& list : impl_->primitiveInstances) list.clear();
  for (auto it = impl_->meshes.begin(); it != impl_->meshes.end();) {
    if (it->second.source.expired()) {
      it->second.gpu.release();
      it = impl_->meshes.erase(it);
    } else {
      it->second.instances.clear();
      ++it;
    }
  }
  if (const RenderRegistry* registry = world.findSystem<RenderRegistry>()) {
    for (const MeshRenderer* r : registry->renderers()) {
      if (!r->isActiveAndEnabled()) continue;
      const Instance inst{r->localToWorld(), toVec4(r->color)};
      if (r->shape != PrimitiveShape::Mesh) {
        impl_->primitiveInstances[static_cast<int>(r->shape)].push_back(inst);
      } else if (r->mesh) {
        impl_->meshEntry(r->mesh).instances.push_back(inst);
      }
    }
  }

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);  // the view mirrors the engine's left-handed axes (see CameraView)
  glUseProgram(impl_->meshProgram);
  glUniformMatrix4fv(impl_->meshViewProjection, 1, GL_FALSE, &impl_->viewProjection[0][0]);
  const Vec3 sun = normalizedOrZero(settings.towardsSun);
  glUniform3f(impl_->towardsSun, sun.x, sun.y, sun.z);
  glUniform3f(impl_->camera, view.position.x, view.position.y, view.position.z);
  glUniform3f(impl_->fogColor, settings.sky.r, settings.sky.g, settings.sky.b);
  glUniform1f(impl_->fogDensity, settings.fogDensity);
  auto drawBatch = [&](GpuMesh& gpu, const std::vector<Instance>& list) {
    if (list.empty()) return;
    gpu.draw(list);
    ++stats_.drawCalls;
    stats_.instances += static_cast<int>(list.size());
  };
  for (int s = 0; s < kPrimitiveCount; ++s) drawBatch(impl_->primitives[s], impl_->primitiveInstances[s]);
  for (auto& [_, m] : impl_->meshes) drawBatch(m.gpu, m.instances);
  glBindVertexArray(0);

  if (settings.drawLabels) collectLabels(world);

  if (settings.drawGrid) {
    const float half = settings.gridSpacing * settings.gridLines * 0.5f;
    for (int i = 0; i <= settings.gridLines; ++i) {
      const float c = -half + settings.gridSpacing * i;
      lines_.push_back({Vec3(c, 0.01f, -half), Vec3(c, 0.01f, half), settings.gridColor});
      lines_.push_back({Vec3(-half, 0.01f, c), Vec3(half, 0.01f, c), settings.gridColor});
    }
  }
}

void Renderer::drawLines(std::span<const LineSegment> lines) {
  lines_.insert(lines_.end(), lines.begin(), lines.end());
}

void Renderer::drawLabel(const Vec3& world, const std::string& text, Color color) {
  Label l;
  l.position = world;
  l.text = text;
  l.color = color;
  labels_.push_back(std::move(l));
}

void Renderer::drawScreenText(Vec2 pixel, const std::string& text, Color color, float pixelSize) {
  Label l;
  l.position = Vec3(pixel, 0.f);
  l.onScreen = true;
  l.text = text;
  l.color = color;
  l.pixelSize = pixelSize;
  l.pivot = Vec2(0.f);
  labels_.push_back(std::move(l));
}

void Renderer::collectLabels(const World& world) {
  const UiRegistry* ui = world.findSystem<UiRegistry>();
  if (!ui) return;
  const float far2 = settings.labelDistance * settings.labelDistance;
  for (const TextMesh* t : ui->textMeshes()) {
    if (!t->isActiveAndEnabled()) continue;
    const Vec3 at = t->transform().position() + t->transform().forward() * t->offsetZ;
    if (sqrDistance(at, view_.position) > far2) continue;
    Label l;
    l.position = at;
    l.text = t->displayText();
    if (l.text.empty()) continue;
    l.color = t->color;
    l.worldHeight = t->characterSize * t->lineSpacing;
    l.pivot = pivotOf(t->anchor);
    labels_.push_back(std::move(l));
  }
  for (const ScreenText* t : ui->screenTexts()) {
    if (!t->isActiveAndEnabled() || t->color.a <= 0.f) continue;
    drawScreenText(t->position, t->displayText(), t->color, static_cast<float>(t->fontSize));
  }
}

void Renderer::flushLines() {
  if (!haveView_ || lines_.empty()) return;
  auto& verts = impl_->lineVertices;
  verts.clear();
  for (const LineSegment& l : lines_) {
    verts.push_back({l.from, toVec4(l.color)});
    verts.push_back({l.to, toVec4(l.color)});
  }
  glUseProgram(impl_->lineProgram);
  glUniformMatrix4fv(impl_->lineViewProjection, 1, GL_FALSE, &impl_->viewProjection[0][0]);
  glBindVertexArray(impl_->lineVao);
  glBindBuffer(GL_ARRAY_BUFFER, impl_->lineBuffer);
  if (verts.size() > impl_->lineCapacity) {
    impl_->lineCapacity = verts.size() + verts.size() / 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(impl_->lineCapacity * sizeof(LineVertex)), nullptr,
                 GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(verts.size() * sizeof(LineVertex)),
                  verts.data());
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(verts.size()));
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  ++stats_.drawCalls;
  stats_.lines = static_cast<int>(lines_.size());
}

void Renderer::flushLabels() {
  if (!haveView_ || labels_.empty()) return;
  // ImGui works in window points; the view works in back-buffer pixels.
  const ImGuiIO& io = ImGui::GetIO();
  const Vec2 pixels = window_.drawableSize();
  const Vec2 toPoints(io.DisplaySize.x / pixels.x, io.DisplaySize.y / pixels.y);
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  ImFont* font = ImGui::GetFont();
  const float baseSize = ImGui::GetFontSize();
  // Pixels per metre at one metre's distance, for labels sized in the world.
  const float focal = pixels.y / (2.f * std::tan(glm::radians(view_.fieldOfView) * 0.5f));
  for (const Label& l : labels_) {
    Vec2 at;
    float size = baseSize;
    if (l.onScreen) {
      at = Vec2(l.position) * toPoints;
      if (l.pixelSize > 0.f) size = l.pixelSize * toPoints.y;
    } else {
      const auto p = view_.worldToScreenPoint(l.position, pixels);
      if (!p) continue;
      at = *p * toPoints;
      if (l.worldHeight > 0.f) {
        const float depth = glm::dot(l.position - view_.position, view_.forward());
        size = l.worldHeight * focal / std::max(depth, 0.1f) * toPoints.y;
        if (size < 6.f) continue;  // unreadable: skip rather than smear
        size = std::min(size, 48.f);
      }
    }
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.f, l.text.c_str());
    const ImVec2 topLeft(at.x - extent.x * l.pivot.x, at.y - extent.y * l.pivot.y);
    const ImU32 col = ImGui::ColorConvertFloat4ToU32(ImVec4(l.color.r, l.color.g, l.color.b, l.color.a));
    const ImU32 shadow = IM_COL32(0, 0, 0, static_cast<int>(160.f * clamp01(l.color.a)));
    dl->AddText(font, size, ImVec2(topLeft.x + 1.f, topLeft.y + 1.f), shadow, l.text.c_str());
    dl->AddText(font, size, topLeft, col, l.text.c_str());
    ++stats_.labels;
  }
}

bool Renderer::endFrame(const std::string& screenshotPath) {
  // Read here rather than in drawWorld, so lines a tool draws after it still show this frame.
  if (settings.drawDebugLines && DebugDraw::enabled()) drawLines(DebugDraw::lines());
  flushLines();
  if (overlay) overlay();
  if (toolPanels) toolPanels();
  flushLabels();
  window_.renderUi();
  bool ok = true;
  if (!screenshotPath.empty()) {
    const Vec2 size = window_.drawableSize();
    std::string error;
    ok = saveBackBufferPng(screenshotPath, static_cast<int>(size.x), static_cast<int>(size.y), error);
    if (!ok) Debug::error(error);
  }
  window_.swap();
  return ok;
}

bool saveBackBufferPng(const std::string& path, int width, int height, std::string& error) {
  if (width <= 0 || height <= 0) {
    error = "cannot take a screenshot of an empty back buffer";
    return false;
  }
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  std::vector<unsigned char> pixels(row * static_cast<std::size_t>(height));
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
    error = "cannot read the back buffer (OpenGL error " + std::to_string(e) + ")";
    return false;
  }
  // GL rows run bottom to top; PNG rows top to bottom.
  std::vector<unsigned char> tmp(row);
  for (int y = 0; y < height / 2; ++y) {
    unsigned char* a = pixels.data() + row * y;
    unsigned char* b = pixels.data() + row * (height - 1 - y);
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  if (!stbi_write_png(path.c_str(), width, height, 3, pixels.data(), static_cast<int>(row))) {
    error = "cannot write the screenshot to \"" + path + "\"";
    return false;
  }
  return true;
}

}  // namespace engine
