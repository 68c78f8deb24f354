#pragma once
// Candidates for short queries: a hash of 4 m columns over the ground plane,
// each listing the colliders whose bounds reach into it. The hash is a flat
// open-addressed table: a query's look-up is one probe into one array, where
// a node-based map cost a division and two dependent misses per column. The records sit in
// one array with what a query tests first (bounds, primitive, layer), so a
// query for a walking character touches a few cache lines instead of walking
// Bullet's tree and each collider's scattered entry. Colliders too wide for
// a few columns (street slabs, long buildings) are listed in a second hash of
// 32 m columns; only those wider still (terrain) are tested by every query.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/physics/detail/geometry.h"

namespace engine::physics {

}  // namespace engine::physics
namespace engine {
class Collider;
class GameObject;
class Rigidbody;
}  // namespace engine
namespace engine::physics {

struct ColliderEntry;

struct QueryRecord {
  Aabb bounds;
  Primitive primitive;
  ColliderEntry* entry = nullptr;
  // What a hit reports, so making one reads the record alone.
  Collider* collider = nullptr;
  GameObject* gameObject = nullptr;
  Rigidbody* rigidbody = nullptr;
  std::uint32_t serial = 0;
  int layer = 0;
  bool trigger = false;
  bool isPrimitive = false;
  std::uint8_t level = 0;  // which hash lists it: fine, coarse, or none (tested by all)
  std::int32_t x0 = 0, z0 = 0, x1 = -1, z1 = -1;  // columns it is listed in, in its level's cells
};

// Column key -> list of record indices. Columns are never taken out: an
// emptied one is an empty list, which a query walks as it would a missing one.
class ColumnTable {
 public:
  // The column's list, or nullptr when no record was ever listed there.
  const std::vector<std::uint32_t>* find(std::uint64_t key) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = slot(key);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.key == key) return &s.items;
    }
  }
  std::vector<std::uint32_t>* find(std::uint64_t key) {
    return const_cast<std::vector<std::uint32_t>*>(static_cast<const ColumnTable&>(*this).find(key));
  }
  std::vector<std::uint32_t>& operator[](std::uint64_t key);
  bool empty() const { return used_ == 0; }

 private:
  struct Slot {
    std::uint64_t key = 0;
    bool used = false;
    std::vector<std::uint32_t> items;
  };
  std::size_t slot(std::uint64_t key) const {
    // Fibonacci hashing: neighbouring columns spread over the table.
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void grow();

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  int shift_ = 64;
  std::size_t used_ = 0;
};

class QueryGrid {
 public:
  static constexpr float kCell = 4.f;         // m
  static constexpr float kCoarseCell = 32.f;  // m
  static constexpr int kWideCells = 8;        // columns per side beyond which a record goes a level up
  static constexpr std::uint8_t kFine = 0, kCoarse = 1, kWide = 2;

  // Returns the record's index; the entry keeps it.
  std::uint32_t add(ColliderEntry* entry, std::uint32_t serial);
  // Returns the entry whose record took the freed index, if any, to renumber.
  ColliderEntry* remove(std::uint32_t index);
  QueryRecord& record(std::uint32_t index) { return records_[index]; }
  // After the record's bounds changed: re-lists it when its columns changed.
  void moved(std::uint32_t index);

  // Calls f(const QueryRecord&) once for each record whose bounds meet `box`.
  template <class F>
  void visit(const Aabb& box, F&& f);

 private:
  static std::uint64_t key(std::int32_t x, std::int32_t z) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(z);
  }
  static std::int32_t column(float v, float cell = kCell);
  template <class F>
  void visitLevel(std::uint8_t level, const Aabb& box, F& f);
  void list(std::uint32_t index);
  void unlist(std::uint32_t index);
  void renumber(std::uint32_t from, std::uint32_t to);

  // A column's list entry: the record's index, and whether the column is the
  // first of the record's along x and along z, so a query walking several
  // columns meets each record once without reading it.
  static constexpr std::uint32_t kFirstX = 1u << 31, kFirstZ = 1u << 30, kIndex = kFirstZ - 1;

  std::vector<QueryRecord> records_;
  // Each record's bounds again, packed: a query tests every candidate's
  // bounds, and only those that meet it reach the record.
  std::vector<Aabb> bounds_;
  ColumnTable columns_;
  ColumnTable coarse_;
  std::vector<std::uint32_t> wide_;
};

// Reads only, so queries may run on several threads at once.
template <class F>
void QueryGrid::visit(const Aabb& box, F&& f) {
  for (std::uint32_t i : wide_)
    if (records_[i].bounds.overlaps(box)) f(records_[i]);
  visitLevel(kCoarse, box, f);
  visitLevel(kFine, box, f);
}

template <class F>
void QueryGrid::visitLevel(std::uint8_t level, const Aabb& box, F& f) {
  const auto& columns = level == kFine ? columns_ : coarse_;
  const float cell = level == kFine ? kCell : kCoarseCell;
  if (columns.empty()) return;
  const std::int32_t x0 = column(box.min.x, cell), x1 = column(box.max.x, cell);
  const std::int32_t z0 = column(box.min.z, cell), z1 = column(box.max.z, cell);
  if (static_cast<std::int64_t>(x1 - x0 + 1) * (z1 - z0 + 1) > 4096) {
    // A box wider than the grid is worth: every record of the level once.
    for (QueryRecord& r : records_)
      if (r.level == level && r.bounds.overlaps(box)) f(r);
    return;
  }
  for (std::int32_t x = x0; x <= x1; ++x) {
    for (std::int32_t z = z0; z <= z1; ++z) {
      const std::vector<std::uint32_t>* list = columns.find(key(x, z));
      if (!list) continue;
      const bool firstX = x == x0, firstZ = z == z0;
      for (std::uint32_t e : *list) {
        // A record listed in several columns is met in the first of them
        // the query walks (its own first, or the query's), the same place
        // and order as marking it there. Tested without branches: which
        // candidates pass is too irregular for branch prediction.
        const std::uint32_t i = e & kIndex;
        const Aabb& b = bounds_[i];
        const bool once = (firstX | ((e & kFirstX) != 0)) & (firstZ | ((e & kFirstZ) != 0));
        const bool meets = (b.min.x <= box.max.x) & (b.max.x >= box.min.x) & (b.min.y <= box.max.y) &
                           (b.max.y >= box.min.y) & (b.min.z <= box.max.z) & (b.max.z >= box.min.z);
        if (once & meets) f(records_[i]);
      }
    }
  }
}

}  // namespace engine::physics
