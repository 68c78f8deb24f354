// The crowd's statistics: on a short seeded run of the city they agree with
// the citizens' own counters, and each kind of event is read from what a
// decision cycle leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "content/crowd_scene/crowd_run.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/population/citizen_factory.h"
#include "platform/engine.h"

using content::CrowdRun;
using Crowd::CitizenFactory;
using What = Crowd::Actions::TypeOfActionBeingPerformed;
using State = Crowd::GajoCitizen::GajoState;

namespace {

// The natural logarithm of 8, the largest Shannon index that eight kinds can reach: with equal
// shares of 1/8 the sum is 8 * (1/8 * ln 8).
constexpr double kLn8 = 2.0794415416798357;

// Prepares a seeded run but doesn't advance it: the caller sets its callbacks first and then calls
// runHeadless. A failed start is reported as a test failure, and the run is returned all the same.
std::unique_ptr<CrowdRun> startRun(int citizens, double seconds) {
  engine::Debug::setConsoleEnabled(false);
  engine::Random::seed(3);
  auto run = std::make_unique<CrowdRun>();
  content::CrowdRunOptions o;
  o.citizens = citizens;
  o.seconds = seconds;
  o.every = 5.0;
  std::string error;
  EXPECT_TRUE(run->start(o, error)) << error;
  return run;
}

}  // namespace

TEST(CrowdStats, ASmallRunAgreesWithTheCitizensOwnCounters) {
  auto run = startRun(30, 40.0);
  std::vector<content::CrowdSample> samples;
  run->onSample = [&](const content::CrowdSample& s) { samples.push_back(s); };
  run->runHeadless();

  // Samples fall at 5, 10 and so on up to 40, so there is none at time zero; the next check ties
  // the last one to the end of the run.
  ASSERT_EQ(samples.size(), 8u) << "one sample every 5 of 40 seconds";
  EXPECT_NEAR(samples.back().time, 40.0, 1e-3);
  // Totals accumulate over the run, so a later sample can't show fewer cycles than an earlier one.
  for (std::size_t i = 1; i < samples.size(); ++i)
    EXPECT_GE(samples[i].totals.decisionCycles, samples[i - 1].totals.decisionCycles);

  const content::CrowdSample s = run->sample();
  const content::CrowdTotals& t = s.totals;
  ASSERT_EQ(CitizenFactory::listaGajos.size(), 30u);
  EXPECT_EQ(s.census.citizens, 30);
  EXPECT_EQ(s.census.alive + s.census.zombies, 30);
  EXPECT_EQ(t.citizensSeen, 30);
  // Each zombie is a death not yet followed by a rebirth: three deaths and one rebirth leave two
  // zombies.
  EXPECT_EQ(t.deaths - t.rebirths, s.census.zombies);

  std::int64_t cycles = 0, linkSides = 0;
  // Sums the counters the citizens keep themselves, as a second source to hold the observed totals
  // against.
  for (const auto& c : CitizenFactory::listaGajos) {
    cycles += c->behavior->time;
    linkSides += c->behavior->Interacao()->Memoria.numeroInteracoes;
  }
  EXPECT_GT(t.decisionCycles, 30 * 10) << "every citizen decides several times in 40 s";
  EXPECT_EQ(t.decisionCycles, cycles);
  EXPECT_EQ(t.linkEnds, linkSides);
  EXPECT_EQ(linkSides % 2, 0) << "a link counts on both sides";
  // Each cycle lands in exactly one bucket, either its state or otherStates, so none is lost or
  // counted twice.
  EXPECT_EQ(std::accumulate(t.states.begin(), t.states.end(), std::int64_t{0}) + t.otherStates, cycles);
  EXPECT_EQ(t.otherStates, 0);
  EXPECT_EQ(std::accumulate(t.actions.begin(), t.actions.end(), std::int64_t{0}), cycles);
  EXPECT_LE(t.trades, t.attacks);
  // Attacks and feedings are separate outcomes of state 11. Their sum may stay below the number of
  // such cycles, because a cycle that found nobody is neither.
  EXPECT_LE(t.attacks + t.feedings, t.states[11]);
  EXPECT_LE(t.matings, t.states[7]);

  const double h = s.census.diet.shannon;
  if (s.census.zombies == 0) {
    EXPECT_GE(h, 0.0);
    EXPECT_LE(h, kLn8 + 1e-6);
    // Evenness is the index as a share of its maximum, so an index of half kLn8 gives 0.5.
    EXPECT_NEAR(s.census.diet.evenness, h / kLn8, 1e-6);
  }
  const nlohmann::json j = run->summary();
  EXPECT_EQ(j["citizens_spawned"], 30);
  EXPECT_EQ(j["decision_cycles"], cycles);
  EXPECT_EQ(j["world_hash"].get<std::string>().size(), 16u);
  int stateSum = 0;
  for (const auto& n : j["states"]) stateSum += n.get<int>();
  EXPECT_EQ(stateSum, cycles);
}

// Each row: what a cycle leaves on its citizen, and the event it counts as.
struct CycleCase {
  // Shown by SCOPED_TRACE, so a failing row can be told from the others.
  const char* name;
  int state;
  float goalDistance;
  What doing;
  float valueRet;
  bool newRecord;  // the cycle recorded an interaction in the memory
  // Expected increases of the totals for this one cycle, not running sums.
  int attacks, trades, feedings, matings;
};

