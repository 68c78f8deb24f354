#include "game/menus/popup_control.h"

#include <algorithm>

#include "game/menus/percent.h"
#include "game/menus/screen_start.h"
#include "platform/core/game_object.h"
#include "platform/log/log.h"
#include "platform/loop/time.h"
#include "platform/math/math.h"  // before graphic.h, which uses Vec2 without including it
#include "platform/random/random.h"
#include "platform/ui/graphic.h"
#include "platform/ui/selectable.h"

void PopupControl::awake() {
  if (PopupControl* other = instance.get(); other && other != this) {
    world().destroy(&gameObject());
  } else {
    instance = this;
    handlers_.bind(world(), "PopupControl.ClosePopup", [this] { ClosePopup(); });
  }
  world().dontDestroyOnLoad(&gameObject());
}

void PopupControl::onDestroy() {
  if (instance.get() != this) return;
  handlers_.unbindAll();
  instance.reset();
}

void PopupControl::start() {
  for (auto& panel : popupPanel)
    if (panel) panel->setActive(false);
  if (LoadingPanel) LoadingPanel->setActive(false);
}

void PopupControl::PopupShow() {
  const std::int32_t n = popupCount;
  popupCount = n + 1;
  if (n != 4) return;
  popupCount = 1;
  if (popupPanel.empty()) return;
  const int pick = engine::Random::range(0, static_cast<int>(popupPanel.size()));
  if (auto& panel = popupPanel[static_cast<std::size_t>(pick)]) {
    panel->setActive(true);
    focusBefore_ = focusPanel(world(), panel.get());
  }
}

void PopupControl::ClosePopup() {
  for (auto& panel : popupPanel)
    if (panel) panel->setActive(false);
  restoreFocus(world(), focusBefore_);
}

void PopupControl::ShowLoading() {
  stopRoutine(loading_);
  loading_ = startRoutine(LoadingRoutine());
}

void PopupControl::showPercent(int percent) {
  temp = static_cast<float>(percent);
  if (loadingText) loadingText->text = loadingLabel(temp);
}

engine::Routine PopupControl::LoadingRoutine() {
  engine::Debug::print("TempZeeroCalled?");
  temp = 0.f;
  if (LoadingPanel) LoadingPanel->setActive(true);
  if (loadingSlider) loadingSlider->gameObject().setActive(true);
  if (loadingText) loadingText->gameObject().setActive(true);
  co_await engine::NextFrame{};

  if (loadingSlider) loadingSlider->value = 0.f;
  co_await engine::NextFrame{};

  // One step of 0.01 per 0.02 s, counted as integers: adding 0.01 in float
  // ninety times can stop just short of 0.9 and show a 91st step. A wait
  // ends only at a frame, so at 60 frames a second each 0.02 s wait lasts
  // two frames; the step follows the time passed instead, so the bar
  // reaches 90 % after 1.8 s at any frame rate (skipping values when slow).
  const double begun = engine::Time::time();
  for (int step = 1;;) {
    const float value = static_cast<float>(step) / 100.f;
    if (loadingSlider) loadingSlider->value = value;
    showPercent(static_cast<int>(percentOf(value)));
    co_await engine::WaitSeconds{0.02};
    if (step == 90) break;
    const int due = static_cast<int>((engine::Time::time() - begun) / 0.02 + 1e-6) + 1;
    step = std::max(step + 1, std::min(due, 90));
  }
  co_await engine::WaitSeconds{2.0};
  if (loadingSlider) loadingSlider->value = 1.f;
  showPercent(100);
  co_await engine::WaitSeconds{0.5};

  if (LoadingPanel) LoadingPanel->setActive(false);
}
