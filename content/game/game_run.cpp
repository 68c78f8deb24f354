/*
 * Takes one run of the game from its first scene to a JSON summary. begin() fills the session and
 * loads a scene; afterFrame() then watches the active scene and the controller, calls
 * levelStarted() on entering gameplay and settles result_. summary() reads the shared session, the
 * save data and the captured log, so it reflects their state at the moment of the call.
 */
#include "content/game/game_run.h"

#include <algorithm>
#include <cmath>

#include "content/game/tutorial_scene.h"
#include "game/persistence/save_data.h"
#include "game/persistence/tallo_save_load.h"
#include "game/session/free_mode.h"
#include "game/session/game_manager.h"
#include "game/session/tallo_game_controller.h"
#include "platform/app/application.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/loop/time.h"
#include "platform/scenes/scene_manager.h"

namespace content {

namespace {

constexpr const char* kGameplay = "GamePlay";

bool isEventLine(const std::string& text) {
  // The closing run needs six signs, the opening one five: "===== WON ======" counts, "===== WON
  // =====" does not.
  const auto a = text.find("=====");
  return a != std::string::npos && text.find("======", a + 5) != std::string::npos;
}

// The progress the run starts from, loaded once per process as any first scene does.
SaveData& progress() {
  GameManager& session = GameManager::Instance();
  if (!session.Initialized || !SaveData::Instance) {
    SaveData::Instance = std::make_shared<SaveData>();
    Tallo_SaveLoad::LoadProgress();
    session.Initialized = true;
  }
  return *SaveData::Instance;
}

}  // namespace

GameRun::GameRun(engine::World& world, GameRunOptions options, GameFiles files)
    : world_(world),
      options_(options),
      files_(std::move(files)),
      log_(std::make_shared<engine::CaptureSink>()) {
  engine::Debug::addSink(log_);
  // The counts so far serve as a baseline: 3 errors now and 5 at the end are reported as 2.
  errorsBefore_ = engine::Debug::count(engine::LogLevel::Error);
  warningsBefore_ = engine::Debug::count(engine::LogLevel::Warning);
}

GameRun::~GameRun() { engine::Debug::removeSink(log_); }

void GameRun::begin() {
  world_.scenes().setBuildList(gameScenes(files_));
  // The tutorial goes ahead of a level or free mode; with none of them the run opens scene 0.
  if (options_.tutorial) {
    world_.scenes().loadNow(world_.scenes().indexOf(kTutorialSceneName));
    return;
  }
  const bool direct = options_.level > 0 || options_.freeMode;
  if (!direct) {
    world_.scenes().loadNow(0);
    return;
  }
  // The same session fields the selection screens write.
  coinsBefore_ = progress().Coins;
  GameManager& session = GameManager::Instance();
  // Set before the load, since code such as attachAutoplayPlayer() picks its level from these
  // fields.
  FreeModeFlag::isFreeMode = options_.freeMode;
  session.CurrentLevel = options_.freeMode ? 0 : options_.level;
  session.CurrentPlayer = options_.vehicle;
  world_.scenes().loadNow(world_.scenes().indexOf(kGameplay));
}

void GameRun::levelStarted() {
  inLevel_ = true;
  levelNumber_ = GameManager::Instance().CurrentLevel;
  coinsBefore_ = SaveData::Instance ? SaveData::Instance->Coins : coinsBefore_;
  // Stays 0 when the controller has no level, so the total of an earlier level does not carry
  // over.
  objectivesTotal_ = 0;
  if (auto* c = world_.findObjectOfType<Tallo_GameController>())
    if (const Level_Data* l = c->level()) objectivesTotal_ = static_cast<int>(l->Objectives.size());
  if (onGameplayScene) onGameplayScene(world_);
}

void GameRun::afterFrame() {
  ++frames_;
  const std::string scene = world_.scenes().activeSceneName();
  // Moving to another scene clears inLevel_, so a return to gameplay counts as a new start.
  if (scene != lastScene_) {
    lastScene_ = scene;
    inLevel_ = false;
  }
  auto* controller = world_.findObjectOfType<Tallo_GameController>();
  if (scene == kGameplay && !inLevel_ && controller && controller->started()) levelStarted();
  if (engine::Application::quitRequested()) quit();
  // The first result stays, and a level's end goes ahead of the time limit in the same frame.
  // Waiting for a time scale of 0 lets the run continue after the end until the clock has stopped.
  // A status other than LooseStatus counts as won.
  if (result_.empty() && options_.stopAtLevelEnd && (options_.level > 0 || options_.freeMode) && controller &&
      controller->levelEnded() && engine::Time::timeScale() == 0.f)
    result_ = GameManager::Instance().GameStatus == std::optional<std::string>(GameManager::LooseStatus)
                  ? "lost"
                  : "won";
  // The limit is in simulated seconds; 0 or less means none.
  if (result_.empty() && options_.seconds > 0.0 && engine::Time::time() >= options_.seconds)
    result_ = "timeout";
}

nlohmann::json GameRun::summary(double wallSeconds, const std::vector<float>& frameMs) const {
  const GameManager& session = GameManager::Instance();
  nlohmann::json events = nlohmann::json::array();
  for (const engine::LogEntry& e : log_->entries)
    if (isEventLine(e.text)) events.push_back(e.text);
  const auto* controller = world_.findObjectOfType<Tallo_GameController>();
  // Objectives holds what is left: 5 in total with 2 left gives 3 done.
  const int left = std::max(0, session.Objectives);
  nlohmann::json j = {
      {"level", options_.freeMode ? 0 : (levelNumber_ ? levelNumber_ : options_.level)},
      {"vehicle", session.CurrentPlayer},
      {"free_mode", FreeModeFlag::isFreeMode},
      {"result", result_.empty() ? "timeout" : result_},
      {"objectives_done", inLevel_ || objectivesTotal_ ? std::max(0, objectivesTotal_ - left) : 0},
      {"objectives_total", objectivesTotal_},
      {"time_used", controller ? controller->TimeUsed : 0.f},
      {"coins_before", coinsBefore_},
      {"coins_after", SaveData::Instance ? SaveData::Instance->Coins : 0},
      {"level_unlocked", SaveData::Instance ? SaveData::Instance->Level : 0},
      {"events", events},
      {"log_errors", engine::Debug::count(engine::LogLevel::Error) - errorsBefore_},
      {"log_warnings", engine::Debug::count(engine::LogLevel::Warning) - warningsBefore_},
      {"frames", frames_},
      {"sim_seconds", engine::Time::time()},
      {"wall_seconds", wallSeconds},
  };
  if (!frameMs.empty()) {
    j["frame_ms_p50"] = percentile(frameMs, 50.f);
    j["frame_ms_p99"] = percentile(frameMs, 99.f);
  }
  return j;
}

// Sorts its own copy and interpolates between neighbours: for 10, 20, 30, 40 and p = 50 the rank
// is 1.5, which gives 25. The empty case must return first because size() - 1 would wrap around.
// Capping hi keeps p = 100 on the last value.
float percentile(std::vector<float> values, float p) {
  if (values.empty()) return 0.f;
  std::sort(values.begin(), values.end());
  const float rank = std::clamp(p, 0.f, 100.f) / 100.f * static_cast<float>(values.size() - 1);
  const std::size_t lo = static_cast<std::size_t>(std::floor(rank));
  const std::size_t hi = std::min(values.size() - 1, lo + 1);
  return values[lo] + (values[hi] - values[lo]) * (rank - static_cast<float>(lo));
}

}  // namespace content
