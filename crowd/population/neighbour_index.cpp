/*
 * Keeps a spatial grid and an id table in step with the crowd, doing the work only when a query
 * asks. A watched transform that moves merely marks its record dirty; prepare then re-buckets the
 * dirty records and re-reads the loose ones. syncRegistry follows the citizen list separately,
 * adding only new entries while the list's old ends still match. A record's number serves as its
 * grid key and watch tag as well as the character's bodyIndex_, so all of these must be released
 * together.
 */
#include "crowd/population/neighbour_index.h"

#include <algorithm>

namespace Crowd {
namespace {

// A reset entry has generation 0 and counts as a match, so a citizen's removal in place doesn't
// force a rebuild.
bool sameOrCleared(const engine::Ref<GajoCitizen>& entry, engine::HandleTable::Id known) {
  const engine::HandleTable::Id id = entry.handleId();
  return id.generation == 0 || (id.index == known.index && id.generation == known.generation);
}

}  // namespace

NeighbourIndex& NeighbourIndex::instance() {
  static NeighbourIndex* const index = new NeighbourIndex();
  return *index;
}

void NeighbourIndex::track(Gajo& g) {
  // Makes a second call harmless, which listSlot relies on when it tracks a citizen that was
  // already enabled.
  if (g.bodyIndex_ >= 0) return;
  std::uint32_t b = 0;
  if (!free_.empty()) {
    b = free_.back();
    free_.pop_back();
  } else {
    b = static_cast<std::uint32_t>(bodies_.size());
    bodies_.emplace_back();
  }
  engine::Transform& t = g.transform();
  Body& body = bodies_[b];
  body = Body{};
  body.gajo = &g;
  body.transform = &t;
  g.bodyIndex_ = static_cast<std::int32_t>(b);
  if (!t.watcher()) {
    t.setWatcher(this, b);
    body.loose = t.parent() != nullptr;
  } else {
    body.loose = true;  // a second character on one object, or another watcher
  }
  if (body.loose) loose_.push_back(b);
  grid_.place(b, t.position());
}

void NeighbourIndex::untrack(Gajo& g) {
  if (g.bodyIndex_ < 0) return;
  const auto b = static_cast<std::uint32_t>(g.bodyIndex_);
  Body& body = bodies_[b];
  engine::Transform& t = *body.transform;
  // The transform may be watched for another record, as with two characters on one object, so only
  // this record's own watch is lifted.
  if (t.watcher() == this && t.watchTag() == b) t.setWatcher(nullptr);
  if (body.loose) std::erase(loose_, b);
  if (body.moreSlots) std::erase_if(extraSlots_, [b](const auto& e) { return e.first == b; });
  grid_.remove(b);
  // Clears dirty and gajo too, so a number still waiting in dirty_ is skipped by prepare.
  body = Body{};
  free_.push_back(b);
  g.bodyIndex_ = -1;
}

void NeighbourIndex::transformMoved(std::uint32_t tag) {
  Body& body = bodies_[tag];
  // Ten moves between two queries leave one entry in dirty_ and cost one re-bucketing.
  if (body.dirty) return;
  body.dirty = true;
  dirty_.push_back(tag);
}

void NeighbourIndex::refresh(std::uint32_t b) {
  Body& body = bodies_[b];
  const engine::Transform& t = *body.transform;
  // A parent's moves are not reported: from now on re-read at every query.
  if (!body.loose && t.parent()) {
    body.loose = true;
    loose_.push_back(b);
  }
  grid_.place(b, t.position());
}

void NeighbourIndex::prepare() {
  // Records freed and reused since they were marked have dirty cleared or re-set; both are fine.
  for (std::uint32_t b : dirty_) {
    Body& body = bodies_[b];
    if (!body.gajo || !body.dirty) continue;
    body.dirty = false;
    refresh(b);
  }
  dirty_.clear();
  for (std::size_t k = 0; k < loose_.size(); ++k) {
    const std::uint32_t b = loose_[k];
    Body& body = bodies_[b];
    const engine::Transform& t = *body.transform;
    // Unparented again and watched by this index: moves are reported once more.
    if (!t.parent() && t.watcher() == this && t.watchTag() == b) {
      body.loose = false;
      // The last entry fills the gap and k steps back so that it is examined next. At k = 0 the
      // unsigned index wraps and the loop's increment brings it back to 0. The body is still
      // placed below, to catch moves made while unreported.
      loose_[k--] = loose_.back();
      loose_.pop_back();
    }
    grid_.place(b, t.position());
  }
}

void NeighbourIndex::listSlot(std::uint32_t slot) {
  GajoCitizen* c = CitizenFactory::listaGajos[slot].get();
  if (!c) return;
  if (c->id >= 0 && c->id < kDenseIds) {
    const auto id = static_cast<std::size_t>(c->id);
    if (id >= byId_.size()) byId_.resize(id + 1, -1);
    // With one id at slots 3 and 9, its entry goes from -1 to 3 to kSeveral; further listings
    // leave it at kSeveral.
    byId_[id] = byId_[id] == -1 ? static_cast<std::int32_t>(slot) : kSeveral;
  } else {
    otherIds_ = true;
  }
  track(*c);
  const auto b = static_cast<std::uint32_t>(c->bodyIndex_);
  Body& body = bodies_[b];
  body.citizen = c;
  body.handle = c->handleId();
  if (body.slot < 0) {
    body.slot = static_cast<std::int32_t>(slot);
  } else {
    body.moreSlots = true;
    extraSlots_.emplace_back(b, slot);
  }
}

void NeighbourIndex::syncRegistry() {
  const auto& registry = CitizenFactory::listaGajos;
  const std::size_t n = registry.size();
  // Appended to (or entries reset) since the last look: the old ends are still in place.
  const bool kept = listed_ == 0 || (n >= listed_ && sameOrCleared(registry.front(), front_) &&
                                     sameOrCleared(registry[listed_ - 1], back_));
  if (kept && n == listed_) return;
  std::size_t from = listed_;
  // Only the registry's side is forgotten; the bodies stay tracked and keep their places in the
  // grid.
  if (!kept) {
    for (Body& body : bodies_) {
      body.slot = -1;
      body.moreSlots = false;
    }
    extraSlots_.clear();
    byId_.clear();
    otherIds_ = false;
    from = 0;
  }
  // When 10 listed entries have grown to 12 and the ends match, only slots 10 and 11 are listed; a
  // list shrunk to 8 is gone through from 0.
  for (std::size_t k = from; k < n; ++k) listSlot(static_cast<std::uint32_t>(k));
  listed_ = n;
  if (n > 0) {
    front_ = registry.front().handleId();
    back_ = registry.back().handleId();
  }
}

}  // namespace Crowd
