#pragma once
// Pictures of a world as the player sees it, for the screenshot tests: a
// private X server, a 1280x720 window on it drawing the world with the
// interface over it, and chosen frames written as PNGs into a folder below
// the working directory (the build's, under ctest).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/world.h"
#include "platform/graphics/camera.h"
#include "platform/render/renderer.h"
#include "platform/render/ui_renderer.h"
#include "platform/render/window.h"
#include "support/virtual_display.h"

namespace test_support {

// What ScreenshotWindow::shoot draws.
struct Shot {
  int frames = 1;                            // drawn in all; the last one is written
  std::function<engine::CameraView()> view;  // each frame's; the world's main camera's when empty
  std::function<void()> afterFrame;          // between the frames, e.g. a step of the world
};

class ScreenshotWindow {
 public:
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 720;
  // A smaller PNG of this size is a blank frame.
  static constexpr std::uintmax_t kLeastBytes = 10000;

  // Starts the X server and points this process's DISPLAY at it, since the
  // window opens in this process.
  explicit ScreenshotWindow(const std::string& folder)
      : display_(std::to_string(kWidth) + "x" + std::to_string(kHeight)),
        folder_(std::filesystem::current_path() / folder) {
    if (!display_.running()) return;
    ::setenv("DISPLAY", display_.name().c_str(), 1);
    std::filesystem::create_directories(folder_);
  }

  // Why no window can open here, for the test to skip with; empty when one can.
  std::string unavailable() const { return display_.running() ? std::string() : display_.problem(); }

  // The window, the renderer (no ground grid) and the interface renderer.
  ::testing::AssertionResult open() {
    std::string error;
    engine::WindowConfig config;
    config.width = kWidth;
    config.height = kHeight;
    config.vsync = false;
    window_ = engine::Window::open(config, error);
    if (!window_) return ::testing::AssertionFailure() << "no window: " << error;
    renderer_ = engine::Renderer::create(*window_, error);
    if (!renderer_) return ::testing::AssertionFailure() << "no renderer: " << error;
    ui_ = engine::UiRenderer::create(error);
    if (!ui_) return ::testing::AssertionFailure() << "no interface renderer: " << error;
    renderer_->settings.drawGrid = false;
    renderer_->overlay = [ui = ui_.get()] { ui->draw(); };
    return ::testing::AssertionSuccess();
  }

  // Draws the shot's frames of `world` and writes the last as path(name).
  ::testing::AssertionResult shoot(engine::World& world, const std::string& name, const Shot& shot = {}) {
    if (!window_) return ::testing::AssertionFailure() << "the window is not open";
    const std::string file = path(name).string();
    for (int i = 0; i < shot.frames; ++i) {
      const bool last = i == shot.frames - 1;
      window_->pollEvents();
      renderer_->beginFrame();
      ui_->prepare(world, *renderer_, window_->drawableSize());
      renderer_->drawWorld(world, shot.view ? shot.view() : mainView(world));
      if (!renderer_->endFrame(last ? file : std::string()))
        return ::testing::AssertionFailure() << "frame " << i << " of " << name << " failed";
      if (shot.afterFrame) shot.afterFrame();
    }
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(file, ec);
    if (ec || bytes <= kLeastBytes)
      return ::testing::AssertionFailure()
             << file << " is " << (ec ? "missing" : std::to_string(bytes) + " bytes");
    return ::testing::AssertionSuccess();
  }

  std::filesystem::path path(const std::string& name) const { return folder_ / (name + ".png"); }
  engine::Renderer& renderer() { return *renderer_; }

 private:
  static engine::CameraView mainView(const engine::World& world) {
    const engine::Camera* cam = engine::Camera::main(world);
    return cam ? cam->view() : engine::CameraView{};
  }

  VirtualDisplay display_;  // first made, last gone: the window needs its server
  std::filesystem::path folder_;
  std::unique_ptr<engine::Window> window_;
  std::unique_ptr<engine::Renderer> renderer_;
  std::unique_ptr<engine::UiRenderer> ui_;
};

}  // namespace test_support
