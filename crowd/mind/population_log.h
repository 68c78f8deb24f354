#pragma once
// Diversity of the crowd over its diet classes (genes 13, 14, 15): the Shannon
// index and evenness, written to the debug log. An observation tool; nothing
// reads its output.
//
// The living count L and the class counts come from different sets: classes
// count every existing citizen with a genome, living or not, so proportions may
// sum above 1. That is how the indices are defined here, not a slip.
#include <array>
#include <span>
#include <string>
#include <vector>

#include "crowd/mind/dna.h"
#include "platform/core/component.h"

namespace Crowd {

// One existing entry of the citizen registry.
struct DietSample {
  const GeneArray* genes = nullptr;  // none: the citizen has no genome
  bool alive = false;                // in the VIVO state
};

struct DietIndices {
  static constexpr int kClasses = 8;  // 000, 001, ..., 111, gene 13 first
  int living = 0;                     // L
  std::array<int, kClasses> counts{};
  std::array<float, kClasses> p{};     // n / L, single precision; NaN or inf when L = 0
  std::array<float, kClasses> logP{};  // ln p, single precision
  std::array<double, kClasses> t{};    // p ln p, 0 where that is not finite
  double shannon = 0.0;                // H = -sum t
  double evenness = 0.0;               // sum t / -ln 8 (ln 8 as rounded to single precision)
};

class Log : public engine::Component {
 public:
  static inline int timeFrame = 0;  // nothing reads it

  // Class 0-7 of a genome; a gene counts as set when it is not 0, and genes
  // past the end of a short array as 0.
  static int dietClass(const GeneArray& genes);
  static DietIndices dietIndices(std::span<const DietSample> citizens);
  // "<time>Evenness <E> Shannon <H> <p0> <t0> <ln p0>".
  static std::string indicesLine(double gameTime, const DietIndices& indices);

  // The citizen registry (CitizenFactory::listaGajos) as samples, in its order.
  static std::vector<DietSample> registrySamples();

  void start() override;
  // Computes the indices of the citizen registry and logs them at the current game time.
  void calculaIndices();
  // The same for the given citizens.
  void calculaIndices(std::span<const DietSample> citizens);
};

}  // namespace Crowd
