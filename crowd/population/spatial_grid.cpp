#include "crowd/population/spatial_grid.h"

#include <cmath>

namespace Crowd {
namespace {

// Beyond this a float coordinate is too coarse for cell arithmetic to stay
// exact; such rare positions are kept apart and visited by every walk.
constexpr float kReach = 65536.f;

}  // namespace

SpatialGrid::SpatialGrid(int cellSizeLog2)
    : cell_(std::ldexp(1.f, cellSizeLog2)), inverse_(std::ldexp(1.f, -cellSizeLog2)) {}

bool SpatialGrid::bucket(const engine::Vec3& p, std::int32_t& cx, std::int32_t& cz) const {
  // The negated test also rejects NaN.
  if (!(std::fabs(p.x) < kReach && std::fabs(p.z) < kReach)) return false;
  cx = static_cast<std::int32_t>(std::floor(p.x * inverse_));
  cz = static_cast<std::int32_t>(std::floor(p.z * inverse_));
  return true;
}

void SpatialGrid::unlink(std::uint32_t item) {
  Item& it = items_[item];
  std::vector<std::uint32_t>& list =
      it.where == Where::Cell ? cells_.find(key(it.cx, it.cz))->second : loose_;
  const std::uint32_t last = list.back();
  list[it.at] = last;
  items_[last].at = it.at;
  list.pop_back();
  if (it.where == Where::Cell) --inCells_;
  it.where = Where::Absent;
}

void SpatialGrid::place(std::uint32_t item, const engine::Vec3& p) {
  if (item >= items_.size()) items_.resize(item + 1);
  std::int32_t cx = 0, cz = 0;
  const bool inCell = bucket(p, cx, cz);
  Item& it = items_[item];
  if (it.where == Where::Cell && inCell && it.cx == cx && it.cz == cz) {
    it.p = p;  // the common case: a step within its cell
    return;
  }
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
  std::vector<std::uint32_t>& list = cells_[key(cx, cz)];
  it.at = static_cast<std::uint32_t>(list.size());
  list.push_back(item);
  ++inCells_;
  if (minX_ > maxX_) {
    minX_ = maxX_ = cx;
    minZ_ = maxZ_ = cz;
  } else {
    minX_ = std::min(minX_, cx);
    maxX_ = std::max(maxX_, cx);
    minZ_ = std::min(minZ_, cz);
    maxZ_ = std::max(maxZ_, cz);
  }
}

void SpatialGrid::remove(std::uint32_t item) {
  if (!contains(item)) return;
  unlink(item);
  --count_;
}

void SpatialGrid::clear() {
  items_.clear();
  cells_.clear();
  loose_.clear();
  count_ = inCells_ = 0;
  minX_ = minZ_ = 0;
  maxX_ = maxZ_ = -1;
}

}  // namespace Crowd
