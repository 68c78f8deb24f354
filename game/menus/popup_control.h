#pragma once
// Popups and the loading bar of the menus, on one object that survives scene
// loads: every fourth menu screen shows one of the popups, and the level
// selection runs the loading bar while the gameplay scene is prepared.
#include <cstdint>
#include <vector>

#include "game/services/handler_bindings.h"
#include "platform/core/component.h"

namespace engine::ui {
class Slider;
class Text;
}  // namespace engine::ui

class PopupControl : public engine::Component {
 public:
  static inline engine::Ref<PopupControl> instance;  // the surviving one

  std::vector<engine::Ref<engine::GameObject>> popupPanel;
  engine::Ref<engine::GameObject> LoadingPanel;
  engine::Ref<engine::ui::Slider> loadingSlider;  // 0..1
  engine::Ref<engine::ui::Text> loadingText;
  std::int32_t popupCount = 1;
  float temp = 0.f;  // the percentage shown

  void awake() override;
  void start() override;
  void onDestroy() override;

  // Called by the first frame of each menu screen.
  void PopupShow();
  void ClosePopup();
  void ShowLoading();
  bool isLoading() const { return isRoutineRunning(loading_); }

 private:
  engine::Routine LoadingRoutine();
  void showPercent(int percent);

  HandlerBindings handlers_;
  engine::RoutineHandle loading_;
  engine::Ref<engine::GameObject> focusBefore_;  // given back when the popup closes
};
