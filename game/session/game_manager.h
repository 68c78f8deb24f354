#pragma once
// The one record of the running game session. A plain object rather than a
// component, so it outlives every scene load; the selection screens write the
// chosen level and vehicle into it and the mission scripts report through it.
#include <cstdint>
#include <optional>
#include <string>

class LevelControllerEvents;

class GameManager {
 public:
  // GameStatus once the running level is lost.
  static constexpr const char* LooseStatus = "Loose";

  // Created on first use and never replaced.
  static GameManager& Instance();

  GameManager(const GameManager&) = delete;
  GameManager& operator=(const GameManager&) = delete;

  bool Initialized = false;               // the save file has been loaded in this process
  std::int32_t CurrentLevel = 0;          // from 1; 0 in free mode
  std::int32_t CurrentPlayer = 0;         // index into the level controller's vehicle list
  std::optional<std::string> GameStatus;  // none while a level runs, LooseStatus once lost
  std::int32_t Objectives = 0;            // objectives still to complete, never below 0
  bool SessionAd = false;                 // the offer-wall video has completed

  // These hand the event on to the level controller when a scene object tagged
  // "GameController" carries one; elsewhere they only do their own bookkeeping.
  void TaskComplete();
  void GameLoose(int reasonIndex);
  void PauseTimer();
  void ResumeTimer();
  void SwitchPlayer(int index, bool active);
  // Called by the coin store after a purchase; a bought item has no effect yet.
  void UpdateInventory() {}

 private:
  GameManager() = default;
  static LevelControllerEvents* levelController();
};
