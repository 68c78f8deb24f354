#pragma once
// Enumerations shared by the screens of the game shell.
#include <cstdint>
#include <string_view>

// A member's name is also the name of the scene loaded for it.
enum class Scenes : std::int32_t {
  SplashScreen = 0,
  MainMenu = 1,
  LevelSelection = 2,
  PlayerSelection = 3,
  GamePlay = 4,
};

// The name of the scene to load for `scene`; empty for a value outside the
// enumeration, which no scene carries, so loading it fails with the engine's error.
constexpr std::string_view sceneName(Scenes scene) {
  switch (scene) {
    case Scenes::SplashScreen: return "SplashScreen";
    case Scenes::MainMenu: return "MainMenu";
    case Scenes::LevelSelection: return "LevelSelection";
    case Scenes::PlayerSelection: return "PlayerSelection";
    case Scenes::GamePlay: return "GamePlay";
  }
  return {};
}

// Kinds of level reward.
enum class RewardTypes : std::int32_t {
  Coins = 0,
  Other = 1,
};
