#pragma once
// The level selection: career mode (a grid of numbered level buttons,
// unlocked by progress) or free mode, then a loading sequence and the
// gameplay scene with the chosen level in the session.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/menus/free_mode.h"
#include "game/services/handler_bindings.h"
#include "game/session/scenes.h"
#include "platform/core/component.h"

namespace engine {
class AsyncLoad;
class AudioSource;
namespace ui {
class Button;
}
}  // namespace engine

class Tallo_LevelSelection : public engine::Component, public FreeModeFlag {
 public:
  Scenes PreviousScene = Scenes::PlayerSelection;
  Scenes NextScene = Scenes::GamePlay;
  bool Locked = false;              // true: only levels up to the unlocked one
  std::int32_t PlayableLevels = 6;  // levels offered
  engine::Ref<engine::GameObject> LevelsPanel;
  engine::Ref<engine::AudioSource> ButtonClick;
  float loadingTime = 3.f;                                    // seconds on the loading panel
  std::vector<engine::Ref<engine::ui::Button>> LevelButtons;  // by level number
  std::shared_ptr<engine::AsyncLoad> async;
  engine::Ref<engine::GameObject> ModePanel;

  void awake() override;
  void start() override;
  void onDestroy() override;

  void CareerMode();
  void FreeMode();
  void BackMoodBtn();
  void BackBtn();
  void PlayLevel(int level);

  void CacheButtons();
  void LevelsInit();

 private:
  engine::Routine LevelStart();
  void startLoading();

  HandlerBindings handlers_;
  bool loading_ = false;
};
