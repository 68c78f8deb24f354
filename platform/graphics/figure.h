#pragma once
// People: a low-poly figure (head, torso, arms, legs) on a rigid-part
// skeleton of eleven bones, posed every frame from what the character does
// and how fast its body really moves over the ground.
//
// The gait follows the measured ground speed: a cycle's stride times its
// cadence is the speed, and the stance foot sweeps back exactly as far as the
// body moves forward, so feet do not slide. Walking turns into running above
// kRunSpeed; turning on the spot makes small steps; standing still idles.
//
// Use: add a FigureRenderer to a character whose origin is at its feet and
// whose +Z is its forward direction, choose its colours and height, and set
// `activity` whenever the character starts doing something else (a greeting,
// a trade, sitting in a car). The window draws every enabled figure in one
// instanced pass; headless runs pose them the same way.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/world.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/math/color.h"
#include "platform/math/math.h"

namespace engine {

enum class FigureActivity : std::uint8_t {
  Locomotion,  // idle, walk or run, by the ground speed
  Greeting,
  Courtship,
  Trade,
  Attack,
  Feeding,  // eating at a producer
  Dying,    // falls and then lies still
  Zombie,   // the dead walking: arms forward, a dragging gait
  Sitting,  // a passenger on a seat
  Count
};
const char* figureActivityName(FigureActivity a);

// Bones of the skeleton, parents before children.
enum FigureBone : std::uint8_t {
  kPelvis,
  kTorso,
  kHead,
  kUpperArmL,
  kForearmL,
  kUpperArmR,
  kForearmR,
  kThighL,
  kShinL,
  kThighR,
  kShinR,
  kFigureBoneCount
};

// Joint angles in radians. Swings are positive forward (towards +Z); knees
// bend backwards and elbows forward for positive values. Index 0 is the left side.
struct FigurePose {
  float drop = 0.f;  // pelvis lowered, in body heights (the stance leg's bob, sitting)
  float lean = 0.f;  // torso forward
  float headPitch = 0.f, headYaw = 0.f;
  std::array<float, 2> shoulder{}, shoulderOut{}, elbow{}, hip{}, knee{};
  float fall = 0.f;  // the whole body tipped about its feet, positive forward (dying)

  static FigurePose blend(const FigurePose& a, const FigurePose& b, float t);
};

// Proportions of a figure one unit tall; a figure of height h is this, scaled by h.
struct FigureSkeleton {
  static constexpr float kHipY = 0.50f;        // hip joints
  static constexpr float kKneeY = 0.26f;       // knee joints
  static constexpr float kHipX = 0.055f;       // half the distance between the hips
  static constexpr float kWaistY = 0.55f;      // torso pivot
  static constexpr float kShoulderY = 0.815f;  // shoulder joints
  static constexpr float kShoulderX = 0.125f;
  static constexpr float kElbowY = 0.64f;
  static constexpr float kNeckY = 0.855f;
  static constexpr float kLegLength = kHipY;  // hip to sole
  static Vec3 pivot(FigureBone b);
  static int parent(FigureBone b);  // -1 for the pelvis
};

// The walking and running cycle for a ground speed: cadence in full cycles
// (two steps) per second and stride (distance per cycle) in metres.
struct GaitCycle {
  float cadence = 0.f;
  float stride = 0.f;
  float dutyFactor = 0.6f;  // the part of a cycle each foot is on the ground
  bool running = false;
};
inline constexpr float kRunSpeed = 2.6f;    // m/s: above it the cycle is a run
inline constexpr float kIdleSpeed = 0.12f;  // m/s: below it the body stands
GaitCycle gaitCycle(float speed, float height);

// Locomotion state of one figure: the phase of its cycle and the speeds it measured.
struct FigureGait {
  float phase = 0.f;     // 0..1; the left foot touches down at 0, the right at 0.5
  float speed = 0.f;     // smoothed ground speed, m/s
  float turnRate = 0.f;  // smoothed yaw rate, radians per second
  float weight = 0.f;    // 0 standing .. 1 fully in the cycle
  float height = 1.75f;  // of the body, metres
  GaitCycle cycle;

