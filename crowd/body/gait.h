#pragma once
// Where a character's walking style would follow its emotional state. The
// walker adds it; the mood does not shape the walk yet, so adjust keeps the
// walk as the locomotion controller plays it.
#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace Crowd {

class WalkerAI;

class Gait : public engine::Component {
 public:
  Gait() = default;
  Gait(const Gait& o) : engine::Component(o) {}

  // The citizen's exuberance and relaxation; the walk stays as it is.
  void adjust(float exuberance, float relaxation);
  void die() { _parent.reset(); }

  engine::Ref<WalkerAI> parent() const { return _parent; }
  void setParent(engine::Ref<WalkerAI> p) { _parent = p; }

 private:
  engine::Ref<WalkerAI> _parent;
};

}  // namespace Crowd
