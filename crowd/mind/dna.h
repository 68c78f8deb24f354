#pragma once
// A citizen's genome: 42 genes of 0 or 1, decoded on demand into traits.
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/math.h"

namespace Crowd {

using GeneArray = std::vector<int>;
// The gene array is shared, never copied: the relationship memory, the
// behaviour snapshot and a replacement citizen hold this same array, so a
// mutation or recombination is seen through all of them.
using SharedGenes = std::shared_ptr<GeneArray>;

class DNA : public engine::Component {
 public:
  static inline int DNA_LENGHT = 42;

  SharedGenes dna;                  // DNA_LENGHT genes, index 0 first
  float agingFactor = 0.f;          // genes 0-1 × 0.1, decoded once by initializeGType
  float introspectionFactor = 0.f;  // genes 2-3 × 0.1; read by nothing else

  DNA();
  // A cloned component gets its own array: a template's genes must not be
  // shared with every citizen cloned from it.
  DNA(const DNA& other);

  // With a parent genome: takes that array over (not a copy) and mutates it
  // in place. Without one: draws a fresh genome.
  void initializeGType(SharedGenes dnaMyParent);
  void initDNA();
  void initAlleles(int index, int qt);
  void mutacoes();

  int getSleepCycle() const;       // genes 19-21, 0-7
  int getP() const;                // genes 22-27, 0-63
  int getA() const;                // genes 28-33, 0-63
  int getD() const;                // genes 34-39, 0-63
  int getConnectedness() const;    // genes 13-14, 0-3
  int getEnergyTolerance() const;  // genes 40-41, 0-3
  engine::Vec3 getPersonality() const;

  // Drops this component's reference; the array lives on where it is shared.
  void die();

  // Value of genes [first, first + count) of `genes`; genes that do not exist
  // (a short or missing array) count as 0.
  static int groupValue(const GeneArray* genes, int first, int count);
  // One allele from a uniform draw in [0, 1]: 1 only above one half.
  static int alleleFromDraw(float draw) { return draw > 0.5f ? 1 : 0; }
  // A gene after its mutation draw: flips below 0.1; a flip turns 0 into 1
  // and any other value into 0.
  static int mutatedGene(int gene, float draw) {
    if (!(draw < 0.1f)) return gene;
    return gene == 0 ? 1 : 0;
  }

 private:
  int group(int first, int count) const { return groupValue(dna.get(), first, count); }
};

}  // namespace Crowd
