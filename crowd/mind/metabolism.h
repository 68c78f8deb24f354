#pragma once
// A citizen's drives (energy, connectedness), its three chemicals, its age
// and its day/night flag; stepped once per behaviour cycle.
#include <array>

#include "crowd/mind/dna.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace Crowd {

class Metabolism : public engine::Component {
 public:
  float metabolicRate_Day = 5.151f;    // rate multiplier while day
  float metabolicRate_Night = 1.151f;  // rate multiplier while night
  float connectedness = 0.f;
  static constexpr float multiplierConnectedness = 15.f;  // step of the connectedness threshold
  float decayUnitOfConnectedness = 0.1f;                  // lost per step, times the rate
  float boostConnectednessWithEncounters = 5.f;           // added by an encounter (actions, link)
  float connectednessLevelForSuccessThreshold = 0.f;      // below it the citizen is lonely
  float energy = 0.f;
  float decayUnitOfEnergy = 0.1f;                  // lost per step, times the rate
  float gajoFomeEnergyThereshold = 0.f;            // below it the citizen is hungry
  static constexpr float multiplierEnergy = 15.f;  // step of the hunger threshold
  // Chemicals 0, 1, 2 (chemistry genes 10, 11, 12); -1 marks one not carried.
  std::array<float, 3> chemicals{0.f, 0.f, 0.f};
  float age = 0.f;
  float digestionTime = 10.f;  // steps left until the next digestion may happen
  engine::Ref<DNA> blueprint;  // the DNA component on the same scene object

  // Starting state from the genome; `dna` is the genes of the DNA component on
  // this object. Age, digestion countdown and day flag are kept (rebirth).
  void initialize(const SharedGenes& dna);
  void performMetabolicFunctions();
  float convertEnergy();
  void energize();
  void connectedize();
  void die();

  bool isDay() const { return day; }
  int dayNightCycleDuration() const { return day_night_cycle_duration; }

 private:
  float speedOfChemicalConversion = 5.151f;  // taken per chemical per digestion, and energy gained
  int day_night_cycle_duration = 0;          // rounded game minute at which the day flag flips
  bool day = true;
};

}  // namespace Crowd
