// The people pass: N walking figures posed and drawn in one instanced call.
//   BM_PosePeople    the CPU half alone (gait, pose, eleven bone matrices each)
//   BM_DrawPeople    a whole frame in a 1280x720 window with every figure in
//                    view: posing, upload, the shadow and colour passes, and the
//                    wait for the GPU (Mesa's llvmpipe under Xvfb: set DISPLAY)
// Counters: figures drawn, draw calls of the people pass, draw calls of the frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/graphics/figure.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/render/gl.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"

using namespace engine;

namespace {

constexpr float kDt = 1.f / 60.f;

// N people on a square grid 1.2 m apart, walking forward at 1.2 to 1.6 m/s.
struct Crowd {
  World world;
  std::vector<FigureRenderer*> figures;
  std::vector<float> speeds;
  float side = 0.f;

  explicit Crowd(int n) {
    const int perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
    side = perRow * 1.2f;
    GameObject* ground = world.createObject("Ground");
    ground->transform().setLocalScale(Vec3(side + 20.f, 0.2f, side + 20.f));
    ground->transform().setPosition(Vec3(0.f, -0.1f, 0.f));
    ground->addComponent<MeshRenderer>()->color = Color{0.75f, 0.7f, 0.6f, 1.f};
    for (int i = 0; i < n; ++i) {
      GameObject* g = world.createObject("Figure");
      g->transform().setPosition(
          Vec3((i % perRow) * 1.2f - side * 0.5f, 0.f, (i / perRow) * 1.2f - side * 0.5f));
      auto* f = g->addComponent<FigureRenderer>();
      f->top = Color{0.2f + 0.6f * static_cast<float>(i % 7) / 7.f, 0.4f, 0.6f, 1.f};
      f->height = i % 5 == 0 ? 1.15f : 1.75f;
      figures.push_back(f);
      speeds.push_back(1.2f + 0.4f * static_cast<float>(i % 11) / 11.f);
    }
  }

  void walk() {
    for (std::size_t i = 0; i < figures.size(); ++i) {
      Transform& t = figures[i]->transform();
      t.setPosition(t.position() + Vec3(0.f, 0.f, speeds[i] * kDt));
      figures[i]->step(kDt);
    }
  }
};

void BM_PosePeople(benchmark::State& state) {
  Crowd crowd(static_cast<int>(state.range(0)));
  FigureBones bones;
  float sink = 0.f;
  for (auto _ : state) {
    crowd.walk();
    for (const FigureRenderer* f : crowd.figures) {
      figureBones(f->pose(), f->rootMatrix(), f->height, bones);
      sink += bones[kShinL][3][1];
    }
    benchmark::DoNotOptimize(sink);
  }
  state.counters["figures"] = static_cast<double>(crowd.figures.size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PosePeople)->Arg(300)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DrawPeople(benchmark::State& state) {
  std::string error;
  WindowConfig config;
  config.title = "bench_render_people";
  config.vsync = false;
  config.offscreenFallback = true;
  auto window = Window::open(config, error);
  if (!window) {
    state.SkipWithError(("no window: " + error).c_str());
    return;
  }
  auto renderer = Renderer::create(*window, error);
  if (!renderer) {
    state.SkipWithError(("no renderer: " + error).c_str());
    return;
  }
  Crowd crowd(static_cast<int>(state.range(0)));
  // Far enough back and high enough that the whole grid is in view.
  CameraView view;
  view.position = Vec3(0.f, crowd.side * 0.55f + 10.f, -crowd.side * 0.9f - 10.f);
  view.rotation = lookRotation(glm::normalize(Vec3(0.f, 0.f, 0.f) - view.position));
  for (auto _ : state) {
    window->pollEvents();
    crowd.walk();
    renderer->beginFrame();
    renderer->drawWorld(crowd.world, view);
    renderer->endFrame();
    glFinish();
  }
  const RenderStats& s = renderer->stats();
  state.counters["figures"] = s.figures;
  state.counters["people_calls"] = s.figureDrawCalls;
  state.counters["frame_calls"] = s.drawCalls;
  state.counters["shadow_map"] = s.shadowMapSize;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DrawPeople)->Arg(300)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
