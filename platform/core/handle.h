#pragma once
// Generation-checked handles. Every engine object (scene object, component)
// owns a slot in one process-wide table; a Ref<T> remembers the slot and its
// generation, so once the target is destroyed the Ref reads as none, even if
// the slot has been reused for a new object.
#include <cstdint>
#include <type_traits>
#include <vector>

namespace engine {

class Object;

class HandleTable {
 public:
  struct Id {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  // 0 means none
  };
  static Id allocate(Object* target);
  static void release(Id id);
  static Object* lookup(Id id) {
    const auto& slots = slots_.value;
    if (id.generation == 0 || id.index >= slots.size()) return nullptr;
    const Slot& s = slots[id.index];
    return s.generation == id.generation ? s.target : nullptr;
  }
  static std::size_t liveCount();

 private:
  struct Slot {
    Object* target = nullptr;
    std::uint32_t generation = 1;
  };
  // Never destroyed: objects released during static destruction still find
  // it. Constant-initialised, so every look-up inlines to a plain load.
  template <class T>
  union Forever {
    T value;
    constexpr Forever() : value() {}
    ~Forever() {}
  };
  static Forever<std::vector<Slot>> slots_;  // slot 0 is never handed out
  static Forever<std::vector<std::uint32_t>> free_;
};

inline constinit HandleTable::Forever<std::vector<HandleTable::Slot>> HandleTable::slots_{};
inline constinit HandleTable::Forever<std::vector<std::uint32_t>> HandleTable::free_{};

// Base of everything a handle can point at.
class Object {
 public:
  Object() : id_(HandleTable::allocate(this)) {}
  Object(const Object&) : id_(HandleTable::allocate(this)) {}
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() { HandleTable::release(id_); }
  HandleTable::Id handleId() const { return id_; }
  // Set by destroy(); the object stops receiving calls at once and is freed
  // at the end of the frame.
  bool isDestroyPending() const { return destroyPending_; }

 protected:
  bool destroyPending_ = false;
  friend class World;

 private:
  HandleTable::Id id_;
};

// While a template is cloned, copied handles note where they live, so that
// a clone's references into its own tree can be pointed at the copies.
class HandleCopyLog {
 public:
  std::vector<HandleTable::Id*> ids;
  static inline HandleCopyLog* active = nullptr;

  static std::size_t mark() { return active ? active->ids.size() : 0; }
  // Keeps, of what was noted since `mark`, only the handles inside the object
  // at [begin, begin + size): copies elsewhere were temporaries or heap copies.
  static void keepWithin(std::size_t mark, const void* begin, std::size_t size);
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(const Ref& o) : id_(o.id_) {
    if (HandleCopyLog::active) HandleCopyLog::active->ids.push_back(&id_);
  }
  Ref(Ref&&) noexcept = default;
  Ref& operator=(const Ref&) = default;
  Ref& operator=(Ref&&) noexcept = default;
  ~Ref() = default;
  Ref(T* target) : id_(target ? target->handleId() : HandleTable::Id{}) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : id_(other.handleId()) {}

  // The target, or nullptr once it has been destroyed (or was never set).
  T* get() const { return static_cast<T*>(HandleTable::lookup(id_)); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  // "exists": neither none nor destroyed.
  bool exists() const { return get() != nullptr; }
  explicit operator bool() const { return exists(); }
  // Exists and has not been asked to be destroyed this frame.
  bool alive() const {
    T* t = get();
    return t && !t->isDestroyPending();
  }
  void reset() { id_ = {}; }
  HandleTable::Id handleId() const { return id_; }

  friend bool operator==(const Ref& a, const Ref& b) {
    return a.id_.index == b.id_.index && a.id_.generation == b.id_.generation;
  }
  friend bool operator==(const Ref& a, std::nullptr_t) { return !a.exists(); }

 private:
  HandleTable::Id id_;
};

// Ref<Base> to Ref<Derived>, none when the target is not a Derived.
template <class To, class From>
Ref<To> refCast(const Ref<From>& from) {
  return Ref<To>(dynamic_cast<To*>(from.get()));
}

}  // namespace engine
