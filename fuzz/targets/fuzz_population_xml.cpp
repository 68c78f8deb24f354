// The population file (Hivara/population.xml) through the reader, and the
// check crowdsim makes of a file given with --population. What the reader
// lets through must keep within the bounds the factory relies on.
#include <algorithm>

#include "content/crowd_scene/population_override.h"
#include "crowd/population/xml_loader.h"
#include "fuzz_support.h"

namespace {

bool clean(const std::string& name) {
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (fuzz::quietLog(), true);
  (void)quiet;
  const std::string text(fuzz::asText(data, size));
  std::string error;
  Crowd::PopulationFileReport report;
  const auto db = Crowd::XMLLoader::parse(text, &error, &report);
  fuzz::check(db.has_value() || !error.empty());
  std::string why;
  fuzz::check(content::PopulationOverride::check(text, why) == (db && report.beyondLimits.empty()));
  if (!db) return 0;
  int producers = 0;
  for (const Crowd::ActorData& a : db->list) {
    fuzz::check(a.quantidade >= 0 && a.quantidade <= Crowd::kMaxFounders);
    fuzz::check(a.anchorRadius >= 0);
    for (const auto& p : a.adults) fuzz::check(clean(p));
    for (const auto& p : a.children) fuzz::check(clean(p));
    for (const Crowd::TrabalhadorData& w : a.worker) {
      fuzz::check(w.tipo == 0 || w.tipo == 1);
      fuzz::check(w.count >= 0 && w.count <= Crowd::kMaxProducersPerDefinition);
      fuzz::check(clean(w.nome) && clean(w.animacao) && clean(w.animacao2));
      producers += w.count;
    }
  }
  fuzz::check(producers <= Crowd::kMaxProducers);
  return 0;
}