TEST(CrowdStats, EventsAreReadFromWhatTheCycleLeft) {
  // In state 11 at distance 0, a new record separates an attack from a feeding. The feeding row
  // with a courtship action shows that the action alone doesn't decide, and the row at distance
  // 100 counts as nothing although it shows an attack. In state 7 a return value of 1 without a
  // record is no mating.
  const CycleCase cases[] = {
      {"won attack", 11, 0.f, What::ATACA_COOPERA, 0.5f, true, 1, 1, 0, 0},
      {"lost attack", 11, 0.f, What::ATACA_NAOCOOPERA, 0.f, true, 1, 0, 0, 0},
      {"attack on a prey without a link", 11, 0.f, What::ATACA, 0.f, true, 1, 0, 0, 0},
      {"feeding", 11, 0.f, What::COME_PRODUTOR, 12.f, false, 0, 0, 1, 0},
      {"feeding rewritten by a trial courtship", 11, 0.f, What::ATTEMPT_MATE_COOPERA, 0.f, false, 0, 0, 1, 0},
      {"state 11 that found nobody", 11, 100.f, What::ATACA_COOPERA, 0.f, false, 0, 0, 0, 0},
      {"accepted mating", 7, 0.f, What::ATTEMPT_MATE_COOPERA, 1.f, true, 0, 0, 0, 1},
      {"refused courtship", 7, 0.f, What::ATTEMPT_MATE_NAOCOOPERA, 0.f, true, 0, 0, 0, 0},
      {"state 7 without a mate", 7, 0.f, What::REPRODUZ, 1.f, false, 0, 0, 0, 0},
      {"wandering", 3, 100.f, What::MOVE, -0.01f, false, 0, 0, 0, 0},
  };
  auto run = startRun(4, 0.5);
  run->runHeadless();  // spawns the four citizens, none has decided yet
  ASSERT_EQ(CitizenFactory::listaGajos.size(), 4u);
  Crowd::GajoCitizen& c = *CitizenFactory::listaGajos[0];
  Crowd::BehaviorAI& b = *c.behavior;
  content::CrowdObserver observer;
  // Sets the baseline. Later calls count what has changed since the previous one.
  observer.observe();  // first sight: nothing counted yet

  for (const CycleCase& k : cases) {
    SCOPED_TRACE(k.name);
    // A copy, because the observer's totals move on with the next observe; the checks below
    // compare differences, so the rows don't disturb each other.
    const content::CrowdTotals before = observer.totals();
    // The advanced cycle counter is what makes the observer count. The fields set below describe
    // the cycle and must be in place before observe is called.
    ++b.time;
    b.actionPerformed = k.state;
    b.distanciaObjectivo = k.goalDistance;
    c.whatAmIDoing = k.doing;
    b.valueRet = k.valueRet;
    // The counter is only ever raised, never reset between rows, so a record shows as growth since
    // the last observation.
    if (k.newRecord) ++b.Interacao()->Memoria.totalInteractionsN;
    observer.observe();
    const content::CrowdTotals& after = observer.totals();
    EXPECT_EQ(after.decisionCycles - before.decisionCycles, 1);
    EXPECT_EQ(
        after.states[static_cast<std::size_t>(k.state)] - before.states[static_cast<std::size_t>(k.state)],
        1);
    EXPECT_EQ(after.attacks - before.attacks, k.attacks);
    EXPECT_EQ(after.trades - before.trades, k.trades);
    EXPECT_EQ(after.feedings - before.feedings, k.feedings);
    EXPECT_EQ(after.matings - before.matings, k.matings);
  }

  // A frame without a cycle counts nothing, whatever the citizen shows.
  const std::int64_t attacks = observer.totals().attacks;
  // b.time is left as it was, so these values must be ignored although they describe an attack.
  b.actionPerformed = 11;
  b.distanciaObjectivo = 0.f;
  c.whatAmIDoing = What::ATACA_COOPERA;
  observer.observe();
  EXPECT_EQ(observer.totals().attacks, attacks);

  // Life states: a zombie that stands up again is a rebirth.
  c.iEstado = State::ZOMBIE;
  // Needed between the two changes: the observer sees states only when called, and would miss a
  // death undone before the next call.
  observer.observe();
  c.iEstado = State::VIVO;
  observer.observe();
  EXPECT_EQ(observer.totals().deaths, 1);
  EXPECT_EQ(observer.totals().rebirths, 1);
}

TEST(CrowdStats, TheWorldHashSeesEveryCitizensState) {
  auto run = startRun(3, 1.0);
  run->runHeadless();
  ASSERT_EQ(CitizenFactory::listaGajos.size(), 3u);
  const std::uint64_t h = content::worldHash();
  EXPECT_EQ(content::worldHash(), h);
  // The last of the three, so a hash that stopped after the first citizen would fail.
  Crowd::GajoCitizen& c = *CitizenFactory::listaGajos[2];
  const engine::Vec3 p = c.transform().position();
  c.transform().setPosition(p + engine::Vec3(0.01f, 0.f, 0.f));
  EXPECT_NE(content::worldHash(), h) << "a centimetre is seen";
  // Puts back the stored position instead of subtracting the offset, which could leave a rounding
  // error and a different hash.
  c.transform().setPosition(p);
  EXPECT_EQ(content::worldHash(), h);
  (*c.blueprint->dna)[41] ^= 1;
  EXPECT_NE(content::worldHash(), h) << "one gene is seen";
  (*c.blueprint->dna)[41] ^= 1;
  // Position and gene are both restored by now, so only the life state can account for the new
  // hash.
  c.iEstado = State::ZOMBIE;
  EXPECT_NE(content::worldHash(), h);
  // The leading zero must be kept, which gives every hash the 16 digits expected in the run's
  // summary.
  EXPECT_EQ(content::hashText(0x0123456789abcdefull), "0123456789abcdef");
}
