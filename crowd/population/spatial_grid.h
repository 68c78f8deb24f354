#pragma once
// Items (small dense ids) bucketed by the horizontal (x, z) cell of their
// position. Queries hand out candidates cell by cell, nearest cells first;
// the caller tests the exact distance, so the grid only promises never to
// miss anything, and a query costs what is near instead of every item.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/math/math.h"

namespace Crowd {

class SpatialGrid {
 public:
  // A power of two, so that cell borders are exact in float.
  explicit SpatialGrid(int cellSizeLog2 = 2);

  void place(std::uint32_t item, const engine::Vec3& p);  // insert or move
  void remove(std::uint32_t item);
  void clear();
  bool contains(std::uint32_t item) const {
    return item < items_.size() && items_[item].where != Where::Absent;
  }
  const engine::Vec3& position(std::uint32_t item) const { return items_[item].p; }
  std::size_t size() const { return count_; }
  float cellSize() const { return cell_; }

  // Calls visit(item, position) once for every item, ring of cells by ring of
  // cells outwards from the centre's cell. After each ring it calls
  // more(bound): every item not yet visited lies at least `bound` away from
  // the centre horizontally, so at least as far in 3D; false stops the walk.
  // Positions the grid cannot bucket (not finite, or beyond ±65,536 m) are
  // visited first, in every walk.
  template <class Visit, class More>
  void visitOutwards(const engine::Vec3& centre, Visit&& visit, More&& more) const;

  // Every item nearer than radius to the centre is visited, and some others.
  template <class Visit>
  void visitNear(const engine::Vec3& centre, float radius, Visit&& visit) const {
    visitOutwards(centre, visit, [radius](float bound) { return bound < radius; });
  }

 private:
  enum class Where : std::uint8_t { Absent, Cell, Loose };
  struct Item {
    engine::Vec3 p{0.f};
    std::int32_t cx = 0, cz = 0;
    std::uint32_t list = 0;  // its cell's list in lists_
    std::uint32_t at = 0;    // index in its cell's list, or in loose_
    Where where = Where::Absent;
  };
  // A cell's list keeps each item's position beside it, so a walk reads
  // cells front to back instead of looking every item up.
  struct Entry {
    engine::Vec3 p;
    std::uint32_t item;
  };
  using List = std::vector<Entry>;
  static std::uint64_t key(std::int32_t cx, std::int32_t cz) {
    return (std::uint64_t(std::uint32_t(cx)) << 32) | std::uint32_t(cz);
  }
  bool bucket(const engine::Vec3& p, std::int32_t& cx, std::int32_t& cz) const;
  void unlink(std::uint32_t item);
  std::uint32_t listOf(std::int32_t cx, std::int32_t cz);  // made when missing
  void coverBox();  // the directory, after the box of occupied cells grew
  const List* cellAt(std::int32_t cx, std::int32_t cz) const {
    if (dirValid_) {
      // The directory covers the occupied box, and walks never leave that box.
      const std::int32_t k =
          directory_[std::size_t(std::int64_t(cz) - dirZ_) * std::size_t(dirW_) + std::size_t(std::int64_t(cx) - dirX_)];
      return k < 0 ? nullptr : &lists_[std::size_t(k)];
    }
    const auto it = cells_.find(key(cx, cz));
    return it == cells_.end() ? nullptr : &lists_[it->second];
  }

