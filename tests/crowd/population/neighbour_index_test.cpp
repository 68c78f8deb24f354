// The neighbour index against plain scans of the registries it stands in
// for, while citizens are moved, carried by a parent, destroyed, and while
// the citizen registry is appended to, shifted and refilled.
#include "crowd/population/neighbour_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

#include "crowd/support/crowd_scene.h"
#include "platform/random/random.h"

namespace {

using Crowd::CitizenFactory;
using Crowd::Gajo;
using Crowd::GajoCitizen;
using Crowd::NeighbourIndex;
using crowd_test::CrowdScene;
using engine::Vec3;

using Entry = std::tuple<int, const GajoCitizen*>;  // registry position, citizen

Vec3 somewhere() { return {engine::Random::range(-20.f, 20.f), 0.f, engine::Random::range(-20.f, 20.f)}; }

// Every entry the index hands out equals the registry's, once each, at the
// citizen's current position; the nearest entry (ties to the earlier one),
// the characters within a radius and the entries of an id match plain scans.
void expectAgreesWithScans(const Vec3& c) {
  NeighbourIndex& index = NeighbourIndex::instance();
  const auto& registry = CitizenFactory::listaGajos;

  std::vector<Entry> scanned, indexed;
  for (std::size_t k = 0; k < registry.size(); ++k)
    if (const GajoCitizen* g = registry[k].get()) scanned.emplace_back(static_cast<int>(k), g);
  index.visitRegistryOutwards(
      c,
      [&](int at, GajoCitizen& g, const Vec3& p) {
        indexed.emplace_back(at, &g);
        EXPECT_EQ(p, g.transform().position()) << "entry " << at;
      },
      [](float) { return true; });
  std::sort(indexed.begin(), indexed.end());
  EXPECT_EQ(indexed, scanned);

  float best = std::numeric_limits<float>::infinity();
  int bestAt = -1;
  for (const auto& [at, g] : scanned) {
    const float d = engine::distance(c, g->transform().position());
    if (d < best) std::tie(best, bestAt) = std::make_tuple(d, at);
  }
  float found = std::numeric_limits<float>::infinity();
  int foundAt = -1;
  index.visitRegistryOutwards(
      c,
      [&](int at, GajoCitizen&, const Vec3& p) {
        const float d = engine::distance(c, p);
        if (d < found || (d == found && at < foundAt)) std::tie(found, foundAt) = std::make_tuple(d, at);
      },
      [&](float bound) { return bound <= found; });
  EXPECT_EQ(foundAt, bestAt);

  for (float r : {2.f, 6.f}) {
    std::vector<const Gajo*> near, nearScan;
    index.visitActiveNear(c, r, [&](Gajo& g, const Vec3& p) {
      if (engine::distance(p, c) < r) near.push_back(&g);
    });
    for (const Gajo* g : Gajo::activeGajos())
      if (engine::distance(g->transform().position(), c) < r) nearScan.push_back(g);
    std::sort(near.begin(), near.end());
    std::sort(nearScan.begin(), nearScan.end());
    EXPECT_EQ(near, nearScan) << "radius " << r;
  }

  for (int id : {0, 3, 7, 1000, -1}) {
    std::vector<const GajoCitizen*> byId, byIdScan;
    index.visitRegistryWithId(id, [&](GajoCitizen& g) { byId.push_back(&g); });
    for (const auto& [at, g] : scanned)
      if (g->id == id) byIdScan.push_back(g);
    EXPECT_EQ(byId, byIdScan) << "id " << id;
  }
}

void expectAgreesEverywhere() {
  for (int k = 0; k < 12; ++k) expectAgreesWithScans(somewhere());
}

TEST(NeighbourIndex, AgreesWithPlainScansAsCitizensMoveAndTheRegistryChanges) {
  CrowdScene scene(crowd_test::SceneOptions{}, 5);
  std::vector<GajoCitizen*> citizens;
  for (int k = 0; k < 40; ++k) citizens.push_back(scene.spawnCitizen(somewhere()));
  expectAgreesEverywhere();

  // Teleports, and a citizen that stands still while its parent carries it off.
  for (int k = 0; k < 40; k += 3) citizens[static_cast<std::size_t>(k)]->transform().setPosition(somewhere());
  engine::GameObject* carrier = scene.world.createObject("Carrier");
  citizens[1]->transform().setParent(&carrier->transform());
  expectAgreesEverywhere();
  carrier->transform().setPosition({15.f, 0.f, -15.f});
  expectAgreesEverywhere();
  citizens[1]->transform().setParent(nullptr);
  citizens[1]->transform().setPosition({-18.f, 0.f, 18.f});
  expectAgreesEverywhere();

  // A destroyed citizen, an entry reset, one citizen listed twice, more appended.
  scene.world.destroy(&citizens[4]->gameObject());
  scene.runFrames(1);
  CitizenFactory::listaGajos[9].reset();
  CitizenFactory::listaGajos.emplace_back(citizens[7]);
  scene.spawnCitizen(somewhere());
  expectAgreesEverywhere();

  // Shifted by one, then cleared and refilled with as many entries as before.
  CitizenFactory::listaGajos.insert(CitizenFactory::listaGajos.begin(), nullptr);
  expectAgreesEverywhere();
  const std::size_t size = CitizenFactory::listaGajos.size();
  CitizenFactory::listaGajos.clear();
  while (CitizenFactory::listaGajos.size() < size) scene.spawnCitizen(somewhere());
  expectAgreesEverywhere();
}

}  // namespace
