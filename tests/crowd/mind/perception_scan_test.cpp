// Perception through the spatial index against a plain scan of the
// registries in their order, on a seeded crowd full of ties (a lattice of
// equal distances), crowded partners, zombies and linked citizens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "behavior_world.h"
#include "crowd/population/gajo.h"
#include "platform/core/layers.h"
#include "platform/random/random.h"

using namespace social_test;
using State = GajoCitizen::GajoState;

namespace {

struct Seen {
  const GajoCitizen* prey = nullptr;
  const GajoCitizen* mate = nullptr;
  // The distances start at the value the mind must also report when it finds nobody, since the
  // comparison is exact.
  float preyDistance = 999999.f;
  float mateDistance = 999999.f;
  int neighbours = 0;
  int interacting = 0;
};

const Crowd::GeneArray& genes(const GajoCitizen& c) { return *c.blueprint->dna; }
// Compares a's genes 13 to 15 with b's genes 10 to 12, position by position; one match is enough,
// and two zeros match. The relation has a direction: feeds(a, b) can hold while feeds(b, a) does
// not.
bool feeds(const GajoCitizen& a, const GajoCitizen& b) {
  for (std::size_t k = 0; k < 3; ++k)
    if (genes(a)[13 + k] == genes(b)[10 + k]) return true;
  return false;
}
// At least two of genes 13 to 15 must agree: 0, 1, 1 goes with 0, 1, 0 but not with 0, 0, 0.
bool mates(const GajoCitizen& a, const GajoCitizen& b) {
  int same = 0;
  for (std::size_t k = 0; k < 3; ++k) same += genes(a)[13 + k] == genes(b)[13 + k];
  return same >= 2;
}

// The registry in order, the first of equal distances winning; then the
// crowding rule over the active characters, from the end of their list.
Seen plainScan(const GajoCitizen& o) {
  Seen s;
  const engine::Vec3 here = o.transform().position();
  for (const auto& entry : Crowd::CitizenFactory::listaGajos) {
    const GajoCitizen* c = entry.get();
    if (!c || c->id == o.id || c->iEstado != State::VIVO) continue;
    const float d = engine::distance(here, c->transform().position());
    // A citizen already interacting cannot become a partner here but still counts in both
    // neighbour totals below.
    const bool free = c->behavior && c->behavior->Interacao() && !c->behavior->Interacao()->isInteracting;
    if (free && d < s.preyDistance && feeds(o, *c)) s.prey = c, s.preyDistance = d;
    if (free && d < s.mateDistance && mates(o, *c)) s.mate = c, s.mateDistance = d;
    if (d < o.hitDistance + 1.f) ++s.interacting;
    if (d < o.proxemia) ++s.neighbours;
  }
  const float r = 5.f * o.walker->Navigation()->agent()->radius();
  const int layer = engine::Layers::nameToLayer("Gajos");
  const auto& all = Crowd::Gajo::activeGajos();
  // Characters on the layer count whatever their state, zombies and the partner itself included,
  // so more than 5 means at least five besides the partner within r.
  auto crowded = [&](const GajoCitizen* p) {
    int n = 0;
    for (Crowd::Gajo* g : all)
      if (g && g->gameObject().layer() == layer &&
          engine::distance(g->transform().position(), p->transform().position()) < r)
        ++n;
    return n > 5;
  };
  // Takes the last match in the list rather than the nearest, and asks neither whether it is
  // living nor whether it is free. Distances are measured from the crowded partner, not from the
  // observer.
  auto lastOutside = [&](const GajoCitizen* p, auto matches) -> const GajoCitizen* {
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      Crowd::Gajo* g = *it;
      if (!g || g->gameObject().layer() != layer) continue;
      if (engine::distance(g->transform().position(), p->transform().position()) < r) continue;
      auto* c = dynamic_cast<GajoCitizen*>(g);
      if (c && c != &o && matches(*c)) return c;
    }
    return nullptr;
  };
  // The replacement, or nullptr if there is none, changes just the partner: the recorded distance
  // stays that of the crowded one, and the comparison with the mind relies on this.
  if (s.mate && crowded(s.mate))
    s.mate = lastOutside(s.mate, [&](const GajoCitizen& c) { return mates(o, c); });
  if (s.prey && crowded(s.prey))
    s.prey = lastOutside(s.prey, [&](const GajoCitizen& c) { return feeds(o, c); });
  return s;
}

}  // namespace

TEST(PerceptionScan, TheSpatialIndexSeesWhatAPlainOrderedScanSees) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    SocialWorld w;
    engine::Random::seed(seed);
    auto bit = [] { return engine::Random::range(0, 2); };
    std::vector<GajoCitizen*> citizens;
    // A 1.5 m lattice: many partners at exactly the same distance. Every
    // fourth one joins a tight cluster, so partners there are crowded.
    for (int k = 0; k < 90; ++k) {
      const bool cluster = k % 4 == 0;
      // Multiples of 0.5 are exact in float, so citizens at mirrored offsets are at identical
      // distances and the scan order has to decide.
      const float x =
          cluster ? 20.f + 0.5f * static_cast<float>(k % 3) : -21.f + 1.5f * engine::Random::range(0, 28);
      const float z =
          cluster ? 20.f + 0.5f * static_cast<float>(k % 5) : -21.f + 1.5f * engine::Random::range(0, 28);
      citizens.push_back(w.citizen({x, 0.f, z}, {bit(), bit(), bit()}, {bit(), bit(), bit()}));
    }
    // The steps 17 and 13 pick different citizens here: five zombies (5, 22, 39, 56, 73) and seven
    // busy ones (7, 20 and so on to 85), which leaves 85 living observers.
    for (std::size_t k = 5; k < citizens.size(); k += 17) citizens[k]->iEstado = State::ZOMBIE;
    for (std::size_t k = 7; k < citizens.size(); k += 13) link(citizens[k]).isInteracting = true;

    int compared = 0, withPartner = 0;
    for (GajoCitizen* c : citizens) {
      if (c->iEstado != State::VIVO) continue;
      const Seen expected = plainScan(*c);
      mind(c).scanNeighbourhood();
      const Crowd::BehaviorAI& b = mind(c);
      SCOPED_TRACE("citizen " + std::to_string(c->id));
      EXPECT_EQ(b.closestPrey.get(), expected.prey);
      EXPECT_EQ(b.closestMate.get(), expected.mate);
      EXPECT_EQ(b.distanceToClosestPrey, expected.preyDistance);
      EXPECT_EQ(b.distanceToClosestMate, expected.mateDistance);
      EXPECT_EQ(c->bNumNeighbours, expected.neighbours);
      EXPECT_EQ(c->bInteractingNeighbours, expected.interacting);
      ++compared;
      withPartner += expected.prey || expected.mate;
    }
    // Guards against an empty comparison: if observers were skipped or found nobody, the loop
    // above would pass without showing anything.
    EXPECT_GT(compared, 70);
    EXPECT_GT(withPartner, 50);
  }
}
