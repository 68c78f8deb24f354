#include "platform/core/handle.h"

namespace engine {

void HandleCopyLog::keepWithin(std::size_t mark, const void* begin, std::size_t size) {
  if (!active) return;
  auto& ids = active->ids;
  const auto* lo = static_cast<const unsigned char*>(begin);
  const auto* hi = lo + size;
  std::size_t kept = mark;
  for (std::size_t i = mark; i < ids.size(); ++i) {
    const auto* at = reinterpret_cast<const unsigned char*>(ids[i]);
    if (at >= lo && at < hi) ids[kept++] = ids[i];
  }
  ids.resize(kept);
}

std::vector<HandleTable::Slot>& HandleTable::table() {
  static std::vector<Slot> slots(1);  // slot 0 is never handed out
  return slots;
}

std::vector<std::uint32_t>& HandleTable::freeList() {
  static std::vector<std::uint32_t> list;
  return list;
}

HandleTable::Id HandleTable::allocate(Object* target) {
  auto& slots = table();
  auto& free = freeList();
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
  auto& slots = table();
  if (id.generation == 0 || id.index >= slots.size()) return;
  Slot& s = slots[id.index];
  if (s.generation != id.generation) return;
  s.target = nullptr;
  if (++s.generation == 0) s.generation = 1;
  freeList().push_back(id.index);
}

std::size_t HandleTable::liveCount() { return table().size() - 1 - freeList().size(); }

}  // namespace engine
