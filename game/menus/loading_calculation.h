#pragma once
// Writes the percentage of a filling loading image under it.
#include "platform/core/component.h"

namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui

class LoadingCalculation : public engine::Component {
 public:
  engine::Ref<engine::ui::Image> Loading;
  engine::Ref<engine::ui::Text> LoadingText;
  float temp = 0.f;

  void update() override;
};

// Fills an image from empty to full over a time while its object is active:
// the bar of a loading screen that waits a fixed time.
class FillWhileActive : public engine::Component {
 public:
  engine::Ref<engine::ui::Image> image;
  float seconds = 3.f;  // game time from empty to full

  void onEnable() override;
  void update() override;
};
