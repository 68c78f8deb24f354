// The people pass, drawn for real in a private X server: far walkers are
// camera-facing pictures, far greeters the medium mesh (a picture holds only
// the gait), and a picture must show a person as large and in the same
// colours as the mesh does.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/application.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/graphics/figure.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/render/gl.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"
#include "support/virtual_display.h"

namespace {

using engine::Color;
using engine::FigureActivity;
using engine::FigureRenderer;
using engine::Vec3;

constexpr int kWidth = 640, kHeight = 360;
constexpr float kDt = 1.f / 60.f;

// Pixels of the top's and the trousers' colours, in the left and the right half.
struct Coverage {
  int top[2] = {};
  int legs[2] = {};
};

Coverage readCoverage() {
  std::vector<unsigned char> px(static_cast<std::size_t>(kWidth) * kHeight * 4);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  Coverage c;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const unsigned char* p = &px[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      const int r = p[0], g = p[1], b = p[2];
      const int half = x < kWidth / 2 ? 0 : 1;
      if (r > g + 60 && b > g + 60) ++c.top[half];          // magenta
      if (g > r + 50 && b > r + 50 && g > 80) ++c.legs[half];  // cyan
    }
  }
  return c;
}

// One window and renderer for a test, without shadows (every far walker is
// a picture) or fog (colours stay as they are).
class PeoplePassTest : public ::testing::Test {
 protected:
  void open(int width, int height) {
    display_.emplace(std::to_string(width) + "x" + std::to_string(height));
    if (!display_->running()) GTEST_SKIP() << "no display: " << display_->problem();
    ::setenv("DISPLAY", display_->name().c_str(), 1);
    std::string error;
    engine::WindowConfig config;
    config.width = width;
    config.height = height;
    config.vsync = false;
    window_ = engine::Window::open(config, error);
    ASSERT_TRUE(window_) << error;
    engine::Application::setGraphicsQualityLevel(0);
    renderer_ = engine::Renderer::create(*window_, error);
    ASSERT_TRUE(renderer_) << error;
    renderer_->settings.fogDensity = 0.f;
  }

  std::optional<test_support::VirtualDisplay> display_;
  std::unique_ptr<engine::Window> window_;
  std::unique_ptr<engine::Renderer> renderer_;
};

TEST_F(PeoplePassTest, AFarWalkersPictureShowsThemAsTheMeshShowsAFarGreeter) {
  open(kWidth, kHeight);
  if (IsSkipped() || HasFatalFailure()) return;
  auto& window = window_;
  auto& renderer = renderer_;

  engine::World world;
  engine::GameObject* ground = world.createObject("Ground");
  ground->transform().setLocalScale(Vec3(80.f, 0.2f, 80.f));
  ground->transform().setPosition(Vec3(0.f, -0.1f, 20.f));
  ground->addComponent<engine::MeshRenderer>()->color = Color{0.45f, 0.42f, 0.4f, 1.f};
  // Two rows 20 m ahead, beyond the coarse distance of a 360-line view:
  // walkers on the left, greeters on the right, their left sides to the camera.
  std::vector<FigureRenderer*> walkers;
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < 6; ++i) {
      engine::GameObject* g = world.createObject("Figure");
      g->transform().setPosition(Vec3((side == 0 ? -7.f : 2.f) + i * 0.9f, 0.f, 20.f + (i % 2) * 0.6f));
      g->transform().setRotation(engine::angleAxisDegrees(90.f, Vec3(0.f, 1.f, 0.f)));
      auto* f = g->addComponent<FigureRenderer>();
      f->top = Color{0.95f, 0.1f, 0.95f, 1.f};
      f->legs = Color{0.1f, 0.9f, 0.9f, 1.f};
      f->activity = side == 0 ? FigureActivity::Locomotion : FigureActivity::Greeting;
      if (side == 0) walkers.push_back(f);
    }
  }
  // Traders beyond the distant distance (30 m), a few pixels tall.
  for (int i = 0; i < 4; ++i) {
    engine::GameObject* g = world.createObject("Figure");
    g->transform().setPosition(Vec3(2.f + i * 1.2f, 0.f, 34.f));
    g->addComponent<FigureRenderer>()->activity = FigureActivity::Trade;
  }
  std::vector<FigureRenderer*> all;
  for (FigureRenderer* f : world.system<engine::FigureRegistry>().figures()) all.push_back(f);
  // Two thirds of a second: the walkers' gait is up to speed and every
  // blend into a new activity done.
  for (int frame = 0; frame < 40; ++frame) {
    for (FigureRenderer* f : walkers) {
      engine::Transform& t = f->transform();
      t.setPosition(t.position() + t.forward() * (1.4f * kDt));
    }
    for (FigureRenderer* f : all) f->step(kDt);
  }

  engine::CameraView view;
  view.position = Vec3(0.f, 1.6f, 0.f);
  view.rotation = engine::lookRotation(glm::normalize(Vec3(0.f, 0.9f, 20.f) - view.position));
  window->pollEvents();
  renderer->beginFrame();
  renderer->drawWorld(world, view);
  const Coverage c = readCoverage();
  renderer->endFrame();

  const engine::RenderStats& s = renderer->stats();
  EXPECT_EQ(s.figureLevels[4], 6) << "the walkers are pictures";
  EXPECT_EQ(s.figureLevels[1], 6) << "the greeters keep the medium mesh, their raised arms and all";
  EXPECT_EQ(s.figureLevels[2], 4) << "the far traders are the coarse mesh, their elbows bent";
  EXPECT_EQ(s.figureLevels[3], 0) << "no one doing something is six straight boxes";
  // Each colour slot where it belongs; how large a picture is against the
  // mesh is measured where one takes over from the other, below.
  for (int side = 0; side < 2; ++side) {
    EXPECT_GT(c.top[side], 6 * 12) << (side == 0 ? "walkers" : "greeters") << ": the shirts show";
    EXPECT_GT(c.legs[side], 6 * 10) << (side == 0 ? "walkers" : "greeters") << ": the trousers show";
  }
}

