/*
 * Derives a citizen's chemicals, thresholds and cycle length from its genes, then burns energy and
 * connectedness at each step. initialize must run first, because the step and the refills use the
 * levels and thresholds it sets. Digestion turns the chemicals drawn there back into energy.
 */
#include "crowd/mind/metabolism.h"

#include <cmath>

#include "platform/core/game_object.h"
#include "platform/loop/time.h"
#include "platform/random/random.h"

namespace Crowd {
namespace {

// A uniform integer in [0, 199], kept as a float amount.
float chemicalDraw() { return static_cast<float>(engine::Random::range(0, 200)); }

// Works out to four fifths of the threshold plus 0 to 50: a threshold of 100 starts between 80 and
// 130.
float startLevel(float threshold) { return threshold + 50.f * engine::Random::value() - threshold / 5.f; }

}  // namespace

void Metabolism::initialize(const SharedGenes& dna) {
  blueprint = gameObject().getComponent<DNA>();
  const GeneArray* genes = dna.get();
  auto gene = [genes](std::size_t i) { return genes && i < genes->size() ? (*genes)[i] : 0; };

  chemicals = {-1.f, -1.f, -1.f};
  if (gene(10) == 1) chemicals[0] = chemicalDraw();
  if (gene(11) == 1) chemicals[1] = chemicalDraw();
  // Every citizen carries at least one chemical.
  if (gene(12) == 1 || (gene(10) == 0 && gene(11) == 0)) chemicals[2] = chemicalDraw();

  const int sleepCycle = DNA::groupValue(genes, 19, 3);
  // The cast drops the fraction, so a gene value of 7 gives 7 to 9.
  day_night_cycle_duration =
      sleepCycle + static_cast<int>(engine::Random::value() * static_cast<float>(sleepCycle) / 3.f);

  const auto tolerance = static_cast<float>(DNA::groupValue(genes, 40, 2));
  gajoFomeEnergyThereshold = multiplierEnergy * tolerance + multiplierEnergy;
  const auto need = static_cast<float>(DNA::groupValue(genes, 13, 2));
  connectednessLevelForSuccessThreshold = multiplierConnectedness * need + multiplierConnectedness;

  energy = startLevel(gajoFomeEnergyThereshold);
  connectedness = startLevel(connectednessLevelForSuccessThreshold);
}

void Metabolism::performMetabolicFunctions() {
  if (DNA* b = blueprint.get()) age += b->agingFactor;

  // While the rounded game minute equals the cycle duration the flag flips at
  // every step, not once.
  const double minute = std::nearbyint(engine::Time::time() / 60.0);  // halves to even
  if (minute == static_cast<double>(day_night_cycle_duration)) day = !day;

  const float rate = day ? metabolicRate_Day : metabolicRate_Night;
  connectedness -= decayUnitOfConnectedness * rate;
  energy -= decayUnitOfEnergy * rate;

  digestionTime -= 1.f;
  // The reset to 10 keeps conversions at least eleven steps apart; while energy is 100 or more the
  // countdown keeps falling, so once it is negative the first step below 100 converts.
  if (digestionTime < 0.f && energy < 100.f) {
    digestionTime = 10.f;
    energy += convertEnergy();
  }
}

float Metabolism::convertEnergy() {
  float sum = 0.f;
  for (float& c : chemicals) {
    // Skips absent chemicals, marked -1, and used-up ones, so neither is lowered further.
    if (!(c > 0.f)) continue;
    c -= speedOfChemicalConversion;
    // The last portion of a chemical yields nothing.
    if (c > 0.f) sum += speedOfChemicalConversion;
  }
  return sum < speedOfChemicalConversion ? 0.f : sum;
}

// Replaces the level instead of adding to it, so a high energy can drop.
void Metabolism::energize() { energy = startLevel(gajoFomeEnergyThereshold); }

void Metabolism::connectedize() { connectedness = startLevel(connectednessLevelForSuccessThreshold); }

void Metabolism::die() { blueprint.reset(); }

}  // namespace Crowd
