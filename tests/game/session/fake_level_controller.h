#pragma once
// Stands in for the level controller: records what the session hands on,
// with the session state the controller would read at that moment.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/session/game_manager.h"
#include "game/session/level_controller_events.h"
#include "platform/core/component.h"

struct LevelCheck {
  int reasonIndex;
  int objectivesSeen;
  std::optional<std::string> statusSeen;
  friend bool operator==(const LevelCheck&, const LevelCheck&) = default;
};

class FakeLevelController : public engine::Component, public LevelControllerEvents {
 public:
  void OnLevelCheck(int reasonIndex) override {
    const GameManager& gm = GameManager::Instance();
    checks.push_back({reasonIndex, gm.Objectives, gm.GameStatus});
  }
  void SwitchPlayer(int PlayerIndex, bool isActive) override { switches.emplace_back(PlayerIndex, isActive); }
  void SetTimerPaused(bool paused) override { pauses.push_back(paused); }

  std::vector<LevelCheck> checks;
  std::vector<std::pair<int, bool>> switches;
  std::vector<bool> pauses;
};
