#pragma once
// The interface demo: every widget kind over the city, for looking at and for
// window tests. The layout is content/ui/demo.json; this file adds what a
// layout cannot say: the handlers, the mini-map camera and the on-screen
// driving controls.
#include <filesystem>
#include <string>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/math/math.h"

namespace engine {
class GameObject;
class World;
namespace ui {
class Slider;
class Text;
}  // namespace ui
}  // namespace engine

namespace content {

std::filesystem::path defaultDemoLayoutPath();

struct DemoOptions {
  engine::Vec3 mapCentre{0.f};  // what the mini-map camera looks down on
  float mapHeight = 260.f;      // metres above it
  bool previewLooks = false;    // show the buttons' hover, pressed and focused looks side by side
};

// Keeps the demo's texts in step with its widgets; one on the layout's root.
class UiDemoScreen : public engine::Component {
 public:
  engine::Ref<engine::ui::Text> status;
  engine::Ref<engine::ui::Text> volumeValue;
  engine::Ref<engine::ui::Slider> volume;
  int presses = 0;

  void setStatus(const std::string& text);
  void update() override;
};

// Builds the demo into the world: the layout, its handlers, the mini-map
// camera and the driving controls. None, with the reason, on a bad layout.
engine::GameObject* buildUiDemo(engine::World& world, const std::filesystem::path& layout,
                                const DemoOptions& options, std::string& error);

}  // namespace content