  // One frame: the body moved `distance` metres over the ground and turned `turn` radians in `dt`.
  void advance(float distance, float turn, float dt, float height);
};

// The legs (and counter-swinging arms) of a gait state.
FigurePose locomotionPose(const FigureGait& gait, bool zombie = false);
// The pose of an activity `time` seconds after it started, over the locomotion pose.
FigurePose activityPose(FigureActivity activity, float time, const FigureGait& gait);

// Bone transforms (object to world) of a pose, for a figure at `root` (feet
// at its origin, unit height scaled by `height`).
using FigureBones = std::array<glm::mat4, kFigureBoneCount>;
void figureBones(const FigurePose& pose, const glm::mat4& root, float height, FigureBones& out);
// Lowest point of a foot (0 left, 1 right) in world space.
Vec3 footPoint(const FigureBones& bones, int side);

// The figure's triangles in the rest pose, one unit tall, each vertex bound to a bone
// and to one of the four colour slots.
enum FigureColourSlot : std::uint8_t { kSlotTop, kSlotLegs, kSlotSkin, kSlotShoes };
struct FigureVertex {
  Vec3 position;
  Vec3 normal;
  std::uint8_t bone = 0;
  std::uint8_t slot = 0;
};
const std::vector<FigureVertex>& figureMesh();  // three vertices per triangle, flat shaded
// The same outline in about half the triangles, for people a little way off.
const std::vector<FigureVertex>& mediumFigureMesh();
// The same figure in about a third of the triangles, for people far from the camera.
const std::vector<FigureVertex>& coarseFigureMesh();
// Fewer still, for people a few pixels tall: six boxes, the joints of the limbs left straight.
const std::vector<FigureVertex>& distantFigureMesh();

// A triangle list with each corner shared by every face of one part (bone and
// colour slot) that meets there: the window lights a face by its own plane,
// so a corner's normal is only that of the first face that used it. A third
// of the corners of one set per face, so a third of the vertex work.
struct IndexedFigureMesh {
  std::vector<FigureVertex> vertices;
  std::vector<std::uint32_t> indices;
};
IndexedFigureMesh indexFigureMesh(const std::vector<FigureVertex>& triangles);

// Far away, people are drawn as pictures: a few poses of the gait, each seen
// from a few sides and heights, made once when the window starts. A picture
// is one unit-tall figure shown orthographically in a frame kHalfWidth either
// side of it and kHalfHeight above and below its middle (at kCentreY), seen
// from kSides headings and looking down from 0, 20 or 40 degrees.
struct FigurePictures {
  static constexpr int kWalkFrames = 12;
  static constexpr int kRunFrames = 8;
  static constexpr int kPoses = 1 + kWalkFrames + kRunFrames;  // standing, walking, running
  static constexpr int kSides = 16;                            // headings round the figure
  static constexpr int kElevations = 3;
  static constexpr float kElevationStep = 0.34906585f;  // 20 degrees
  static constexpr float kHalfWidth = 0.39f;   // a run's stride reaches 0.37 either side
  static constexpr float kHalfHeight = 0.62f;  // looking down 40 degrees, 0.6
  static constexpr float kCentreY = 0.5f;
  static constexpr float kWalkSpeed = 1.35f, kRunSpeedShown = 3.4f;  // m/s the cycles are shown at

  // The pose of picture `index` (0 .. kPoses-1).
  static FigurePose pose(int index);
  // The picture nearest to where a gait is in its cycle.
  static int nearest(const FigureGait& gait);
};

class FigureRenderer : public Component {
 public:
  FigureRenderer() = default;
  FigureRenderer(const FigureRenderer& o)
      : Component(o),
        top(o.top),
        legs(o.legs),
        skin(o.skin),
        shoes(o.shoes),
        height(o.height),
        activity(o.activity) {}

  Color top{0.2f, 0.4f, 0.7f, 1.f};    // shirt or dress
  Color legs{0.2f, 0.22f, 0.3f, 1.f};  // trousers
  Color skin{0.95f, 0.76f, 0.63f, 1.f};
  Color shoes{0.12f, 0.1f, 0.1f, 1.f};  // shoes and hair
  float height = 1.75f;                 // metres, feet to crown
  FigureActivity activity = FigureActivity::Locomotion;

  // Worked out when asked: the window asks only for the figures it draws, on
  // its worker threads, so a crowd out of sight costs only its gait.
  FigurePose pose() const;
  const FigureGait& gait() const { return gait_; }
  float activityTime() const { return activityTime_; }
  // Only walking, running or standing, no other activity blending in: the
  // pose is the gait's alone, so a picture of the gait can stand for it.
  bool posedByGaitAlone() const { return shown_ == FigureActivity::Locomotion && blend_ >= 1.f; }
  // The volume the figure stands in, for picking and culling.
  BoundingBox worldBounds() const;
  // Where the feet are and which way the body faces, as of the last step
  // (the transform's own until the first).
  Vec3 feet() const;
  float heading() const;  // radians about +Y, 0 facing +Z
  glm::mat4 rootMatrix() const;

  void onEnable() override;
  void onDisable() override;
  // Measures how far the body moved over `dt` seconds and moves its gait on.
  // The registry steps every figure with the frame's time at the end of each
  // frame, when everything has moved.
  void step(float dt);

 private:
  friend class FigureRegistry;
  std::int32_t registryIndex_ = -1;
  FigureGait gait_;
  FigurePose blendFrom_;
  float blend_ = 1.f;  // 0 at a change of activity, 1 once the new pose has taken over
  FigureActivity shown_ = FigureActivity::Locomotion;
  float activityTime_ = 0.f;
  bool havePrevious_ = false;
  Vec3 previousPosition_{0.f};
  Quat previousRotation_{1.f, 0.f, 0.f, 0.f};
  float previousYaw_ = 0.f;
};

// Every enabled figure of a world, for the window's people pass. At the end
// of each frame it steps them all, spread over the job threads: a figure
// reads its own transform and writes only itself.
class FigureRegistry : public WorldSystem {
 public:
  explicit FigureRegistry(World&) {}
  std::span<FigureRenderer* const> figures() const { return figures_; }
  void frameEnd() override;

 private:
  friend class FigureRenderer;
  void add(FigureRenderer& f);
  void remove(FigureRenderer& f);
  std::vector<FigureRenderer*> figures_;
};

}  // namespace engine
