#pragma once
// A parking bay that completes an objective: a trigger volume with two
// half-bays (FrontBackParkingCheck) marking where the car's nose and tail
// must be. The car is parked when its four side markers ("RightCollider",
// "LeftCollider", "Front Collider", "BackCollider") are inside and its nose
// ("FrontCheck") and tail ("BackCheck") markers are in the right halves;
// while it stays so the progress fills for 5 s of game time, then the
// objective is reported (at a pick-up bay the passenger is sent first).
#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace engine {
class GameObject;
namespace ui {
class Text;
}
}  // namespace engine

class PassengerController;

class ParkingController : public engine::Component {
 public:
  // The nose and tail markers are in their halves. Shared by all bays, so
  // only one bay may be active at a time.
  static inline bool isfrontparking = false;
  static inline bool isbackparking = false;

  // ---- configuration ----
  engine::Ref<engine::GameObject> ProgressImage;  // with a filled image
  engine::Ref<engine::ui::Text> Progresstext;
  bool isPicking = false;  // a pick-up bay: completing it starts the passenger's walk

  // ---- state ----
  engine::Ref<PassengerController> PCObj;
  float timeRemaining = 0.f;  // progress, counting up from 0 to 10
  bool isGetsIn = false;      // correctly parked in this step
  std::int32_t myBlubb = 0;   // shown percentage, 0..100 in steps of 10
  bool isright = false, isleft = false, isfront = false, isback = false;

  void start() override;
  void update() override;
  void onTriggerStay(engine::Collider& other) override;
  void onTriggerExit(engine::Collider& other) override;
  void Wait();

 private:
  // Sets the side flag for `tag`; false when it names no side marker.
  bool setSide(const std::string& tag, bool inside);
  void stopProgress();
  void showProgress(bool show) const;
};
