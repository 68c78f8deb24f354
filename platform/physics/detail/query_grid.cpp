/*
 * Keeps collider records in one packed array and, in step with it, the lists of their indices by
 * ground-plane column. A record is added with an empty column range, so no list names it until
 * moved has read its bounds, chosen a level and stored the range. That stored level and range is
 * how unlist finds the same columns again, so it must run before either changes. Removal fills the
 * gap with the last record, whose list entries renumber then rewrites.
 */
#include "platform/physics/detail/query_grid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace engine::physics {

// The growth check comes before the probe, even for a key already present, so this call does not
// move the slot it returns. A later call may grow the table and leave the reference dangling.
std::vector<std::uint32_t>& ColumnTable::operator[](std::uint64_t key) {
  // At most half full, so probes stay short.
  if ((used_ + 1) * 2 > slots_.size()) grow();
  for (std::size_t i = slot(key);; i = (i + 1) & mask_) {
    Slot& s = slots_[i];
    if (s.used && s.key == key) return s.items;
    if (!s.used) {
      s.used = true;
      s.key = key;
      ++used_;
      return s.items;
    }
  }
}

void ColumnTable::grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  const std::size_t size = old.empty() ? 1024 : old.size() * 2;
  slots_.resize(size);
  mask_ = size - 1;
  // The index is the top bits of the hash product: 1024 slots give a shift of 54, leaving 10 bits.
  // This and the mask need a power-of-two size.
  shift_ = 64 - std::countr_zero(size);
  for (Slot& s : old) {
    if (!s.used) continue;
    std::size_t i = slot(s.key);
    while (slots_[i].used) i = (i + 1) & mask_;
    slots_[i] = std::move(s);
  }
}

std::int32_t QueryGrid::column(float v, float cell) {
  const float c = std::floor(v / cell);
  // Far or non-finite bounds clamp to the edge columns rather than overflow.
  constexpr float kLimit = 1e9f;
  // The negated test also catches NaN, which lands in the lowest column.
  if (!(c > -kLimit)) return static_cast<std::int32_t>(-kLimit);
  if (!(c < kLimit)) return static_cast<std::int32_t>(kLimit);
  return static_cast<std::int32_t>(c);
}

std::uint32_t QueryGrid::add(ColliderEntry* entry, std::uint32_t serial) {
  QueryRecord r;
  r.entry = entry;
  r.serial = serial;
  records_.push_back(r);
  bounds_.push_back(r.bounds);
  return static_cast<std::uint32_t>(records_.size() - 1);
}

ColliderEntry* QueryGrid::remove(std::uint32_t index) {
  unlist(index);
  const std::uint32_t last = static_cast<std::uint32_t>(records_.size() - 1);
  ColliderEntry* moved = nullptr;
  if (index != last) {
    records_[index] = records_[last];
    bounds_[index] = bounds_[last];
    // The copy above must come first: renumber reads the level and range from the new place.
    renumber(last, index);
    moved = records_[index].entry;
  }
  records_.pop_back();
  bounds_.pop_back();
  return moved;
}

void QueryGrid::moved(std::uint32_t index) {
  QueryRecord& r = records_[index];
  bounds_[index] = r.bounds;
  std::int32_t x0 = 0, x1 = 0, z0 = 0, z1 = 0;
  auto fits = [&](float cell) {
    x0 = column(r.bounds.min.x, cell), x1 = column(r.bounds.max.x, cell);
    z0 = column(r.bounds.min.z, cell), z1 = column(r.bounds.max.z, cell);
    // At 4 m, bounds from 0 to 30 reach columns 0 to 7 and fit; from 0 to 33 they reach column 8,
    // so the coarse cells are tried. The clamp in column keeps this subtraction within 32 bits.
    return x1 - x0 < kWideCells && z1 - z0 < kWideCells;
  };
  std::uint8_t level = kFine;
  if (!fits(kCell)) level = fits(kCoarseCell) ? kCoarse : kWide;
  // A fixed range lets a record that stays wide pass the comparison below wherever it moves.
  if (level == kWide) x0 = x1 = z0 = z1 = 0;
  if (r.level == level && x0 == r.x0 && x1 == r.x1 && z0 == r.z0 && z1 == r.z1) return;
  unlist(index);
  r.level = level;
  r.x0 = x0;
  r.x1 = x1;
  r.z0 = z0;
  r.z1 = z1;
  list(index);
}

void QueryGrid::list(std::uint32_t index) {
  QueryRecord& r = records_[index];
  if (r.level == kWide) {
    wide_.push_back(index);
    return;
  }
  auto& columns = r.level == kFine ? columns_ : coarse_;
  for (std::int32_t x = r.x0; x <= r.x1; ++x)
    for (std::int32_t z = r.z0; z <= r.z1; ++z)
      columns[key(x, z)].push_back(index | (x == r.x0 ? kFirstX : 0u) | (z == r.z0 ? kFirstZ : 0u));
}

void QueryGrid::unlist(std::uint32_t index) {
  QueryRecord& r = records_[index];
  auto drop = [index](std::vector<std::uint32_t>& v) {
    auto it = std::find_if(v.begin(), v.end(), [index](std::uint32_t e) { return (e & kIndex) == index; });
    if (it != v.end()) {
      *it = v.back();
      v.pop_back();
    }
  };
  if (r.level == kWide) {
    drop(wide_);
  } else {
    auto& columns = r.level == kFine ? columns_ : coarse_;
    for (std::int32_t x = r.x0; x <= r.x1; ++x) {
      for (std::int32_t z = r.z0; z <= r.z1; ++z) {
        if (std::vector<std::uint32_t>* list = columns.find(key(x, z))) drop(*list);
      }
    }
  }
  // An empty range makes a second unlist harmless.
  r.level = kFine;
  r.x0 = r.z0 = 0;
  r.x1 = r.z1 = -1;
}

// The record at `from` now lives at `to`: the lists say so.
void QueryGrid::renumber(std::uint32_t from, std::uint32_t to) {
  QueryRecord& r = records_[to];
  if (r.level == kWide) {
    std::replace(wide_.begin(), wide_.end(), from, to);
    return;
  }
  auto swap = [from, to](std::vector<std::uint32_t>& v) {
    for (std::uint32_t& e : v)
      if ((e & kIndex) == from) e = (e & ~kIndex) | to;
  };
  auto& columns = r.level == kFine ? columns_ : coarse_;
  for (std::int32_t x = r.x0; x <= r.x1; ++x)
    for (std::int32_t z = r.z0; z <= r.z1; ++z)
      if (std::vector<std::uint32_t>* list = columns.find(key(x, z))) swap(*list);
}

}  // namespace engine::physics
