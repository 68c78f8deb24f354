/*
 * Turns Bullet's contact manifolds into a sorted list of touching collider pairs, compares it with
 * the previous step's list and sends the enter, stay and exit calls that follow. The new list is
 * swapped in before anything is delivered, because deliver looks pairs up in it to skip those a
 * component's call has just taken away. removeCollider edits the same list, also in the middle of
 * a delivery.
 */
#include "platform/physics/detail/contacts.h"

#include <algorithm>

#include "platform/core/world.h"
#include "platform/physics/physics.h"

namespace engine::physics {
namespace {

// Solid pairs closer than this count as touching (m): a resting contact
// hovers around zero, a little either side.
constexpr float kContactSlop = 0.01f;

// Both orders give one key: (7, 3) and (3, 7) each become 3 in the high half and 7 in the low
// half.
std::uint64_t keyOf(std::uint32_t a, std::uint32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<std::uint64_t>(a) << 32) | b;
}

// Finds the collider behind one side of a manifold. A body's object needs the contact point's
// child index, so members must stay in the compound's child order. When the index is out of range,
// a body with one member still has a clear answer; otherwise the result is null and the point is
// skipped.
const ColliderEntry* resolve(const btCollisionObject* o, int index) {
  const ObjectInfo* info = infoOf(o);
  if (!info) return nullptr;  // an object of another package
  if (info->type == ObjectInfo::Type::Collider) return static_cast<const ColliderEntry*>(info);
  const auto* body = static_cast<const BodyEntry*>(info);
  if (index >= 0 && static_cast<std::size_t>(index) < body->members.size()) return body->members[index];
  return body->members.size() == 1 ? body->members[0] : nullptr;
}

// Linear velocity only: a body's spin adds nothing, and a collider without a body counts as
// standing still.
Vec3 velocityOf(const ColliderEntry& c) {
  return c.body && c.body->rb ? toVec3(c.body->rb->getLinearVelocity()) : Vec3(0.f);
}

GameObject* bodyObjectOf(Collider& c) {
  Rigidbody* rb = c.attachedRigidbody();
  return rb ? &rb->gameObject() : nullptr;
}

}  // namespace

void Contacts::update(btDispatcher& dispatcher, World& world) {
  next_.clear();
  const int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    for (int j = 0; j < m->getNumContacts(); ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      const ColliderEntry* c0 = resolve(m->getBody0(), pt.m_index0);
      const ColliderEntry* c1 = resolve(m->getBody1(), pt.m_index1);
      if (!c0 || !c1 || c0 == c1 || (c0->body && c0->body == c1->body)) continue;
      // The broadphase filtered whole bodies; a body's parts may sit on other layers.
      if ((Physics::collisionMask(c0->layer) & Layers::bit(c1->layer)) == 0) continue;
      const bool trigger = c0->appliedTrigger || c1->appliedTrigger;
      // A gap of 0.005 m still counts as touching for a solid pair, but not for a trigger, which
      // needs contact or overlap.
      if (pt.getDistance() > (trigger ? 0.f : kContactSlop)) continue;
      Pair p;
      p.key = keyOf(c0->serial, c1->serial);
      const bool firstLow = c0->serial < c1->serial;
      p.a = (firstLow ? c0 : c1)->collider;
      p.b = (firstLow ? c1 : c0)->collider;
      p.trigger = trigger;
      p.relativeSpeed = glm::length(velocityOf(*c0) - velocityOf(*c1));
      next_.push_back(p);
    }
  }
  std::sort(next_.begin(), next_.end(), [](const Pair& x, const Pair& y) { return x.key < y.key; });
  // One pair can have several contact points. Their entries are equal in everything, speed
  // included, since that comes from the bodies and not the point, so it doesn't matter which one
  // stays.
  next_.erase(
      std::unique(next_.begin(), next_.end(), [](const Pair& x, const Pair& y) { return x.key == y.key; }),
      next_.end());

  // Merge with the last step's pairs, both sorted by key.
  // The scratch list is taken out of the member while calls run, and given
  // back afterwards to keep its capacity.
  std::vector<Event> events;
  events.swap(events_);
  events.clear();
  std::size_t i = 0, j = 0;
  auto emit = [&](Call call, const Pair& p) { events.push_back({call, p}); };
  // With keys 2, 5 before and 5, 9 now, 2 exits, 5 passes silently and 9 enters. A solid pair that
  // ends makes no call.
  while (i < current_.size() || j < next_.size()) {
    if (j == next_.size() || (i < current_.size() && current_[i].key < next_[j].key)) {
      if (current_[i].trigger) emit(Call::Exit, current_[i]);
      ++i;
    } else if (i == current_.size() || next_[j].key < current_[i].key) {
      emit(Call::Enter, next_[j]);
      ++j;
    } else {
      ++i;
      ++j;
    }
  }
  for (const Pair& p : next_)
    if (p.trigger) emit(Call::Stay, p);
  current_.swap(next_);
  // Exits first, then enters, then stays; each group in key order.
  std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) {
    // Relies on the order in which Call declares its values.
    return static_cast<int>(x.call) < static_cast<int>(y.call);
  });
  for (const Event& e : events) deliver(e, world);
  events.clear();
  events_.swap(events);
}

