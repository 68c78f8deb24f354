// One frame of a 200-widget interface without a GPU: the layout pass, a
// pointer move and press hit-tested against every widget, and the draw
// list's quads and batches (text included, glyphs already in the atlas).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/draw_list.h"
#include "platform/ui/event_system.h"
#include "platform/ui/fonts.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_layout.h"

using namespace engine;
using namespace engine::ui;

namespace {

// 20 panels, each with a title and 8 widgets inside (buttons with labels,
// fill bars, icons): 200 widget objects in all, in a two-level tree.
void buildInterface(World& w) {
  Transform& root = w.createObject("Canvas")->addComponent<Canvas>()->transform();
  const char* sprites[] = {"rounded", "circle", "star", "arrow", "frame"};
  for (int p = 0; p < 20; ++p) {
    GameObject* panel = w.createObject("Panel");
    panel->transform().setParent(&root, false);
    auto* pr = panel->addComponent<RectTransform>();
    pr->sizeDelta = {360, 200};
    panel->transform().setLocalPosition(Vec3((p % 5) * 380.f - 760.f, (p / 5) * 220.f - 330.f, 0.f));
    panel->addComponent<Image>()->sprite = "rounded";
    GameObject* title = w.createObject("Title");
    title->transform().setParent(&panel->transform(), false);
    auto* tr = title->addComponent<RectTransform>();
    tr->setAnchors({0.f, 1.f}, {1.f, 1.f});
    tr->sizeDelta = {-20, 40};
    tr->pivot = {0.5f, 1.f};
    auto* t = title->addComponent<Text>();
    t->text = "Panel " + std::to_string(p);
    t->fontSize = 28;
    for (int i = 0; i < 8; ++i) {
      GameObject* g = w.createObject("Item");
      g->transform().setParent(&panel->transform(), false);
      auto* r = g->addComponent<RectTransform>();
      r->sizeDelta = {80, 60};
      g->transform().setLocalPosition(Vec3((i % 4) * 85.f - 128.f, (i / 4) * 65.f - 60.f, 0.f));
      auto* im = g->addComponent<Image>();
      im->sprite = sprites[i % 5];
      if (i % 3 == 0) {
        g->addComponent<Button>();
        auto* label = g->addComponent<Text>();
        label->text = "OK " + std::to_string(i);
        label->fontSize = 22;
        label->alignment = TextAnchor::MiddleCenter;
      } else if (i % 3 == 1) {
        im->filled = true;
        im->fillAmount = 0.1f * i;
        im->fillMethod = i % 2 ? FillMethod::Radial360 : FillMethod::Horizontal;
      }
    }
  }
}

void BM_UiFrame(benchmark::State& state) {
  World w;
  buildInterface(w);
  auto& layout = w.system<UiLayout>();
  layout.setScreenSize({1920, 1080});
  auto& events = w.system<EventSystem>();
  auto& fonts = w.system<Fonts>();
  DrawList list;
  buildDrawList(layout, &events, fonts, list);  // glyphs into the atlas once
  std::size_t widgets = layout.lastLayout().size();
  float x = 0.f;
  for (auto _ : state) {
    x = x > 1900.f ? 0.f : x + 37.f;
    events.pointerMove({x, 540.f});
    events.pointerDown({x, 540.f});
    events.pointerUp({x, 540.f});
    buildDrawList(layout, &events, fonts, list);
    benchmark::DoNotOptimize(list.vertices.data());
  }
  state.counters["widgets"] = static_cast<double>(widgets);
  state.counters["quads"] = list.quads;
  state.counters["batches"] = static_cast<double>(list.batches.size());
}
BENCHMARK(BM_UiFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The parts of the frame alone, to see where its time goes.
void BM_UiLayoutPass(benchmark::State& state) {
  World w;
  buildInterface(w);
  auto& layout = w.system<UiLayout>();
  for (auto _ : state) benchmark::DoNotOptimize(layout.layout().data());
}
BENCHMARK(BM_UiLayoutPass)->Unit(benchmark::kMicrosecond);

void BM_UiHitTest(benchmark::State& state) {
  World w;
  buildInterface(w);
  auto& events = w.system<EventSystem>();
  float x = 0.f;
  for (auto _ : state) {
    x = x > 1900.f ? 0.f : x + 37.f;
    benchmark::DoNotOptimize(events.raycast({x, 540.f}).object);
  }
}
BENCHMARK(BM_UiHitTest)->Unit(benchmark::kMicrosecond);

}  // namespace