  float cell_;
  float inverse_;
  std::vector<Item> items_;
  std::vector<List> lists_;                                // emptied cells are kept
  std::unordered_map<std::uint64_t, std::uint32_t> cells_;  // cell -> its list
  // The same, as a plain table over a box around the occupied cells: a cell
  // is then found without hashing. Rebuilt when the box outgrows it, and not
  // used at all when the box is too large for a table.
  std::vector<std::int32_t> directory_;
  std::int64_t dirX_ = 0, dirZ_ = 0, dirW_ = 0, dirH_ = 0;
  bool dirValid_ = false;
  std::vector<std::uint32_t> loose_;
  std::size_t count_ = 0;
  std::size_t inCells_ = 0;
  // Box of the cells that have held an item since the last clear.
  std::int32_t minX_ = 0, maxX_ = -1, minZ_ = 0, maxZ_ = -1;
};

template <class Visit, class More>
void SpatialGrid::visitOutwards(const engine::Vec3& centre, Visit&& visit, More&& more) const {
  for (std::uint32_t item : loose_) visit(item, items_[item].p);
  if (inCells_ == 0) return;
  std::int32_t cx = 0, cz = 0;
  const auto all = [&](std::int32_t ring) {
    // Every item outside the rings already walked, in storage order.
    for (std::uint32_t item = 0; item < items_.size(); ++item) {
      const Item& it = items_[item];
      if (it.where != Where::Cell) continue;
      const std::int64_t dx = std::int64_t(it.cx) - cx, dz = std::int64_t(it.cz) - cz;
      if (ring < 0 || std::max(dx < 0 ? -dx : dx, dz < 0 ? -dz : dz) > ring) visit(item, it.p);
    }
  };
  if (!bucket(centre, cx, cz)) {
    all(-1);
    return;
  }
  std::size_t seen = 0;
  std::int64_t walked = 0;  // cells looked up
  const auto walkCell = [&](std::int32_t x, std::int32_t z) {
    ++walked;
    if (const List* list = cellAt(x, z)) {
      for (const Entry& e : *list) visit(e.item, e.p);
      seen += list->size();
    }
  };
  // Rings that miss the box of occupied cells hold nothing: start at the first one that meets it.
  const std::int64_t gapX = std::max<std::int64_t>({std::int64_t(minX_) - cx, std::int64_t(cx) - maxX_, 0});
  const std::int64_t gapZ = std::max<std::int64_t>({std::int64_t(minZ_) - cz, std::int64_t(cz) - maxZ_, 0});
  const std::int32_t first = std::int32_t(std::max(gapX, gapZ));
  if (first > 0) {
    const float edge = cell_ * static_cast<float>(first - 1);
    if (!more(edge - 1e-4f - edge * 1e-5f)) return;
  }
  for (std::int32_t ring = first;; ++ring) {
    // The ring's square, cut down to the box of occupied cells.
    const std::int64_t x0 = std::max<std::int64_t>(std::int64_t(cx) - ring, minX_);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(cx) + ring, maxX_);
    const std::int64_t z0 = std::max<std::int64_t>(std::int64_t(cz) - ring, minZ_);
    const std::int64_t z1 = std::min<std::int64_t>(std::int64_t(cz) + ring, maxZ_);
    if (x0 <= x1 && z0 <= z1) {
      const bool top = std::int64_t(cz) - ring >= minZ_, bottom = std::int64_t(cz) + ring <= maxZ_;
      const bool left = std::int64_t(cx) - ring >= minX_, right = std::int64_t(cx) + ring <= maxX_;
      if (ring == 0) {
        walkCell(cx, cz);
      } else {
        if (top)
          for (std::int64_t x = x0; x <= x1; ++x) walkCell(std::int32_t(x), cz - ring);
        if (bottom)
          for (std::int64_t x = x0; x <= x1; ++x) walkCell(std::int32_t(x), cz + ring);
        const std::int64_t zs = top ? z0 + 1 : z0, ze = bottom ? z1 - 1 : z1;
        if (left)
          for (std::int64_t z = zs; z <= ze; ++z) walkCell(cx - ring, std::int32_t(z));
        if (right)
          for (std::int64_t z = zs; z <= ze; ++z) walkCell(cx + ring, std::int32_t(z));
      }
    }
    // Every item seen, or (the same, counted another way) every occupied cell walked.
    if (seen >= inCells_ || (std::int64_t(cx) - ring <= minX_ && std::int64_t(cx) + ring >= maxX_ &&
                             std::int64_t(cz) - ring <= minZ_ && std::int64_t(cz) + ring >= maxZ_))
      return;
    // The border of ring r lies r cells from the centre's cell; the slack
    // covers the rounding of the distance the caller computes.
    const float edge = cell_ * static_cast<float>(ring);
    if (!more(edge - 1e-4f - edge * 1e-5f)) return;
    // Once the cells looked up would outnumber the items, one pass over the
    // items costs less (a sparse crowd, or nothing matching nearby): at most
    // twice a plain scan, whatever the area.
    const std::int64_t nx = std::min<std::int64_t>(std::int64_t(cx) + ring + 1, maxX_) -
                            std::max<std::int64_t>(std::int64_t(cx) - ring - 1, minX_) + 1;
    const std::int64_t nz = std::min<std::int64_t>(std::int64_t(cz) + ring + 1, maxZ_) -
                            std::max<std::int64_t>(std::int64_t(cz) - ring - 1, minZ_) + 1;
    if (walked + 2 * (std::max<std::int64_t>(nx, 0) + std::max<std::int64_t>(nz, 0)) >
        static_cast<std::int64_t>(items_.size())) {
      all(ring);
      return;
    }
  }
}

}  // namespace Crowd