// The exits are copied out and the pairs erased before any call runs, so a handler that removes
// the collider again finds nothing left to report. Without `deliver` the pairs still go, just
// silently.
void Contacts::removeCollider(const ColliderEntry& c, GameObject* bodyObject, World& world, bool deliver) {
  std::vector<Event> exits;
  auto touches = [&](const Pair& p) {
    return static_cast<std::uint32_t>(p.key >> 32) == c.serial ||
           static_cast<std::uint32_t>(p.key) == c.serial;
  };
  for (const Pair& p : current_)
    if (touches(p) && p.trigger) exits.push_back({Call::Exit, p});
  current_.erase(std::remove_if(current_.begin(), current_.end(), touches), current_.end());
  if (!deliver) return;
  for (const Event& e : exits) this->deliver(e, world, c.collider, bodyObject);
}

bool Contacts::isCurrent(std::uint64_t key) const {
  // The search needs current_ sorted by key; update sorts it and remove_if keeps the order of what
  // remains.
  auto it = std::lower_bound(current_.begin(), current_.end(), key,
                             [](const Pair& p, std::uint64_t k) { return p.key < k; });
  return it != current_.end() && it->key == key;
}

void Contacts::deliver(const Event& e, World& world, Collider* leaving, GameObject* leavingBody) {
  Collider* a = e.pair.a.get();
  Collider* b = e.pair.b.get();
  if (!a || !b) return;
  // A call made earlier in this pass may have removed one of the two.
  if (e.call != Call::Exit && !isCurrent(e.pair.key)) return;
  // For the collider that is leaving, the body object comes from the caller instead of being
  // looked up through its entry.
  auto bodyObject = [&](Collider& c) { return &c == leaving ? leavingBody : bodyObjectOf(c); };
  auto send = [&](Collider& self, Collider& other) {
    GameObject* own = &self.gameObject();
    GameObject* body = bodyObject(self);
    // A collider on the body's own object gets one call, not two.
    for (GameObject* to : {own, body == own ? nullptr : body}) {
      if (!to) continue;
      if (e.pair.trigger) {
        switch (e.call) {
          case Call::Enter: world.sendTriggerEnter(*to, other); break;
          case Call::Stay: world.sendTriggerStay(*to, other); break;
          case Call::Exit: world.sendTriggerExit(*to, other); break;
        }
      } else if (e.call == Call::Enter) {
        GameObject* otherBody = bodyObject(other);
        Collision collision;
        collision.gameObject = otherBody ? otherBody : &other.gameObject();
        collision.collider = &other;
        collision.relativeSpeed = e.pair.relativeSpeed;
        world.sendCollisionEnter(*to, collision);
      }
    }
  };
  send(*a, *b);
  // The first side's calls may have destroyed or disabled the second.
  if (e.call != Call::Exit && !isCurrent(e.pair.key)) return;
  if (!e.pair.b.get() || !e.pair.a.get()) return;
  send(*b, *a);
}

}  // namespace engine::physics
