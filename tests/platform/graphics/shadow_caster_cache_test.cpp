// The kept shadow depth: casters that stand still go into it once settled;
// anything that would make it wrong (a kept caster moved, gone, its slot
// taken by another renderer, a new placement) has it drawn anew.
#include "platform/graphics/shadow_caster_cache.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

namespace {

using engine::ShadowCasterCache;

struct Caster {
  int renderer = 0;  // stands for the renderer's address
  glm::mat4 model{1.f};
};

int shapeTag = 0;

// One pass; returns whether the kept depth was drawn anew and fills which casters are kept.
bool pass(ShadowCasterCache& cache, const std::vector<Caster>& casters, std::vector<bool>& kept, int map = 0,
          const ShadowCasterCache::Placement& placement = {}) {
  cache.begin(map, placement);
  for (std::size_t slot = 0; slot < casters.size(); ++slot)
    if (casters[slot].renderer != 0)
      cache.add(slot, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(casters[slot].renderer)),
                &shapeTag, casters[slot].model);
  const bool redrawn = cache.finish();
  kept.clear();
  std::size_t added = 0;
  for (const Caster& c : casters)
    if (c.renderer != 0) kept.push_back(cache.kept(added++));
  return redrawn;
}

// Runs passes until the casters have settled; the last one must redraw.
void settle(ShadowCasterCache& cache, const std::vector<Caster>& casters, int map = 0) {
  std::vector<bool> kept;
  for (std::uint32_t i = 0; i < ShadowCasterCache::kSettledPasses; ++i) pass(cache, casters, kept, map);
  ASSERT_EQ(cache.keptCount(map), static_cast<int>(casters.size()));
}

}  // namespace

TEST(ShadowCasterCacheTest, StillCastersAreKeptOnceSettledAndNotDrawnAgain) {
  ShadowCasterCache cache;
  const std::vector<Caster> casters{{1}, {2}, {3}};
  std::vector<bool> kept;
  EXPECT_TRUE(pass(cache, casters, kept)) << "the first pass makes the kept depth (empty)";
  EXPECT_EQ(kept, std::vector<bool>(3, false)) << "new casters are drawn with the movers";
  for (std::uint32_t i = 2; i < ShadowCasterCache::kSettledPasses; ++i)
    EXPECT_FALSE(pass(cache, casters, kept)) << "pass " << i;
  EXPECT_TRUE(pass(cache, casters, kept)) << "settled casters are taken in";
  EXPECT_EQ(kept, std::vector<bool>(3, true));
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(pass(cache, casters, kept));
  EXPECT_EQ(cache.keptCount(0), 3);
}

TEST(ShadowCasterCacheTest, WhatWouldMakeTheKeptDepthWrongHasItDrawnAnew) {
  struct Case {
    const char* what;
    // Changes the settled scene of casters 1, 2, 3 in slots 0, 1, 2; placement too.
    void (*change)(std::vector<Caster>&, ShadowCasterCache::Placement&);
    std::vector<bool> keptAfter;  // of the casters then added
  };
  const Case cases[] = {
      {"a kept caster moved",
       [](std::vector<Caster>& c, ShadowCasterCache::Placement&) {
         c[1].model = glm::translate(glm::mat4(1.f), engine::Vec3(0.f, 0.f, 1e-4f));
       },
       {true, false, true}},
      {"a kept caster went away (or stopped casting)",
       [](std::vector<Caster>& c, ShadowCasterCache::Placement&) { c[2].renderer = 0; },
       {true, true}},
      {"its slot was taken by another renderer",
       [](std::vector<Caster>& c, ShadowCasterCache::Placement&) { c[0].renderer = 9; },
       {false, true, true}},
      {"the map moved to another cell",
       [](std::vector<Caster>&, ShadowCasterCache::Placement& p) { p.cell.x += 1; },
       {true, true, true}},
      {"the sun moved",
       [](std::vector<Caster>&, ShadowCasterCache::Placement& p) { p.towardsSun.y += 0.01f; },
       {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShadowCasterCache cache;
    std::vector<Caster> casters{{1}, {2}, {3}};
    settle(cache, casters);
    ShadowCasterCache::Placement placement;
    c.change(casters, placement);
    std::vector<bool> kept;
    EXPECT_TRUE(pass(cache, casters, kept, 0, placement));
    EXPECT_EQ(kept, c.keptAfter);
    EXPECT_FALSE(pass(cache, casters, kept, 0, placement)) << "and then holds again";
  }
}

TEST(ShadowCasterCacheTest, ACasterThatComesToRestIsTakenInAndAMoverNever) {
  ShadowCasterCache cache;
  std::vector<Caster> casters{{1}, {2}};
  settle(cache, casters);
  casters.push_back({3});  // arrives and moves every pass
  casters.push_back({4});  // arrives and stands
  std::vector<bool> kept;
  int redraws = 0;
  for (std::uint32_t i = 0; i <= ShadowCasterCache::kSettledPasses; ++i) {
    casters[2].model = glm::translate(glm::mat4(1.f), engine::Vec3(static_cast<float>(i), 0.f, 0.f));
    redraws += pass(cache, casters, kept);
  }
  EXPECT_EQ(redraws, 1) << "once, when the standing one has settled";
  EXPECT_EQ(kept, (std::vector<bool>{true, true, false, true}));
}

TEST(ShadowCasterCacheTest, TheTwoMapsKeepTheirOwnDepthButBothSeeAMove) {
  ShadowCasterCache cache;
  std::vector<Caster> casters{{1}, {2}};
  settle(cache, casters, 0);
  settle(cache, casters, 1);
  std::vector<bool> kept;
  EXPECT_FALSE(pass(cache, casters, kept, 1));
  // The window's pass sees the move first; the picture's map still holds the old place.
  casters[0].model = glm::translate(glm::mat4(1.f), engine::Vec3(1.f, 0.f, 0.f));
  EXPECT_TRUE(pass(cache, casters, kept, 0));
  EXPECT_TRUE(pass(cache, casters, kept, 1));
  EXPECT_EQ(kept, (std::vector<bool>{false, true}));
  cache.drop(1);
  EXPECT_EQ(cache.keptCount(1), 0);
  EXPECT_TRUE(pass(cache, casters, kept, 1)) << "a dropped map is made anew";
  EXPECT_FALSE(pass(cache, casters, kept, 0)) << "the other keeps its depth";
}
