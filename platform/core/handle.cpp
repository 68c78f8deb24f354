/*
 * Hands out and recycles the slots behind object handles: release bumps a slot's generation, so
 * old handles stop matching before allocate reuses the slot for another object.
 */
#include "platform/core/handle.h"

namespace engine {

void HandleCopyLog::keepWithin(std::size_t mark, const void* begin, std::size_t size) {
  if (!active) return;
  auto& ids = active->ids;
  const auto* lo = static_cast<const unsigned char*>(begin);
  const auto* hi = lo + size;
  // Compacts in place: kept never passes i, and what was noted before mark stays untouched.
  std::size_t kept = mark;
  for (std::size_t i = mark; i < ids.size(); ++i) {
    const auto* at = reinterpret_cast<const unsigned char*>(ids[i]);
    if (at >= lo && at < hi) ids[kept++] = ids[i];
  }
  ids.resize(kept);
}

HandleTable::Id HandleTable::allocate(Object* target) {
  auto& slots = slots_.value;
  auto& free = free_.value;
  if (slots.empty()) slots.emplace_back();  // slot 0 stands for none
  std::uint32_t index;
  if (!free.empty()) {
    index = free.back();
    free.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots.size());
    slots.emplace_back();
  }
  slots[index].target = target;
  return {index, slots[index].generation};
}

void HandleTable::release(Id id) {
  auto& slots = slots_.value;
  if (id.generation == 0 || id.index >= slots.size()) return;
  Slot& s = slots[id.index];
  if (s.generation != id.generation) return;
  s.target = nullptr;
  // Generation 0 means none, so the counter skips it when it wraps.
  if (++s.generation == 0) s.generation = 1;
  free_.value.push_back(id.index);
}

std::size_t HandleTable::liveCount() {
  const auto& slots = slots_.value;
  // The extra 1 is slot 0, which no object uses.
  return slots.empty() ? 0 : slots.size() - 1 - free_.value.size();
}

}  // namespace engine
