// The people pass, drawn for real in a private X server: far walkers are
// camera-facing pictures, far greeters the coarse mesh, and a picture must
// show a person as large and in the same colours as the mesh does.
#include <gtest/gtest.h>
#include <stdlib.h>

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

TEST(PeoplePassTest, AFarWalkersPictureShowsThemAsTheMeshShowsAFarGreeter) {
  test_support::VirtualDisplay display(std::to_string(kWidth) + "x" + std::to_string(kHeight));
  if (!display.running()) GTEST_SKIP() << "no display: " << display.problem();
  ::setenv("DISPLAY", display.name().c_str(), 1);
  std::string error;
  engine::WindowConfig config;
  config.width = kWidth;
  config.height = kHeight;
  config.vsync = false;
  auto window = engine::Window::open(config, error);
  ASSERT_TRUE(window) << error;
  // No shadow map: every far walker is a picture, every far greeter a mesh.
  engine::Application::setGraphicsQualityLevel(0);
  auto renderer = engine::Renderer::create(*window, error);
  ASSERT_TRUE(renderer) << error;
  renderer->settings.fogDensity = 0.f;

  engine::World world;
  engine::GameObject* ground = world.createObject("Ground");
  ground->transform().setLocalScale(Vec3(80.f, 0.2f, 80.f));
  ground->transform().setPosition(Vec3(0.f, -0.1f, 20.f));
  ground->addComponent<engine::MeshRenderer>()->color = Color{0.45f, 0.42f, 0.4f, 1.f};
  // Two rows 20 m ahead, beyond the coarse distance of a 360-line view:
  // walkers on the left, greeters on the right, side on to the camera.
  std::vector<FigureRenderer*> walkers;
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < 6; ++i) {
      engine::GameObject* g = world.createObject("Figure");
      g->transform().setPosition(Vec3((side == 0 ? -7.f : 2.f) + i * 0.9f, 0.f, 20.f + (i % 2) * 0.6f));
      g->transform().setRotation(engine::angleAxisDegrees(side == 0 ? 90.f : -90.f, Vec3(0.f, 1.f, 0.f)));
      auto* f = g->addComponent<FigureRenderer>();
      f->top = Color{0.95f, 0.1f, 0.95f, 1.f};
      f->legs = Color{0.1f, 0.9f, 0.9f, 1.f};
      f->activity = side == 0 ? FigureActivity::Locomotion : FigureActivity::Greeting;
      if (side == 0) walkers.push_back(f);
    }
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
  EXPECT_EQ(s.figureLevels[2], 6) << "the greeters are the coarse mesh";
  EXPECT_GT(c.top[1], 6 * 20) << "the greeters' shirts show";
  EXPECT_GT(c.legs[1], 6 * 10) << "the greeters' trousers show";
  // A greeter raises an arm, so its shirt covers a little more.
  EXPECT_NEAR(c.top[0], c.top[1], c.top[1] * 0.45) << "the pictures are as large as the meshes";
  EXPECT_NEAR(c.legs[0], c.legs[1], c.legs[1] * 0.45) << "and coloured the same, slot by slot";
}

}  // namespace