// The figure's outline on screen: how many pixels of its saturated colours
// show against the grey scene, and how tall and wide they stand.
struct Outline {
  int pixels = 0;
  int rows = 0, columns = 0;
};

Outline readOutline(int width, int height) {
  std::vector<unsigned char> px(static_cast<std::size_t>(width) * height * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  Outline o;
  int top = -1, bottom = height, left = width, right = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &px[(static_cast<std::size_t>(y) * width + x) * 4];
      if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 60) continue;
      ++o.pixels;
      top = std::max(top, y);
      bottom = std::min(bottom, y);
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  if (o.pixels > 0) {
    o.rows = top - bottom + 1;
    o.columns = right - left + 1;
  }
  return o;
}

// Just inside the distance where pictures take over the mesh draws a figure,
// just beyond it a picture: seen from the same side and height, the two must
// be the same size, or every walker crossing the line jumps. Looking down at
// heights between the atlas's rows and at headings between its sides.
TEST_F(PeoplePassTest, APictureIsAsLargeAsTheMeshItTakesOverFrom) {
  constexpr int kW = 1280, kH = 720;
  open(kW, kH);
  if (IsSkipped() || HasFatalFailure()) return;
  struct Case {
    float downDegrees, headingDegrees;
  };
  const Case cases[] = {{2.f, 90.f}, {12.f, 90.f}, {27.f, 90.f}, {33.f, 90.f}, {38.f, 90.f}, {12.f, 101.f},
                        {27.f, 34.f}};
  // The distance from the camera to a figure's middle where a 720-line view of
  // 60 degrees stops drawing its mesh.
  constexpr float kSwitch = 25.f;
  for (const Case& c : cases) {
    SCOPED_TRACE("looking down " + std::to_string(c.downDegrees) + " degrees at heading " +
                 std::to_string(c.headingDegrees));
    engine::World world;
    // Grey behind and under the figure, whatever the camera's height.
    engine::GameObject* ground = world.createObject("Ground");
    ground->transform().setLocalScale(Vec3(300.f, 0.2f, 60.f));
    ground->transform().setPosition(Vec3(0.f, -0.1f, 0.f));
    ground->addComponent<engine::MeshRenderer>()->color = Color{0.5f, 0.5f, 0.5f, 1.f};
    engine::GameObject* wall = world.createObject("Wall");
    wall->transform().setLocalScale(Vec3(300.f, 60.f, 0.2f));
    wall->transform().setPosition(Vec3(0.f, 0.f, 6.f));
    wall->addComponent<engine::MeshRenderer>()->color = Color{0.5f, 0.5f, 0.5f, 1.f};
    engine::GameObject* g = world.createObject("Figure");
    g->transform().setRotation(engine::angleAxisDegrees(c.headingDegrees, Vec3(0.f, 1.f, 0.f)));
    auto* f = g->addComponent<FigureRenderer>();
    f->top = Color{0.95f, 0.1f, 0.95f, 1.f};
    f->legs = Color{0.1f, 0.9f, 0.9f, 1.f};
    f->skin = Color{0.95f, 0.85f, 0.1f, 1.f};
    f->shoes = Color{0.9f, 0.15f, 0.1f, 1.f};
    f->step(kDt);
    const Vec3 middle(0.f, f->height * 0.5f, 0.f);
    const float down = glm::radians(c.downDegrees);
    const Vec3 towardsCamera(0.f, std::sin(down), -std::cos(down));
    Outline seen[2];
    const float distances[2] = {kSwitch * 0.97f, kSwitch * 1.03f};
    for (int i = 0; i < 2; ++i) {
      engine::CameraView view;
      view.position = middle + towardsCamera * distances[i];
      view.rotation = engine::lookRotation(-towardsCamera);
      window_->pollEvents();
      renderer_->beginFrame();
      renderer_->drawWorld(world, view);
      seen[i] = readOutline(kW, kH);
      renderer_->endFrame();
      EXPECT_EQ(renderer_->stats().figureLevels[i == 0 ? 1 : 4], 1) << (i == 0 ? "a mesh" : "a picture");
    }
    ASSERT_GT(seen[0].pixels, 0);
    // Sizes on screen go as one over the distance.
    const float scale = distances[1] / distances[0];
    EXPECT_NEAR(seen[1].rows * scale, seen[0].rows, seen[0].rows * 0.04f) << "as tall";
    EXPECT_NEAR(seen[1].columns * scale, seen[0].columns, seen[0].columns * 0.08f + 1.f) << "as wide";
    // A picture keeps a limb thinner than a pixel that the mesh may drop.
    EXPECT_NEAR(seen[1].pixels * scale * scale, seen[0].pixels, seen[0].pixels * 0.15f) << "as much of it";
  }
}

}  // namespace
