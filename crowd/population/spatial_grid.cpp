/*
 * Sorts moving items into square horizontal cells, so that a neighbourhood query reads a few short
 * lists instead of every item. Placing an item finds its cell, takes it out of its previous list
 * and appends it to the new one; positions without a cell share one loose list. Each item records
 * its index within its list, which is what makes removal constant-time. The hash map is the full
 * cell-to-list mapping, and the directory is a flat copy of it over the box of cells used since
 * the last clear, updated whenever a cell gets its first list.
 */
#include "crowd/population/spatial_grid.h"

#include <algorithm>
#include <cmath>

namespace Crowd {
namespace {

// Beyond this a float coordinate is too coarse for cell arithmetic to stay
// exact; such rare positions are kept apart and visited by every walk.
constexpr float kReach = 65536.f;
// The cell directory: at most this many cells (16 MB), and this many spare
// cells on every side so that a crowd spreading out rarely rebuilds it.
constexpr std::int64_t kDirectoryCells = std::int64_t(1) << 22;
constexpr std::int64_t kDirectoryMargin = 16;

}  // namespace

SpatialGrid::SpatialGrid(int cellSizeLog2)
    : cell_(std::ldexp(1.f, cellSizeLog2)), inverse_(std::ldexp(1.f, -cellSizeLog2)) {}

bool SpatialGrid::bucket(const engine::Vec3& p, std::int32_t& cx, std::int32_t& cz) const {
  // The negated test also rejects NaN.
  if (!(std::fabs(p.x) < kReach && std::fabs(p.z) < kReach)) return false;
  // floor, not a cast: with 4 m cells x = -0.5 gives -1, while a cast would give 0 and merge the
  // cells on both sides of the origin.
  cx = static_cast<std::int32_t>(std::floor(p.x * inverse_));
  cz = static_cast<std::int32_t>(std::floor(p.z * inverse_));
  return true;
}

void SpatialGrid::unlink(std::uint32_t item) {
  Item& it = items_[item];
  if (it.where == Where::Cell) {
    List& list = lists_[it.list];
    const Entry last = list.back();
    // The last entry fills the gap, so its recorded index must follow it. List order is not kept.
    list[it.at] = last;
    items_[last.item].at = it.at;
    list.pop_back();
    --inCells_;
  } else {
    const std::uint32_t last = loose_.back();
    loose_[it.at] = last;
    items_[last].at = it.at;
    loose_.pop_back();
  }
  it.where = Where::Absent;
}

std::uint32_t SpatialGrid::listOf(std::int32_t cx, std::int32_t cz) {
  const auto [at, made] = cells_.try_emplace(key(cx, cz), static_cast<std::uint32_t>(lists_.size()));
  if (!made) return at->second;
  lists_.emplace_back();
  // min above max marks a box without cells, so the first cell sets all four borders.
  if (minX_ > maxX_) {
    minX_ = maxX_ = cx;
    minZ_ = maxZ_ = cz;
  } else {
    minX_ = std::min(minX_, cx);
    maxX_ = std::max(maxX_, cx);
    minZ_ = std::min(minZ_, cz);
    maxZ_ = std::max(maxZ_, cz);
  }
  const bool covered = dirValid_ && minX_ >= dirX_ && maxX_ < dirX_ + dirW_ && minZ_ >= dirZ_ &&
                       maxZ_ < dirZ_ + dirH_;
  if (covered)
    directory_[std::size_t(cz - dirZ_) * std::size_t(dirW_) + std::size_t(cx - dirX_)] =
        static_cast<std::int32_t>(at->second);
  else
    coverBox();
  return at->second;
}

void SpatialGrid::coverBox() {
  const std::int64_t x0 = std::int64_t(minX_) - kDirectoryMargin, z0 = std::int64_t(minZ_) - kDirectoryMargin;
  const std::int64_t w = std::int64_t(maxX_) - minX_ + 1 + 2 * kDirectoryMargin;
  const std::int64_t h = std::int64_t(maxZ_) - minZ_ + 1 + 2 * kDirectoryMargin;
  // With the margins, 2,016 by 2,016 occupied cells make 2,048 by 2,048, exactly the limit.
  dirValid_ = w * h <= kDirectoryCells;
  if (!dirValid_) {
    directory_.clear();
    directory_.shrink_to_fit();
    return;
  }
  dirX_ = x0;
  dirZ_ = z0;
  dirW_ = w;
  dirH_ = h;
  directory_.assign(std::size_t(w * h), -1);
  for (const auto& [k, list] : cells_) {
    // The casts through 32 unsigned bits give back negative coordinates, reversing key().
    const auto cx = static_cast<std::int32_t>(static_cast<std::uint32_t>(k >> 32));
    const auto cz = static_cast<std::int32_t>(static_cast<std::uint32_t>(k));
    directory_[std::size_t(cz - z0) * std::size_t(w) + std::size_t(cx - x0)] = static_cast<std::int32_t>(list);
  }
}

void SpatialGrid::place(std::uint32_t item, const engine::Vec3& p) {
  if (item >= items_.size()) items_.resize(item + 1);
  std::int32_t cx = 0, cz = 0;
  const bool inCell = bucket(p, cx, cz);
  Item& it = items_[item];
  if (it.where == Where::Cell && inCell && it.cx == cx && it.cz == cz) {
    it.p = p;  // the common case: a step within its cell
    lists_[it.list][it.at].p = p;
    return;
  }
  // A move leaves count_ alone, since unlink() does not lower it.
  if (it.where == Where::Absent)
    ++count_;
  else
    unlink(item);
  it.p = p;
  if (!inCell) {
    it.where = Where::Loose;
    it.at = static_cast<std::uint32_t>(loose_.size());
    loose_.push_back(item);
    return;
  }
  it.where = Where::Cell;
  it.cx = cx;
  it.cz = cz;
  // listOf() may grow lists_ and move its elements, so the reference below is taken only
  // afterwards.
  it.list = listOf(cx, cz);
  List& list = lists_[it.list];
  it.at = static_cast<std::uint32_t>(list.size());
  list.push_back(Entry{p, item});
  ++inCells_;
}

void SpatialGrid::remove(std::uint32_t item) {
  if (!contains(item)) return;
  unlink(item);
  --count_;
}

void SpatialGrid::clear() {
  items_.clear();
  lists_.clear();
  cells_.clear();
  directory_.clear();
  dirValid_ = false;
  loose_.clear();
  count_ = inCells_ = 0;
  minX_ = minZ_ = 0;
  maxX_ = maxZ_ = -1;
}

}  // namespace Crowd
