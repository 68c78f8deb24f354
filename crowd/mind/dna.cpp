/*
 * Draws, inherits, mutates and decodes a citizen's gene array. initializeGType fills or takes over
 * the array and then caches the two factors, while the other traits are decoded again at each
 * call. A later change to the shared array therefore shows in those traits but not in the factors.
 */
#include "crowd/mind/dna.h"

#include <algorithm>
#include <span>

#include "crowd/mind/utils.h"
#include "platform/random/random.h"

namespace Crowd {
namespace {

struct Run {
  int index;
  int count;
};
// The runs in which a fresh genome is drawn; their boundaries are the layout.
constexpr Run kRuns[] = {{0, 2},  {2, 2},  {4, 3},  {7, 3},  {10, 3}, {13, 2}, {15, 3},
                         {18, 1}, {19, 3}, {22, 6}, {28, 6}, {34, 6}, {40, 2}};

}  // namespace

DNA::DNA() : dna(std::make_shared<GeneArray>(static_cast<std::size_t>(DNA_LENGHT), 0)) {}

DNA::DNA(const DNA& other)
    : engine::Component(other),
      dna(other.dna ? std::make_shared<GeneArray>(*other.dna) : nullptr),
      agingFactor(other.agingFactor),
      introspectionFactor(other.introspectionFactor) {}

void DNA::initializeGType(SharedGenes dnaMyParent) {
  if (dnaMyParent) {
    dna = std::move(dnaMyParent);
    mutacoes();
  } else {
    initDNA();
  }
  // Comes after drawing or mutation so that the factors reflect the final genes; two genes give 0
  // to 3, hence a factor of 0 to 0.3.
  agingFactor = static_cast<float>(group(0, 2)) * 0.1f;
  introspectionFactor = static_cast<float>(group(2, 2)) * 0.1f;
}

void DNA::initDNA() {
  if (!dna) dna = std::make_shared<GeneArray>(static_cast<std::size_t>(DNA_LENGHT), 0);
  for (const Run& r : kRuns) initAlleles(r.index, r.count);
}

void DNA::initAlleles(int index, int qt) {
  if (!dna) return;
  const int end = std::min(index + qt, static_cast<int>(dna->size()));
  for (int i = std::max(index, 0); i < end; ++i) (*dna)[i] = alleleFromDraw(engine::Random::value());
}

void DNA::mutacoes() {
  if (!dna) return;
  // Each gene uses up one draw whether or not it flips.
  for (int& gene : *dna) gene = mutatedGene(gene, engine::Random::value());
}

int DNA::getSleepCycle() const { return group(19, 3); }
int DNA::getP() const { return group(22, 6); }
int DNA::getA() const { return group(28, 6); }
int DNA::getD() const { return group(34, 6); }
int DNA::getConnectedness() const { return group(13, 2); }
int DNA::getEnergyTolerance() const { return group(40, 2); }

engine::Vec3 DNA::getPersonality() const {
  return {static_cast<float>(getP()) / 63.f, static_cast<float>(getA()) / 63.f,
          static_cast<float>(getD()) / 63.f};
}

void DNA::die() { dna.reset(); }

int DNA::groupValue(const GeneArray* genes, int first, int count) {
  if (!genes) return 0;
  const int size = static_cast<int>(genes->size());
  // Clamping both ends keeps the span inside the array and its length non-negative: with 20 genes,
  // first 19 and count 3 read only gene 19, and first 22 reads nothing.
  const int begin = std::clamp(first, 0, size);
  const int end = std::clamp(first + count, begin, size);
  return Utils::convertFromBinaryValue(std::span<const int>(genes->data() + begin, end - begin));
}

}  // namespace Crowd
