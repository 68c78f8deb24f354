#pragma once
// One half of a parking bay, named "Front_Parking" or "Back_Parking": tells
// the bays whether the car's nose or tail marker is where it belongs, and
// shows the wrong-way hint once the car has been the wrong way round in both
// halves.
#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace engine {
class GameObject;
}

class FrontBackParkingCheck : public engine::Component {
 public:
  // The tail marker has been in the front half / the nose marker in the back
  // half; shared, and cleared only on a half-bay's first frame.
  static inline bool reverse1 = false;
  static inline bool reverse2 = false;

  engine::Ref<engine::GameObject> Text;  // the wrong-way hint

  void start() override;
  void onTriggerStay(engine::Collider& other) override;
  void onTriggerExit(engine::Collider& other) override;

 private:
  bool isFront() const;
  bool isBack() const;
  void showHint() const;
};
