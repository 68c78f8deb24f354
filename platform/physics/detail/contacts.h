#pragma once
// Which colliders touch, step by step, and the trigger and collision calls
// that follow. Pairs are kept in a vector sorted by a key made of the two
// colliders' registration serials: at the few hundred pairs a scene has, a
// sorted vector merges with the last step's in one linear pass and beats any
// node-based set, and the key makes the order of calls independent of memory
// addresses.
#include <cstdint>
#include <vector>

#include "platform/core/handle.h"
#include "platform/physics/detail/entries.h"

class btDispatcher;

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace engine::physics {

class Contacts {
 public:
  // Reads the touching pairs from Bullet's manifolds after a step and
  // delivers: every exit, then every enter (trigger or collision), then a
  // stay for every trigger pair touching, the entering ones included. So a
  // component hears a collider leave before another arrives.
  void update(btDispatcher& dispatcher, World& world);
  // The collider leaves the world: its trigger pairs exit now (when `deliver`),
  // heard also by `bodyObject`, the object of the body it moved with.
  void removeCollider(const ColliderEntry& c, GameObject* bodyObject, World& world, bool deliver);
  std::size_t size() const { return current_.size(); }

 private:
  struct Pair {
    std::uint64_t key = 0;  // lower serial in the high half
    Ref<Collider> a, b;     // a has the lower serial
    bool trigger = false;
    float relativeSpeed = 0.f;
  };
  enum class Call : std::uint8_t { Exit, Enter, Stay };
  struct Event {
    Call call;
    Pair pair;
  };

  bool isCurrent(std::uint64_t key) const;
  void deliver(const Event& e, World& world, Collider* leaving = nullptr, GameObject* leavingBody = nullptr);

  std::vector<Pair> current_;
  std::vector<Pair> next_;
  std::vector<Event> events_;
};

}  // namespace engine::physics
