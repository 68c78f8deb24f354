#pragma once
// One run of the game, shared by the window and the headless program: the
// build list, a direct start into a level when asked, watching for the end
// of the level, and the summary a run prints. Nothing here draws.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/game/game_scenes.h"

namespace engine {
class World;
class CaptureSink;
}  // namespace engine

namespace content {

struct GameRunOptions {
  int level = 0;               // 1..: straight into that level; 0: from the consent scene
  bool freeMode = false;       // straight into a free drive
  bool tutorial = false;       // straight into the tutorial scene
  int vehicle = 0;             // the session's CurrentPlayer for a direct start
  double seconds = 0.0;        // simulated seconds before the run stops as "timeout"; 0: no bound
  bool stopAtLevelEnd = true;  // a direct start ends once its result panel has frozen the game
};

class GameRun {
 public:
  GameRun(engine::World& world, GameRunOptions options, GameFiles files);
  ~GameRun();
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;

  // Called with the world whenever a gameplay scene has been built (the
  // self-driving player attaches itself there).
  std::function<void(engine::World&)> onGameplayScene;

  // Sets the build list and loads the first scene (or the gameplay scene).
  void begin();
  // After every frame of the world.
  void afterFrame();
  bool done() const { return !result_.empty(); }
  // "won", "lost", "timeout", or "quit"; empty while the run goes on.
  const std::string& result() const { return result_; }
  void quit() {
    if (result_.empty()) result_ = "quit";
  }

  // The one-line summary; frame times (milliseconds) only for a window run.
  nlohmann::json summary(double wallSeconds, const std::vector<float>& frameMs) const;

 private:
  void levelStarted();

  engine::World& world_;
  GameRunOptions options_;
  GameFiles files_;
  std::shared_ptr<engine::CaptureSink> log_;
  std::string result_;
  std::string lastScene_;
  int coinsBefore_ = 0;
  int objectivesTotal_ = 0;
  int levelNumber_ = 0;
  bool inLevel_ = false;
  std::int64_t frames_ = 0;
  std::size_t errorsBefore_ = 0, warningsBefore_ = 0;
};

// p-th percentile (0..100) of a list of values; 0 for none.
float percentile(std::vector<float> values, float p);

}  // namespace content
