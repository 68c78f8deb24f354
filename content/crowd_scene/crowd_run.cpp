/*
 * Carries one simulation from its options to its summary. start() sets the overrides, builds the
 * world and loads the crowd scene; after that each frame, from step() or runHeadless(), ends in
 * afterFrame(), which applies the citizen override once, feeds the observer and takes the history
 * points and samples that are due. A sample joins the observer's running totals with a census
 * taken at that moment, and the CSV rows, progress lines and JSON summary are all made from it.
 * The overrides are written to static variables of the crowd's classes, so they belong to the
 * process and not to one run.
 */
#include "content/crowd_scene/crowd_run.h"

#include "platform/jobs/jobs.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "content/crowd_scene/crowd_scene.h"
#include "crowd/population/citizen_factory.h"
#include "crowd/population/gajo_worker.h"
#include "crowd/population/global.h"
#include "crowd/population/population_manager.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/jobs/jobs.h"
#include "platform/loop/runner.h"
#include "platform/loop/time.h"
#include "platform/nav/navigation_system.h"

namespace content {
namespace {

using nlohmann::json;

// With 4 decimals, -0.00001 is first printed as "-0.0000"; only zeros and the point follow the
// sign, so the text after the sign is returned.
std::string fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  // No "-0.0000": a value that rounds to zero is written as zero.
  if (text[0] == '-' && std::strspn(text + 1, "0.") == std::strlen(text + 1)) return text + 1;
  return text;
}

// Shannon index and evenness can be NaN-free by construction but the means
// are plain doubles; JSON has no NaN, so keep every number finite.
double finite(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

// Infos return early and leave no text. Once 64 distinct texts are kept, a known one still counts
// up, while a new one shows only in its level's counter.
void LogTally::write(const engine::LogEntry& entry) {
  switch (entry.level) {
    case engine::LogLevel::Info: ++infos; return;
    case engine::LogLevel::Warning: ++warnings; break;
    case engine::LogLevel::Error: ++errors; break;
  }
  if (auto it = texts.find(entry.text); it != texts.end())
    ++it->second;
  else if (texts.size() < kDistinctTexts)
    texts.emplace(entry.text, 1);
}

CrowdRun::CrowdRun() : tally_(std::make_shared<LogTally>()) {}

// The sink goes first, so messages logged while the world is torn down are not tallied. After a
// failed start() the sink was not added and world_ is still null.
CrowdRun::~CrowdRun() {
  engine::Debug::removeSink(tally_);
  world_.reset();  // before the resource root goes back
}

// The population file and the producers flag must be in place before the scene loads. The sink is
// added before the world exists, so loading messages are tallied too. Wall time counts from before
// the load but simulated time from after it, and the first sample is due after one full interval,
// not at zero.
bool CrowdRun::start(const CrowdRunOptions& options, std::string& error) {
  options_ = options;
  wallStart_ = std::chrono::steady_clock::now();
  if (options.populationFile && !population_.use(*options.populationFile, error)) return false;
  engine::Debug::addSink(tally_);
  Crowd::Global::hasProdutores = options.producers;

  world_ = std::make_unique<engine::World>();
  world_->scenes().setBuildList(crowdToolScenes());
  world_->scenes().loadNow(world_->scenes().indexOf(kCrowdSceneName));
  world_->system<engine::NavigationSystem>().setReferenceSteering(!options.leanSteering);
  startTime_ = engine::Time::time();
  nextSample_ = options.every;
  record(0.0);
  return true;
}

// Called after every frame until the factory exists; the early return leaves quantityApplied_
// false, so the next frame tries again.
void CrowdRun::applyQuantityOverride() {
  engine::GameObject* hivara = world_->find("Hivara");
  const Crowd::FactoryWorld* fw = hivara ? hivara->getComponent<Crowd::FactoryWorld>() : nullptr;
  Crowd::CitizenFactory* factory = fw ? fw->factory().get() : nullptr;
  if (!factory) return;  // the start-up has not read the population file yet
  quantityApplied_ = true;
  // Read before the static is overwritten: further down, the old value tells whether the founding
  // routine has ended or is still waiting.
  const int configured = Crowd::CitizenFactory::quantity_Production;
  // Without an override this is the file's own quantity, which foundAtOnce then spawns in one go.
  const int wanted = options_.citizens.value_or(configured);
  if (options_.citizens) {
    Crowd::CitizenFactory::quantity_Production = wanted;
    Crowd::CitizenFactory::qtGajosBeginingPopulation = wanted;
  }
  if (options_.foundAtOnce) {
    // The founding routine has not spawned anyone yet: it waits for its first 0.05 s.
    factory->stopAllRoutines();
    // The routine is stopped before this loop, or it would add its own founders to these.
    for (int k = 0; k < wanted; ++k)
      Crowd::CitizenFactory::criaGajo_Producao(k, Crowd::CitizenFactory::anchorRadius_Production);
    // With nobody wanted the game state is left as it was.
    if (wanted > 0) Crowd::Global::gameState = Crowd::Global::GameStateType::GAME_READY_HAS_AT_LEAST_ONE_CHARACTER;
    return;
  }
  // With 400 configured and 50 wanted, neither case below applies: the waiting routine is left
  // running with the quantity already replaced. With 400 and 0 it is stopped; with 0 and 50 a new
  // one is started.
  if (!options_.citizens) return;
  // The founding routine has already passed its first check of the quantity:
  // with none configured it has ended, with some it is waiting for its first.
  if (wanted == 0) factory->stopAllRoutines();
  if (wanted > 0 && configured <= 0) factory->startRoutine(factory->GenerateAdultPopulation());
}

void CrowdRun::step(float dt) {
  world_->frame(dt);
  afterFrame();
}

// The override comes before the observation, so citizens founded at once are already there when
// this frame is observed.
void CrowdRun::afterFrame() {
  ++frames_;
  if (!quantityApplied_) applyQuantityOverride();
  observer_.observe();
  const double now = simulatedSeconds();
  // Holds for one frame only, since halfSim_ is not negative afterwards. For a run of 120 s it is
  // the first frame at 60 s or later.
  if (halfSim_ < 0.0 && now + 1e-6 >= 0.5 * options_.seconds) {
    halfSim_ = now;
    halfWall_ = wallSeconds();
  }
  if (now + 1e-6 >= nextHistory_) record(now);
  // Half a frame of slack: game time adds up single-precision frame times.
  while (options_.every > 0.0 && now + 0.5 * options_.frameTime >= nextSample_) {
    // Advanced from the schedule and not from the current time, so sample times do not drift. A
    // long frame that passes several due times gives one sample for each, all of the same moment.
    nextSample_ += options_.every;
    if (onSample) onSample(sample());
  }
}

void CrowdRun::record(double now) {
  const CrowdCensus c = takeCensus();
  history_.push_back({static_cast<float>(now), static_cast<float>(c.alive), static_cast<float>(c.zombies),
                      static_cast<float>(c.diet.shannon)});
  // The 4097th point triggers this: indices 0, 2, ... 4096 stay, 2049 points, so both the first
  // and the newest survive.
  if (history_.size() > kMaxHistory) {
    // Keep every other point: the plot stays the same length, each point twice as far apart.
    std::size_t kept = 0;
    // Copying in place works because the write index never passes the read index.
    for (std::size_t i = 0; i < history_.size(); i += 2) history_[kept++] = history_[i];
    history_.resize(kept);
    historyEvery_ *= 2.0;
  }
  nextHistory_ = now + historyEvery_;
}

void CrowdRun::runHeadless() {
  engine::HeadlessRunner runner(*world_, options_.frameTime);
  // Rounded because the float 1/60 is slightly too large: 120 s divided by it gives about
  // 7199.9996, which truncation would turn into 7199 frames instead of 7200.
  const auto frames = static_cast<std::int64_t>(std::llround(options_.seconds / options_.frameTime));
  // Frame by frame, to observe each; a quit request ends the run early.
  for (std::int64_t f = 0; f < frames && runner.runFrames(1) == 1; ++f) afterFrame();
}

double CrowdRun::simulatedSeconds() const { return engine::Time::time() - startTime_; }

// Both marks were taken in the same frame, so 60 simulated seconds in 15 wall seconds since then
// give 4. The check on wall avoids a division by zero right after the marks.
double CrowdRun::steadyRealTimeFactor() const {
  if (halfSim_ < 0.0) return 0.0;
  const double wall = wallSeconds() - halfWall_;
  return wall > 0.0 ? (simulatedSeconds() - halfSim_) / wall : 0.0;
}

double CrowdRun::wallSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
}

// The totals run up to the last observed frame, while the census is taken anew on each call.
CrowdSample CrowdRun::sample() const {
  CrowdSample s;
  s.time = simulatedSeconds();
  s.frames = frames_;
  s.census = takeCensus();
  s.totals = observer_.totals();
  return s;
}

json CrowdRun::summary() const {
  const CrowdSample s = sample();
  const CrowdTotals& t = s.totals;
  json actions = json::object();
  for (int a = 0; a < kActionKinds; ++a)
    actions[actionName(static_cast<Crowd::Actions::TypeOfActionBeingPerformed>(a))] =
        t.actions[static_cast<std::size_t>(a)];
  std::vector<std::pair<std::string, std::size_t>> texts(tally_->texts.begin(), tally_->texts.end());
  // The map hands the texts over in alphabetical order, and the stable sort keeps that order among
  // equal counts, so ties come out the same way each time.
  std::stable_sort(texts.begin(), texts.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  json top = json::array();
  for (std::size_t i = 0; i < texts.size() && i < 5; ++i)
    top.push_back({{"text", texts[i].first.substr(0, 160)}, {"count", texts[i].second}});
  int producers = 0;
  // Entries whose object no longer exists stay out of the count.
  for (const auto& p : Crowd::CitizenFactory::listaProdutores) producers += p.exists() ? 1 : 0;

  return json{
      {"seed", options_.seed},
      {"citizens_spawned", Crowd::CitizenFactory::listaGajos.size()},
      {"producers", producers},
      {"producers_enabled", Crowd::Global::hasProdutores},
      {"sim_seconds", std::round(s.time * 1000.0) / 1000.0},
      {"frames", frames_},
      {"decision_cycles", t.decisionCycles},
      {"alive", s.census.alive},
      {"zombies", s.census.zombies},
      {"rebirths", t.rebirths},
      {"deaths", t.deaths},
      {"links_started", t.linksStarted()},
      {"trades", t.trades},
      {"attacks", t.attacks},
      {"matings", t.matings},
      {"feedings", t.feedings},
      {"actions", actions},
      {"states", t.states},
      {"mean_energy", finite(s.census.meanEnergy)},
      {"mean_connectedness", finite(s.census.meanConnectedness)},
      {"shannon", finite(s.census.diet.shannon)},
      {"evenness", finite(s.census.diet.evenness)},
      {"log_errors", tally_->errors},
      {"log_warnings", tally_->warnings},
      {"log_top", top},
      {"wall_seconds", std::round(wallSeconds() * 1000.0) / 1000.0},
      {"threads", engine::Jobs::threads()},
      {"steady_real_time_factor", std::round(steadyRealTimeFactor() * 1000.0) / 1000.0},
      {"world_hash", hashText(worldHash())},
  };
}

// The 14 names must stay in the order in which csvRow() writes its values.
std::string csvHeader() {
  return "time,alive,zombies,rebirths,mean_energy,mean_connectedness,decision_cycles,links_started,trades,"
         "attacks,matings,feedings,shannon,evenness";
}

// Returns the row without a line end; the caller adds it.
std::string csvRow(const CrowdSample& s) {
  const CrowdTotals& t = s.totals;
  return fixed(s.time, 3) + ',' + std::to_string(s.census.alive) + ',' + std::to_string(s.census.zombies) +
         ',' + std::to_string(t.rebirths) + ',' + fixed(finite(s.census.meanEnergy), 4) + ',' +
         fixed(finite(s.census.meanConnectedness), 4) + ',' + std::to_string(t.decisionCycles) + ',' +
         std::to_string(t.linksStarted()) + ',' + std::to_string(t.trades) + ',' + std::to_string(t.attacks) +
         ',' + std::to_string(t.matings) + ',' + std::to_string(t.feedings) + ',' +
         fixed(finite(s.census.diet.shannon), 6) + ',' + fixed(finite(s.census.diet.evenness), 6);
}

// The time has no decimals, so a sample taken half a frame early, at 9.992 s, still reads "t=10s".
std::string progressLine(const CrowdSample& s, double wallSeconds) {
  return "t=" + fixed(s.time, 0) + "s alive=" + std::to_string(s.census.alive) +
         " zombies=" + std::to_string(s.census.zombies) + " rebirths=" + std::to_string(s.totals.rebirths) +
         " cycles=" + std::to_string(s.totals.decisionCycles) +
         " links=" + std::to_string(s.totals.linksStarted()) +
         " H=" + fixed(finite(s.census.diet.shannon), 3) + " (wall " + fixed(wallSeconds, 1) + " s)";
}

// Each key read here must be one that summary() writes, because at() throws on a missing key. The
// hash is fetched as a string, since dump() would put quotes around it.
std::string summaryText(const json& j) {
  auto n = [&](const char* key) { return j.at(key).dump(); };
  return "crowdsim: " + n("sim_seconds") + " s simulated in " + n("frames") + " frames, wall " +
         n("wall_seconds") + " s, seed " + n("seed") + "\n" + "  second half at " +
         fixed(j.at("steady_real_time_factor").get<double>(), 2) + "x real time on " + n("threads") +
         " threads\n" + "  citizens " + n("citizens_spawned") +
         " (alive " + n("alive") + ", zombies " + n("zombies") + "), producers " + n("producers") +
         (j.at("producers_enabled").get<bool>() ? "" : " (not sensed)") + ", deaths " + n("deaths") +
         ", rebirths " + n("rebirths") + "\n" + "  decision cycles " + n("decision_cycles") + "; links " +
         n("links_started") + ", trades " + n("trades") + ", attacks " + n("attacks") + ", matings " +
         n("matings") + ", feedings " + n("feedings") + "\n" + "  Shannon " +
         fixed(j.at("shannon").get<double>(), 4) + ", evenness " + fixed(j.at("evenness").get<double>(), 4) +
         "; log " + n("log_errors") + " errors, " + n("log_warnings") + " warnings\n" + "  world hash " +
         j.at("world_hash").get<std::string>() + "\n";
}

}  // namespace content
