/*
 * Turns the current citizens into diversity figures and one line of debug text. registrySamples
 * takes a sample of each registry entry that still exists, dietIndices sorts the samples into
 * eight classes and sums their p ln p terms, and indicesLine formats the result. A sample borrows
 * its genome through a raw pointer, so it has to be used before that genome is released.
 */
#include "crowd/mind/population_log.h"

#include <charconv>
#include <cmath>

#include "crowd/population/citizen_factory.h"
#include "crowd/population/gajo_citizen.h"
#include "platform/log/log.h"
#include "platform/loop/time.h"

namespace Crowd {
namespace {

constexpr int kFirstDietGene = 13;
constexpr double kLn8Single = 2.079441547393799;  // ln 8 rounded to single precision, widened

// Shortest text that reads back to the same value ("0.125"); a NaN's sign
// means nothing, so it is left out, and so is the sign of zero.
template <class T>
std::string numberText(T v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  if (v == 0) v = 0;
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

}  // namespace

// Shifting before each gene makes gene 13 the high bit: genes 1, 0, 1 take c through 1, 2 and 5,
// so the class is 5.
int Log::dietClass(const GeneArray& genes) {
  int c = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t g = static_cast<std::size_t>(kFirstDietGene + i);
    c = (c << 1) | (g < genes.size() && genes[g] != 0 ? 1 : 0);
  }
  return c;
}

DietIndices Log::dietIndices(std::span<const DietSample> citizens) {
  DietIndices r;
  for (const DietSample& s : citizens) {
    if (s.alive) ++r.living;
    if (s.genes) ++r.counts[static_cast<std::size_t>(dietClass(*s.genes))];
  }
  // With 4 living citizens split 2 and 2 over two classes, each p is 0.5 and each term about
  // -0.347, so Shannon is 0.693 and evenness 0.333.
  double sum = 0.0;
  for (std::size_t k = 0; k < DietIndices::kClasses; ++k) {
    r.p[k] = static_cast<float>(r.counts[k]) / static_cast<float>(r.living);
    r.logP[k] = std::log(r.p[k]);
    // An empty class multiplies 0 by minus infinity, which is NaN and would spoil the whole sum if
    // it were added.
    const double t = static_cast<double>(r.p[k] * r.logP[k]);
    r.t[k] = std::isfinite(t) ? t : 0.0;  // empty classes, and every class when L = 0
    sum += r.t[k];
  }
  // A sum of 0 gives minus zero here, which numberText prints as plain 0.
  r.shannon = -sum;
  r.evenness = sum / -kLn8Single;
  return r;
}

std::string Log::indicesLine(double gameTime, const DietIndices& i) {
  return numberText(gameTime) + "Evenness " + numberText(i.evenness) + " Shannon " + numberText(i.shannon) +
         " " + numberText(i.p[0]) + " " + numberText(i.t[0]) + " " + numberText(i.logP[0]);
}

void Log::start() { engine::Debug::log("Começou o Log!" + numberText(engine::Time::time())); }

std::vector<DietSample> Log::registrySamples() {
  std::vector<DietSample> samples;
  samples.reserve(CitizenFactory::listaGajos.size());
  for (const engine::Ref<GajoCitizen>& c : CitizenFactory::listaGajos) {
    if (!c.exists()) continue;
    const DNA* genome = c->blueprint.get();
    samples.push_back(
        {genome && genome->dna ? genome->dna.get() : nullptr, c->iEstado == GajoCitizen::GajoState::VIVO});
  }
  return samples;
}

void Log::calculaIndices() { calculaIndices(registrySamples()); }

void Log::calculaIndices(std::span<const DietSample> citizens) {
  engine::Debug::log(indicesLine(engine::Time::time(), dietIndices(citizens)));
}

}  // namespace Crowd
