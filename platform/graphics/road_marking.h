#pragma once
// Road paint and markers for the game's places: a parking bay's markings and
// the glowing marker over the current finish point. Both are built as child
// objects of the caller's object, flat on its ground (local y = 0).
//
// A bay lies along its object's +Z: the front half is +Z, the back half -Z.
// The markings show the outline, open on the entry side, a dashed line between
// the halves, hatching in the front half (where the nose goes) and arrows in
// the entry half pointing in.
#include <memory>

#include "platform/core/component.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/math/color.h"

namespace engine {

class GameObject;

enum class BayEntry { Back, Front };  // the open end cars drive in through

struct BayMarkingOptions {
  float length = 6.f;  // metres along Z
  float width = 2.8f;  // metres along X
  float lineWidth = 0.15f;
  BayEntry entry = BayEntry::Back;
  Color lines{0.95f, 0.95f, 0.92f, 1.f};
  Color frontHatch{0.98f, 0.78f, 0.12f, 1.f};
  Color arrows{0.95f, 0.95f, 0.92f, 1.f};
};

struct BayMarkingMeshes {
  std::shared_ptr<const TriangleMesh> lines, frontHatch, arrows;
};
BayMarkingMeshes buildBayMarkingMeshes(const BayMarkingOptions& options);

// Children "Bay lines", "Bay front half", "Bay arrows" of `bay`, painted 1 cm above its ground.
void addBayMarking(GameObject& bay, const BayMarkingOptions& options = {});

// A ring on the ground, a beam of light and an arrow bobbing above the point;
// the glow pulses. Builds its parts on its first frame (or at build()).
class FinishMarker : public Component {
 public:
  Color color{0.2f, 1.f, 0.45f, 1.f};
  float radius = 2.5f;      // metres, of the ring
  float arrowHeight = 3.f;  // metres above the ground

  void build();
  void start() override;
  void update() override;

 private:
  bool built_ = false;
  float time_ = 0.f;
};

}  // namespace engine
