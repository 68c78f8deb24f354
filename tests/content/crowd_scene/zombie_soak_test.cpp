// Zombies on the shipped city over a long run: each one reaches its
// cemetery's death radius within the time its walk there takes.
// TAXI_SOAK_CITIZENS and TAXI_SOAK_SECONDS make the run longer by hand,
// TAXI_SOAK_THREADS shares its parallel passes (the result does not change).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "content/crowd_scene/crowd_run.h"
#include "crowd/body/navigation.h"
#include "crowd/body/walker_ai.h"
#include "crowd/population/citizen_factory.h"
#include "platform/engine.h"
#include "platform/jobs/jobs.h"
#include "platform/nav/nav_mesh_agent.h"
#include "support/sanitizers.h"

namespace {

using State = Crowd::GajoCitizen::GajoState;

constexpr float kDeathRadius = 250.f;  // m
constexpr float kWalkingSpeed = 1.3f;  // m/s: the walk animation's root motion, a little under its 1.4
// Crowded pavements, side-steps and halts (each released within one 4 s stuck
// check) slow a walk: a zombie may take twice its walk plus 90 s.
constexpr double kSlowdown = 2.0;
constexpr double kMargin = 90.0;  // s

double fromEnv(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atof(v) : fallback;
}

struct Zombie {
  double since = 0.0;  // s of simulated time
  double walk = 0.0;   // s at walking speed, from its path left beyond the death radius
  bool late = false;
};

}  // namespace

TEST(ZombieSoak, EveryZombieReachesItsCemeteryInTheTimeItsWalkTakes) {
  SKIP_LONG_RUN_UNDER_SANITIZERS();
  engine::Debug::setConsoleEnabled(false);
  engine::Random::seed(5);
  engine::Jobs::setThreads(static_cast<int>(fromEnv("TAXI_SOAK_THREADS", 1)));
  content::CrowdRun run;
  content::CrowdRunOptions o;
  o.citizens = static_cast<int>(fromEnv("TAXI_SOAK_CITIZENS", 300));
  o.seconds = fromEnv("TAXI_SOAK_SECONDS", 300.0);
  std::string error;
  ASSERT_TRUE(run.start(o, error)) << error;

  std::unordered_map<int, Zombie> zombies;  // by citizen id
  int turned = 0, reborn = 0, late = 0;
  double worstLateness = -1e9;  // s beyond (or, negative, within) what was allowed
  double oldest = 0.0;          // s: the longest any zombie walked
  const int frames = static_cast<int>(o.seconds / o.frameTime);
  for (int f = 0; f < frames; ++f) {
    run.step(o.frameTime);
    if (f % 60 != 0) continue;  // once per simulated second
    const double now = run.simulatedSeconds();
    for (const auto& c : Crowd::CitizenFactory::listaGajos) {
      if (!c.exists()) continue;
      auto it = zombies.find(c->id);
      if (c->iEstado == State::ZOMBIE) {
        if (it == zombies.end()) {
          const engine::NavMeshAgent* a = c->walker->Navigation()->agent();
          const float walk = std::max(0.f, a->remainingDistance() - kDeathRadius);
          zombies[c->id] = {now, walk / kWalkingSpeed};
          ++turned;
        } else {
          Zombie& z = it->second;
          const double lateness = now - z.since - kSlowdown * z.walk - kMargin;
          worstLateness = std::max(worstLateness, lateness);
          oldest = std::max(oldest, now - z.since);
          if (lateness > 0.0 && !z.late) {
            z.late = true;
            ++late;
          }
        }
      } else if (it != zombies.end()) {
        zombies.erase(it);
        ++reborn;
      }
    }
  }
  RecordProperty("zombies", turned);
  RecordProperty("reborn", reborn);
  RecordProperty("late", late);
  std::printf("%d zombies, %d reborn, %zu still walking, %d late; oldest %.0f s, worst lateness %.1f s\n",
              turned, reborn, zombies.size(), late, oldest, worstLateness);
  EXPECT_GT(turned, 0) << "the run is too short to show a zombie";
  EXPECT_GT(reborn, 0);
  EXPECT_LE(worstLateness, 0.0) << "a zombie walked longer than its walk to the cemetery takes";
}
