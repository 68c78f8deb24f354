#pragma once
// Where the crowd's characters stand, for the questions a decision cycle asks
// about its surroundings: the citizen registry's entries around a point,
// nearest first, the live characters within a radius, and the entries of one
// id. Each character's transform is watched, so only those that moved are
// re-bucketed, and a question costs what is near instead of the whole crowd.
//
// The citizen registry is a plain list that others append to and reset
// entries of; the index follows it from its size and its two ends, and
// rebuilds itself when they say it was cleared or shifted. Entries are never
// replaced in place by another citizen, and a citizen's id is given before it
// is listed.
#include <cstdint>
#include <vector>

#include "crowd/population/citizen_factory.h"
#include "crowd/population/gajo.h"
#include "crowd/population/gajo_citizen.h"
#include "crowd/population/spatial_grid.h"
#include "platform/core/game_object.h"

namespace Crowd {

class NeighbourIndex final : public engine::TransformWatcher {
 public:
  // One per process, like the registries it follows; never destroyed, so
  // characters outliving other statics can still leave it.
  static NeighbourIndex& instance();

  // A character is followed from its first enable (or from when the registry
  // first lists it) until its destruction.
  void track(Gajo& g);
  void untrack(Gajo& g);

  // visit(position in listaGajos, citizen, its position) for every registry
  // entry that holds a citizen (an entry listed twice is visited twice),
  // nearest cells first; more(bound) as in SpatialGrid::visitOutwards.
  template <class Visit, class More>
  void visitRegistryOutwards(const engine::Vec3& centre, Visit&& visit, More&& more) {
    visitRegistryOutwards(centre, [](const engine::Vec3&) { return true; }, visit, more);
  }
  // The same, but only for positions keep(position) accepts: it is asked
  // first, so a candidate it turns down costs no look at its citizen.
  template <class Keep, class Visit, class More>
  void visitRegistryOutwards(const engine::Vec3& centre, Keep&& keep, Visit&& visit, More&& more);

  // visit(character, its position) for every character of Gajo::activeGajos()
  // nearer than radius to the centre, and for some farther ones.
  template <class Visit>
  void visitActiveNear(const engine::Vec3& centre, float radius, Visit&& visit) {
    visitActiveNear(centre, radius, [](const engine::Vec3&) { return true; }, visit);
  }
  // The same, only for positions keep(position) accepts, asked first.
  template <class Keep, class Visit>
  void visitActiveNear(const engine::Vec3& centre, float radius, Keep&& keep, Visit&& visit);

  // visit(citizen) for every registry entry holding a citizen with that id,
  // in registry order.
  template <class Visit>
  void visitRegistryWithId(int id, Visit&& visit);

  void transformMoved(std::uint32_t tag) override;

 private:
  // Ids are handed out from 0 up: a table holds the registry position of each.
  static constexpr std::int32_t kDenseIds = 1 << 22;
  static constexpr std::int32_t kSeveral = -2;  // listed more than once: looked for in the registry

  struct Body {
    Gajo* gajo = nullptr;  // none: a free record
    engine::Transform* transform = nullptr;
    // Once listed: the same character as a citizen, and its handle, which a
    // registry entry holding it carries; comparing the two spares a lookup
    // in the handle table (a tracked character is alive, so is its handle).
    GajoCitizen* citizen = nullptr;
    engine::HandleTable::Id handle;
    std::int32_t slot = -1;  // first registry position of this character, -1 when not listed there
    bool moreSlots = false;  // listed more than once: the others are in extraSlots_
    bool dirty = false;      // moved since it was last bucketed
    bool loose = false;  // not reported when it moves (parented, or watched by another): re-read per query
  };

  NeighbourIndex() = default;
  void refresh(std::uint32_t body);
  void prepare();  // brings every position up to date
  void syncRegistry();
  void listSlot(std::uint32_t slot);

  std::vector<Body> bodies_;
  std::vector<std::uint32_t> free_;
  std::vector<std::uint32_t> dirty_;
  std::vector<std::uint32_t> loose_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> extraSlots_;  // (body, registry position)
  std::vector<std::int32_t> byId_;  // registry position per id, -1 when none, kSeveral
  bool otherIds_ = false;           // some citizen is listed with an id outside the table
  SpatialGrid grid_;
  // The registry as last followed.
  std::size_t listed_ = 0;
  engine::HandleTable::Id front_, back_;
};

template <class Keep, class Visit, class More>
void NeighbourIndex::visitRegistryOutwards(const engine::Vec3& centre, Keep&& keep, Visit&& visit,
                                           More&& more) {
  syncRegistry();
  prepare();
  const auto& registry = CitizenFactory::listaGajos;
  grid_.visitOutwards(
      centre,
      [&](std::uint32_t b, const engine::Vec3& p) {
        if (!keep(p)) return;
        const Body& body = bodies_[b];
        if (body.slot < 0) return;
        const auto at = [&](std::uint32_t slot) {
          const engine::HandleTable::Id id = registry[slot].handleId();
          if (id.generation != 0 && id.generation == body.handle.generation && id.index == body.handle.index)
            visit(static_cast<int>(slot), *body.citizen, p);
        };
        at(static_cast<std::uint32_t>(body.slot));
        if (body.moreSlots)
          for (const auto& [owner, slot] : extraSlots_)
            if (owner == b) at(slot);
      },
      more);
}

template <class Visit>
void NeighbourIndex::visitRegistryWithId(int id, Visit&& visit) {
  syncRegistry();
  const auto& registry = CitizenFactory::listaGajos;
  const bool inTable = id >= 0 && id < kDenseIds;
  if (inTable && static_cast<std::size_t>(id) >= byId_.size()) return;
  const std::int32_t at = inTable ? byId_[static_cast<std::size_t>(id)] : kSeveral;
  if (at == kSeveral) {
    if (inTable || otherIds_)
      for (const engine::Ref<GajoCitizen>& entry : registry)
        if (GajoCitizen* c = entry.get(); c && c->id == id) visit(*c);
    return;
  }
  if (at >= 0)
    if (GajoCitizen* c = registry[static_cast<std::size_t>(at)].get(); c && c->id == id) visit(*c);
}

template <class Keep, class Visit>
void NeighbourIndex::visitActiveNear(const engine::Vec3& centre, float radius, Keep&& keep, Visit&& visit) {
  prepare();
  // The characters kept are gathered and fetched from memory together before
  // any is read, then visited in the order the grid gave them. The buffer is
  // borrowed, so a visit may ask the index again.
  thread_local std::vector<std::pair<Gajo*, engine::Vec3>> spare;
  std::vector<std::pair<Gajo*, engine::Vec3>> near;
  near.swap(spare);
  near.clear();
  grid_.visitNear(centre, radius, [&](std::uint32_t b, const engine::Vec3& p) {
    if (!keep(p)) return;
    Gajo* g = bodies_[b].gajo;
    __builtin_prefetch(&g->registryIndex_);
    __builtin_prefetch(static_cast<const engine::Component*>(g));  // its scene object's pointer
    near.emplace_back(g, p);
  });
  for (const auto& [g, p] : near)
    if (g->listedAt() >= 0) visit(*g, p);
  near.swap(spare);
}

}  // namespace Crowd
