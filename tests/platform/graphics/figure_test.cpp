// The people's figures: the gait realises the body's speed with planted feet,
// the encounter poses read as what they are, and the mesh stays low-poly.
#include "platform/graphics/figure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

namespace {

using engine::FigureActivity;
using engine::FigureBones;
using engine::FigureGait;
using engine::Vec3;

constexpr float kDt = 1.f / 60.f;
constexpr float kHeight = 1.75f;

Vec3 bonePoint(const FigureBones& b, engine::FigureBone bone, const Vec3& restPoint) {
  return Vec3(b[bone] * glm::vec4(restPoint, 1.f));
}

struct Footprint {
  float time;
  float z;
};

// A body walking along +Z at `speed`: where each left-foot stance plants the
// foot, and how far the foot slides while it is planted.
struct Walk {
  std::vector<Footprint> prints;
  float worstSlide = 0.f;  // metres
  float widestStep = 0.f;  // metres between the feet
  FigureGait gait;
};

Walk walk(float speed, float seconds) {
  Walk w;
  float z = 0.f, t = 0.f;
  for (int i = 0; i < 120; ++i) {  // settle into the cycle
    w.gait.advance(speed * kDt, 0.f, kDt, kHeight);
    z += speed * kDt;
  }
  bool inStance = false;
  float stanceStart = 0.f, stanceMin = 0.f, stanceMax = 0.f;
  FigureBones bones;
  for (; t < seconds; t += kDt) {
    w.gait.advance(speed * kDt, 0.f, kDt, kHeight);
    z += speed * kDt;
    engine::figureBones(engine::locomotionPose(w.gait), glm::translate(glm::mat4(1.f), Vec3(0.f, 0.f, z)),
                        kHeight, bones);
    const Vec3 left = engine::footPoint(bones, 0), right = engine::footPoint(bones, 1);
    w.widestStep = std::max(w.widestStep, std::abs(left.z - right.z));
    // The middle of the stance, where heel and toe are both down.
    const float q = w.gait.phase / w.gait.cycle.dutyFactor;
    const bool mid = q > 0.2f && q < 0.8f;
    if (mid && !inStance) {
      inStance = true;
      stanceStart = t;
      stanceMin = stanceMax = left.z;
    } else if (mid) {
      stanceMin = std::min(stanceMin, left.z);
      stanceMax = std::max(stanceMax, left.z);
    } else if (inStance) {
      inStance = false;
      w.prints.push_back({stanceStart, (stanceMin + stanceMax) * 0.5f});
      w.worstSlide = std::max(w.worstSlide, stanceMax - stanceMin);
    }
  }
  return w;
}

TEST(FigureGaitTest, StrideTimesCadenceIsTheGroundSpeedAndFeetStayPlanted) {
  struct Case {
    float speed;
    bool running;
  };
  for (const Case c : {Case{1.4f, false}, Case{3.8f, true}}) {
    SCOPED_TRACE(c.speed);
    const Walk w = walk(c.speed, 6.f);
    EXPECT_EQ(w.gait.cycle.running, c.running);
    ASSERT_GE(w.prints.size(), 3u);
    // Measured from where the foot lands, not from the cycle's own numbers.
    for (std::size_t i = 1; i < w.prints.size(); ++i) {
      const float stride = w.prints[i].z - w.prints[i - 1].z;
      const float cadence = 1.f / (w.prints[i].time - w.prints[i - 1].time);
      EXPECT_NEAR(stride * cadence, c.speed, 0.1f * c.speed) << "footprint " << i;
    }
    EXPECT_NEAR(w.gait.cycle.stride * w.gait.cycle.cadence, c.speed, 0.1f * c.speed);
    EXPECT_LT(w.worstSlide, 0.04f) << "a planted foot does not slide";
    EXPECT_GT(w.widestStep, c.running ? 0.6f : 0.5f) << "legs visibly apart mid-stride";
  }
}

TEST(FigureGaitTest, StandingStillIdlesAndTurningOnTheSpotSteps) {
  FigureGait still;
  for (int i = 0; i < 120; ++i) still.advance(0.f, 0.f, kDt, kHeight);
  EXPECT_EQ(still.weight, 0.f);
  const engine::FigurePose idle = engine::locomotionPose(still);
  EXPECT_NEAR(idle.hip[0], 0.f, 0.02f);
  EXPECT_NEAR(idle.hip[1], 0.f, 0.02f);

  FigureGait turning;
  const float phase0 = turning.phase;
  for (int i = 0; i < 60; ++i) turning.advance(0.f, 1.6f * kDt, kDt, kHeight);  // about 90 degrees a second
  EXPECT_GT(turning.weight, 0.5f);
  EXPECT_NE(turning.phase, phase0) << "the feet step round";

  // A jump (a respawn, a body put back on the mesh) is not taken for a sprint.
  FigureGait jumped;
  jumped.advance(40.f, 0.f, kDt, kHeight);
  EXPECT_LT(jumped.speed, 1.f);
}

TEST(FigurePoseTest, EncountersReadAsWhatTheyAre) {
  FigureGait standing;
  FigureBones bones;
  const glm::mat4 root(1.f);
  auto pose = [&](FigureActivity a, float t) {
    engine::figureBones(engine::activityPose(a, t, standing), root, kHeight, bones);
  };
  const Vec3 rightHandRest(engine::FigureSkeleton::kShoulderX + 0.03f, 0.42f, 0.f);
  const Vec3 leftHandRest(-engine::FigureSkeleton::kShoulderX - 0.03f, 0.42f, 0.f);
  const Vec3 crownRest(0.f, 1.f, 0.f);

  pose(FigureActivity::Locomotion, 1.f);
  const Vec3 idleHand = bonePoint(bones, engine::kForearmR, rightHandRest);

  pose(FigureActivity::Greeting, 1.f);
  EXPECT_GT(bonePoint(bones, engine::kForearmR, rightHandRest).y, 0.9f * kHeight) << "a hand raised";

  pose(FigureActivity::Attack, 1.f);
  EXPECT_GT(bonePoint(bones, engine::kForearmR, rightHandRest).z, idleHand.z + 0.3f) << "a fist forward";

  pose(FigureActivity::Trade, 1.f);
  EXPECT_GT(bonePoint(bones, engine::kForearmL, leftHandRest).z, 0.2f) << "hands held out";
  EXPECT_GT(bonePoint(bones, engine::kForearmR, rightHandRest).z, 0.2f);

  pose(FigureActivity::Zombie, 1.f);
  for (const auto& [bone, rest] :
       {std::pair{engine::kForearmL, leftHandRest}, {engine::kForearmR, rightHandRest}}) {
    const Vec3 hand = bonePoint(bones, bone, rest);
    EXPECT_GT(hand.z, 0.4f) << "arms out in front";
    EXPECT_GT(hand.y, 1.1f);
  }

  pose(FigureActivity::Sitting, 1.f);
  EXPECT_LT(bonePoint(bones, engine::kPelvis, Vec3(0.f, 0.5f, 0.f)).y, 0.55f) << "on a seat";
  EXPECT_NEAR(engine::footPoint(bones, 0).y, 0.f, 0.03f) << "feet on the floor";

  pose(FigureActivity::Dying, 0.1f);
  EXPECT_GT(bonePoint(bones, engine::kHead, crownRest).y, 1.4f) << "still standing at first";
  pose(FigureActivity::Dying, 3.f);
  EXPECT_LT(bonePoint(bones, engine::kHead, crownRest).y, 0.4f) << "lying on the ground";
}

TEST(FigureMeshTest, IsLowPolyWithEveryVertexOnABone) {
  const auto& mesh = engine::figureMesh();
  ASSERT_EQ(mesh.size() % 3, 0u);
  const std::size_t triangles = mesh.size() / 3;
  EXPECT_GE(triangles, 150u);
  EXPECT_LE(triangles, 600u);
  bool bones[engine::kFigureBoneCount] = {};
  for (const auto& v : mesh) {
    ASSERT_LT(v.bone, engine::kFigureBoneCount);
    ASSERT_LE(v.slot, engine::kSlotShoes);
    bones[v.bone] = true;
    EXPECT_GE(v.position.y, 0.f);
    EXPECT_LE(v.position.y, 1.f);
  }
  for (bool used : bones) EXPECT_TRUE(used) << "every bone moves some of the body";
}

// The window draws farther people in ever fewer triangles; each level must
// still be a figure on the same bones, wound the way the fine one is, or the
// view culls its faces.
TEST(FigureMeshTest, FartherLevelsHaveFewerTrianglesWoundLikeTheFineOne) {
  const std::vector<engine::FigureVertex>* levels[] = {&engine::figureMesh(), &engine::mediumFigureMesh(),
                                                       &engine::coarseFigureMesh(), &engine::distantFigureMesh()};
  std::size_t previous = SIZE_MAX;
  for (int level = 0; level < 4; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const auto& mesh = *levels[level];
    ASSERT_EQ(mesh.size() % 3, 0u);
    EXPECT_LT(mesh.size(), previous);
    previous = mesh.size();
    bool torso = false, legs[2] = {}, head = false;
    for (std::size_t i = 0; i < mesh.size(); i += 3) {
      const Vec3 a = mesh[i].position, b = mesh[i + 1].position, c = mesh[i + 2].position;
      ASSERT_LT(mesh[i].bone, engine::kFigureBoneCount);
      EXPECT_GT(glm::dot(glm::cross(b - a, c - a), mesh[i].normal), 0.f) << "triangle " << i / 3;
      torso |= mesh[i].bone == engine::kTorso;
      head |= mesh[i].bone == engine::kHead;
      legs[0] |= mesh[i].bone == engine::kThighL;
      legs[1] |= mesh[i].bone == engine::kThighR;
    }
    EXPECT_TRUE(torso && head && legs[0] && legs[1]) << "a body, a head and two legs that swing";
  }
}

// Far walkers are drawn as the picture of the pose nearest their own: across
// walking and running cycles the picture's feet must be apart the same way
// and about as far as the walker's, and a standing body shows standing.
TEST(FigurePicturesTest, TheNearestPictureStepsWithTheGait) {
  using P = engine::FigurePictures;
  const glm::mat4 root(1.f);
  FigureBones bones;
  const auto feetApart = [&](const engine::FigurePose& pose, float height) {
    engine::figureBones(pose, root, height, bones);
    return (engine::footPoint(bones, 0).z - engine::footPoint(bones, 1).z) / height;
  };
  for (const float speed : {1.1f, 1.5f, 3.2f, 4.5f}) {
    FigureGait g;
    for (int i = 0; i < 120; ++i) g.advance(speed * kDt, 0.f, kDt, kHeight);
    float widest = 0.f;
    std::vector<std::pair<float, int>> frames;  // the walker's feet apart, its picture
    for (int i = 0; i < 90; ++i) {
      g.advance(speed * kDt, 0.f, kDt, kHeight);
      const int picture = P::nearest(g);
      ASSERT_GE(picture, 1) << "moving, so a picture of the cycle";
      ASSERT_LT(picture, P::kPoses);
      EXPECT_EQ(picture > P::kWalkFrames, g.cycle.running) << "speed " << speed;
      frames.emplace_back(feetApart(engine::locomotionPose(g), kHeight), picture);
      widest = std::max(widest, std::abs(frames.back().first));
    }
    for (const auto& [apart, picture] : frames) {
      const float shown = feetApart(P::pose(picture), 1.f);
      if (std::abs(apart) > 0.4f * widest) {
        EXPECT_GT(apart * shown, 0.f) << "speed " << speed << ": the same foot ahead";
      }
      EXPECT_NEAR(shown, apart, 0.6f * widest) << "speed " << speed;
    }
  }
  FigureGait still;
  for (int i = 0; i < 60; ++i) still.advance(0.f, 0.f, kDt, kHeight);
  EXPECT_EQ(P::nearest(still), 0);
  EXPECT_NEAR(feetApart(P::pose(0), 1.f), 0.f, 1e-4f);
}

// Every picture's figure fits its frame from every side and height it is
// made from, or far walkers lose a foot or a hand.
TEST(FigurePicturesTest, EveryPoseFitsItsFrame) {
  using P = engine::FigurePictures;
  FigureBones bones;
  for (int pose = 0; pose < P::kPoses; ++pose) {
    for (int side = 0; side < P::kSides; ++side) {
      const float yaw = 6.2831853f * static_cast<float>(side) / static_cast<float>(P::kSides);
      engine::figureBones(P::pose(pose), glm::rotate(glm::mat4(1.f), yaw, Vec3(0.f, 1.f, 0.f)), 1.f, bones);
      for (int e = 0; e < P::kElevations; ++e) {
        const float down = P::kElevationStep * static_cast<float>(e);
        const Vec3 up(0.f, std::cos(down), std::sin(down));
        float across = 0.f, high = 0.f;
        for (const auto& v : engine::figureMesh()) {
          const Vec3 q = Vec3(bones[v.bone] * glm::vec4(v.position, 1.f)) - Vec3(0.f, P::kCentreY, 0.f);
          across = std::max(across, std::abs(q.x));
          high = std::max(high, std::abs(glm::dot(q, up)));
        }
        EXPECT_LT(across, P::kHalfWidth) << "pose " << pose << ", side " << side;
        EXPECT_LT(high, P::kHalfHeight) << "pose " << pose << ", side " << side << ", elevation " << e;
      }
    }
  }
}

}  // namespace
