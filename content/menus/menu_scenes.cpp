/*
 * Pairs each shell screen's scene name with its builder; all names but the consent scene's come
 * from sceneName, so they match what the game code asks for.
 */
#include "content/menus/menu_scenes.h"

#include <string>

#include "game/session/scenes.h"

namespace content {

std::vector<engine::SceneEntry> menuScenes() {
  return {
      {kConsentSceneName, buildConsentScene},
      {std::string(sceneName(Scenes::SplashScreen)), buildSplashScreen},
      {std::string(sceneName(Scenes::MainMenu)), buildMainMenu},
      {std::string(sceneName(Scenes::LevelSelection)), buildLevelSelection},
      {std::string(sceneName(Scenes::PlayerSelection)), buildPlayerSelection},
  };
}

}  // namespace content
