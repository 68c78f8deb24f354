#pragma once
// One run of the city's crowd: the world with the crowd scene loaded, the
// run's overrides applied, and the statistics observed frame by frame. The
// headless loop and the window drive it through step(); both see the same
// samples, history and summary.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "content/crowd_scene/crowd_stats.h"
#include "content/crowd_scene/population_override.h"
#include "platform/log/log.h"

namespace engine {
class World;
}

namespace content {

struct CrowdRunOptions {
  std::optional<int> citizens;  // replaces the founding quantity once the population file is read
  double seconds = 120.0;       // simulated, for the headless loop
  double every = 10.0;          // simulated seconds between samples
  std::optional<std::filesystem::path> populationFile;  // instead of "Hivara/population"
  bool producers = true;                                // Global::hasProdutores
  float frameTime = 1.f / 60.f;                         // seconds per headless frame
  std::uint64_t seed = 0;                               // reported; the caller seeds the generator
  // A measuring aid: every founding citizen at once on the frame the population
  // file is read, instead of one each 0.05 s, so a large crowd is in steady state
  // from the start.
  bool foundAtOnce = false;
  // The crowd's lean steering instead of DetourCrowd's own update.
  bool leanSteering = false;
};

// The crowd at one moment: its census and everything counted so far.
struct CrowdSample {
  double time = 0.0;  // simulated seconds
  std::int64_t frames = 0;
  CrowdCensus census;
  CrowdTotals totals;
};

// Counts the debug log's entries by level and keeps the most frequent texts.
class LogTally : public engine::LogSink {
 public:
  static constexpr std::size_t kDistinctTexts = 64;  // kept; later new texts are only counted
  void write(const engine::LogEntry& entry) override;
  std::size_t errors = 0;
  std::size_t warnings = 0;
  std::size_t infos = 0;
  // Text -> count for the first kDistinctTexts distinct warnings and errors.
  std::map<std::string, std::size_t> texts;
};

// The plot's points, one per simulated second.
struct HistoryPoint {
  float time = 0.f;
  float alive = 0.f;
  float zombies = 0.f;
  float shannon = 0.f;
};

class CrowdRun {
 public:
  static constexpr std::size_t kMaxHistory = 4096;  // older points are thinned out beyond this

  CrowdRun();
  ~CrowdRun();
  CrowdRun(const CrowdRun&) = delete;
  CrowdRun& operator=(const CrowdRun&) = delete;

  // Builds the world and loads the crowd scene; false with the reason when
  // the population file cannot be used (nothing has been run then).
  bool start(const CrowdRunOptions& options, std::string& error);

  // One frame of dt seconds, then the observation and any sample that is due.
  void step(float dt);
  // Runs the headless runner's fixed frames until the options' seconds have been simulated.
  void runHeadless();
  // Called with every sample (each `every` simulated seconds).
  std::function<void(const CrowdSample&)> onSample;

  engine::World& world() { return *world_; }
  const CrowdRunOptions& options() const { return options_; }
  const CrowdObserver& observer() const { return observer_; }
  const LogTally& log() const { return *tally_; }
  const std::vector<HistoryPoint>& history() const { return history_; }
  CrowdSample sample() const;
  std::int64_t frames() const { return frames_; }
  double simulatedSeconds() const;
  double wallSeconds() const;
  // Simulated over wall seconds across the run's second half, once it has
  // begun: the steady speed, without the founding burst; 0 before that.
  double steadyRealTimeFactor() const;

  // The run's summary as one JSON object.
  nlohmann::json summary() const;

 private:
  void afterFrame();
  void applyQuantityOverride();
  void record(double now);

  CrowdRunOptions options_;
  PopulationOverride population_;
  std::shared_ptr<LogTally> tally_;
  std::unique_ptr<engine::World> world_;
  CrowdObserver observer_;
  std::vector<HistoryPoint> history_;
  double historyEvery_ = 1.0;  // seconds, doubled whenever the history is thinned
  double nextHistory_ = 0.0;
  double nextSample_ = 0.0;
  double startTime_ = 0.0;  // game time when the scene was loaded
  std::int64_t frames_ = 0;
  bool quantityApplied_ = false;
  std::chrono::steady_clock::time_point wallStart_;
  double halfSim_ = -1.0, halfWall_ = 0.0;  // where the second half began; -1 before it
};

// The CSV file's first line and one line per sample.
std::string csvHeader();
std::string csvRow(const CrowdSample& s);
// The progress line printed every `every` seconds.
std::string progressLine(const CrowdSample& s, double wallSeconds);
// The human summary, a few lines.
std::string summaryText(const nlohmann::json& summary);

}  // namespace content
