#include "platform/graphics/figure.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <unordered_map>

#include "platform/core/game_object.h"
#include "platform/jobs/jobs.h"
#include "platform/loop/time.h"

namespace engine {
namespace {

// The bones of one side of the body: 0 left, 1 right.
struct SideBones {
  FigureBone upper, fore, thigh, shin;
};
SideBones sideBones(int side) {
  return side == 0 ? SideBones{kUpperArmL, kForearmL, kThighL, kShinL}
                   : SideBones{kUpperArmR, kForearmR, kThighR, kShinR};
}

constexpr float kPi = 3.14159265f;
constexpr float kThigh = FigureSkeleton::kHipY - FigureSkeleton::kKneeY;
constexpr float kShin = FigureSkeleton::kKneeY;
constexpr float kLeg = FigureSkeleton::kLegLength;

float smooth01(float t) {
  t = std::clamp(t, 0.f, 1.f);
  return t * t * (3.f - 2.f * t);
}

float mixf(float a, float b, float t) { return a + (b - a) * t; }

// Turns about the body's axes. Limbs hang down, so a forward swing of a limb
// is the opposite turn about X of a forward tilt of the torso.
glm::mat4 tiltX(float a) { return glm::rotate(glm::mat4(1.f), a, Vec3(1.f, 0.f, 0.f)); }
glm::mat4 swingX(float a) { return tiltX(-a); }
glm::mat4 turnZ(float a) { return glm::rotate(glm::mat4(1.f), a, Vec3(0.f, 0.f, 1.f)); }
glm::mat4 turnY(float a) { return glm::rotate(glm::mat4(1.f), a, Vec3(0.f, 1.f, 0.f)); }

// A turn about a pivot: the rotation, moved so the pivot stays put.
glm::mat4 joint(const Vec3& pivot, glm::mat4 r) {
  r[3] = Vec4(pivot - Vec3(r * Vec4(pivot, 0.f)), 1.f);
  return r;
}

// Two-bone leg reaching a sole point `forward` ahead of the hip and `down` below
// it (unit heights): the hip swing and the knee bend.
void legReaching(float forward, float down, float& hip, float& knee) {
  float d = std::sqrt(forward * forward + down * down);
  d = std::clamp(d, std::abs(kThigh - kShin) + 1e-4f, kThigh + kShin);
  const float cosKnee = (d * d - kThigh * kThigh - kShin * kShin) / (2.f * kThigh * kShin);
  knee = std::acos(std::clamp(cosKnee, -1.f, 1.f));
  const float cosInner = (kThigh * kThigh + d * d - kShin * kShin) / (2.f * kThigh * d);
  // The knee bends backwards, so the thigh points ahead of the hip-to-sole line.
  hip = std::atan2(forward, down) + std::acos(std::clamp(cosInner, -1.f, 1.f));
}

}  // namespace

const char* figureActivityName(FigureActivity a) {
  switch (a) {
    case FigureActivity::Locomotion: return "locomotion";
    case FigureActivity::Greeting: return "greeting";
    case FigureActivity::Courtship: return "courtship";
    case FigureActivity::Trade: return "trade";
    case FigureActivity::Attack: return "attack";
    case FigureActivity::Feeding: return "feeding";
    case FigureActivity::Dying: return "dying";
    case FigureActivity::Zombie: return "zombie";
    case FigureActivity::Sitting: return "sitting";
    case FigureActivity::Count: break;
  }
  return "?";
}

FigurePose FigurePose::blend(const FigurePose& a, const FigurePose& b, float t) {
  FigurePose p;
  p.drop = mixf(a.drop, b.drop, t);
  p.lean = mixf(a.lean, b.lean, t);
  p.headPitch = mixf(a.headPitch, b.headPitch, t);
  p.headYaw = mixf(a.headYaw, b.headYaw, t);
  p.fall = mixf(a.fall, b.fall, t);
  for (int s = 0; s < 2; ++s) {
    p.shoulder[s] = mixf(a.shoulder[s], b.shoulder[s], t);
    p.shoulderOut[s] = mixf(a.shoulderOut[s], b.shoulderOut[s], t);
    p.elbow[s] = mixf(a.elbow[s], b.elbow[s], t);
    p.hip[s] = mixf(a.hip[s], b.hip[s], t);
    p.knee[s] = mixf(a.knee[s], b.knee[s], t);
  }
  return p;
}

Vec3 FigureSkeleton::pivot(FigureBone b) {
  switch (b) {
    case kPelvis: return Vec3(0.f, kHipY, 0.f);
    case kTorso: return Vec3(0.f, kWaistY, 0.f);
    case kHead: return Vec3(0.f, kNeckY, 0.f);
    case kUpperArmL: return Vec3(-kShoulderX, kShoulderY, 0.f);
    case kUpperArmR: return Vec3(kShoulderX, kShoulderY, 0.f);
    case kForearmL: return Vec3(-kShoulderX - 0.03f, kElbowY, 0.f);
    case kForearmR: return Vec3(kShoulderX + 0.03f, kElbowY, 0.f);
    case kThighL: return Vec3(-kHipX, kHipY, 0.f);
    case kThighR: return Vec3(kHipX, kHipY, 0.f);
    case kShinL: return Vec3(-kHipX, kKneeY, 0.f);
    case kShinR: return Vec3(kHipX, kKneeY, 0.f);
    case kFigureBoneCount: break;
  }
  return Vec3(0.f);
}

int FigureSkeleton::parent(FigureBone b) {
  switch (b) {
    case kPelvis: return -1;
    case kTorso:
    case kThighL:
    case kThighR: return kPelvis;
    case kHead:
    case kUpperArmL:
    case kUpperArmR: return kTorso;
    case kForearmL: return kUpperArmL;
    case kForearmR: return kUpperArmR;
    case kShinL: return kThighL;
    case kShinR: return kThighR;
    case kFigureBoneCount: break;
  }
  return -1;
}

GaitCycle gaitCycle(float speed, float height) {
  GaitCycle c;
  const float v = std::max(speed, 0.f);
  const float h = std::max(height, 0.1f);
  c.running = v >= kRunSpeed;
  c.dutyFactor = c.running ? 0.35f : 0.6f;
  // Step length grows with speed and body size (a walker at 1.4 m/s of 1.75 m
  // makes steps of about 0.73 m, 1.8 steps a second).
  const float step = h * 0.415f * std::pow(std::max(v, 0.05f) / 1.4f, 0.6f);
  c.stride = 2.f * step;
  c.cadence = v / c.stride;
  return c;
}

void FigureGait::advance(float distance, float turn, float dt, float height) {
  if (dt <= 0.f) return;
  this->height = height;
  float v = distance / dt;
  if (v > 15.f) v = speed;  // a jump (spawned, put back on the mesh), not a walk
  const float k = std::min(1.f, dt / 0.12f);
  speed += (v - speed) * k;
  turnRate += (turn / dt - turnRate) * k;
  // Turning on the spot makes small steps.
  const float stepping = std::max(speed, std::min(std::abs(turnRate), 3.f) * 0.2f);
  const bool moving = stepping > kIdleSpeed;
  weight = std::clamp(weight + (moving ? dt : -dt) / 0.25f, 0.f, 1.f);
  if (moving) cycle = gaitCycle(stepping, height);
  phase = std::fmod(phase + cycle.cadence * dt * (weight > 0.f ? 1.f : 0.f), 1.f);
}

FigurePose locomotionPose(const FigureGait& g, bool zombie) {
  FigurePose p;
  const GaitCycle& c = g.cycle;
  const float w = g.weight;
  // The stance foot sweeps back as far as the body moves: duty × stride over its stance.
  const float reach = w * c.dutyFactor * 0.5f * c.stride;  // metres, either side of the hip
  float forward[2] = {0.f, 0.f};
  bool stance[2] = {false, false};
  float swing[2] = {0.f, 0.f};
  for (int s = 0; s < 2; ++s) {
    const float q = std::fmod(g.phase + (s == 0 ? 0.f : 0.5f), 1.f);
    if (q < c.dutyFactor) {
      stance[s] = true;
      forward[s] = reach * (1.f - 2.f * q / c.dutyFactor);
    } else {
      swing[s] = (q - c.dutyFactor) / (1.f - c.dutyFactor);
      forward[s] = reach * (-1.f + 2.f * (0.5f - 0.5f * std::cos(kPi * swing[s])));
    }
  }
  // Metres to body heights: the pose is one unit tall.
  for (float& f : forward) f /= std::max(g.height, 0.1f);
  // The pelvis is as high as the furthest-reaching stance leg allows.
  float lowest = kLeg;
  for (int s = 0; s < 2; ++s)
    if (stance[s]) lowest = std::min(lowest, std::sqrt(std::max(kLeg * kLeg - forward[s] * forward[s], 0.f)));
  // Half the bob a stiff leg would make: the heel strikes and the toe pushes off
  // (the stance leg reaches its full length only mid-stance).
  if (!c.running) lowest = kLeg - 0.55f * (kLeg - lowest);
  if (c.running) lowest *= 1.f - 0.04f * w;  // a running stance gives at the knee
  if (zombie) lowest *= 1.f - 0.03f * w;
  p.drop = kLeg - lowest;
  const float kneeLift = (c.running ? 1.7f : 1.05f) * w;
  for (int s = 0; s < 2; ++s) {
    if (stance[s]) {
      legReaching(forward[s], lowest, p.hip[s], p.knee[s]);
    } else {
      // Swinging forward with the knee bent, so the foot clears the ground.
      const float bend = kneeLift * std::sin(kPi * swing[s]);
      float hip = 0.f, knee = 0.f;
      legReaching(forward[s], lowest, hip, knee);
      p.hip[s] = hip + bend * 0.45f;
      p.knee[s] = knee + bend;
    }
  }
  // Arms swing with the opposite leg.
  const float armSwing = (c.running ? 1.1f : 0.8f);
  for (int s = 0; s < 2; ++s) {
    const float legAngle = p.hip[1 - s] - 0.5f * p.knee[1 - s];
    p.shoulder[s] = armSwing * legAngle * w;
    p.elbow[s] = (c.running ? 1.5f : 0.25f + 0.2f * std::max(p.shoulder[s], 0.f)) * w + 0.12f;
    p.shoulderOut[s] = 0.08f;
  }
  p.lean = (c.running ? 0.16f : 0.04f) * w;
  if (zombie) {
    for (int s = 0; s < 2; ++s) {
      p.shoulder[s] = 1.45f + 0.08f * std::sin(kPi * 2.f * (g.phase + 0.5f * s));
      p.elbow[s] = 0.1f;
      p.shoulderOut[s] = 0.05f;
    }
    p.lean = 0.22f;
    p.headPitch = 0.35f;
    p.headYaw = 0.15f;
  }
  return p;
}

FigurePose activityPose(FigureActivity a, float t, const FigureGait& g) {
  FigurePose p = locomotionPose(g, a == FigureActivity::Zombie);
  const float breathe = std::sin(t * 2.1f);
  const float still = 1.f - g.weight;
  // Standing: a little weight shift and breathing.
  p.lean += 0.015f * breathe * still;
  p.shoulderOut[0] += 0.03f * breathe * still;
  p.shoulderOut[1] += 0.03f * breathe * still;
  switch (a) {
    case FigureActivity::Locomotion:
    case FigureActivity::Zombie:
    case FigureActivity::Count: break;
    case FigureActivity::Greeting:
      // The right hand raised and waving, a nod.
      p.shoulder[1] = 2.7f;
      p.shoulderOut[1] = 0.25f + 0.3f * std::sin(t * 9.f);
      p.elbow[1] = 0.5f;
      p.headPitch = 0.12f * std::max(0.f, std::sin(t * 4.f));
      break;
    case FigureActivity::Courtship:
      // Leaning in, both arms open towards the partner, swaying.
      p.lean = 0.12f + 0.05f * std::sin(t * 3.f);
      for (int s = 0; s < 2; ++s) {
        p.shoulder[s] = 0.9f + 0.15f * std::sin(t * 3.f + s);
        p.shoulderOut[s] = 0.45f;
        p.elbow[s] = 0.4f;
      }
      p.headPitch = -0.1f;
      p.headYaw = 0.15f * std::sin(t * 1.5f);
      break;
    case FigureActivity::Trade:
      // Both hands held out in front, passing something to and fro.
      for (int s = 0; s < 2; ++s) {
        p.shoulder[s] = 0.55f + 0.25f * std::sin(t * 4.f + kPi * s);
        p.elbow[s] = 1.35f;
        p.shoulderOut[s] = 0.1f;
      }
      p.headPitch = 0.25f;
      break;
    case FigureActivity::Attack: {
      // Punches with the right, the left guarding, a wide stance.
      const float punch = std::max(0.f, std::sin(t * 7.f));
      p.shoulder[1] = 1.2f + 0.35f * punch;
      p.elbow[1] = 1.7f * (1.f - punch);
      p.shoulder[0] = 1.1f;
      p.elbow[0] = 1.9f;
      p.lean = 0.2f + 0.1f * punch;
      p.hip[0] = std::max(p.hip[0], 0.25f * still);
      p.hip[1] = std::min(p.hip[1], -0.2f * still);
      p.knee[1] = std::max(p.knee[1], 0.25f * still);
      break;
    }
    case FigureActivity::Feeding:
      // Bent over the stall, a hand going to the mouth in turn.
      p.lean = 0.45f;
      p.headPitch = 0.3f;
      for (int s = 0; s < 2; ++s) {
        const float bite = std::max(0.f, std::sin(t * 2.5f + kPi * s));
        p.shoulder[s] = 0.7f + 0.5f * bite;
        p.elbow[s] = 0.6f + 1.6f * bite;
        p.shoulderOut[s] = 0.12f;
      }
      break;
    case FigureActivity::Dying: {
      // Knees give, then the body falls back and lies still.
      const float sag = smooth01(t / 0.5f);
      const float fall = smooth01((t - 0.3f) / 0.9f);
      p = FigurePose::blend(p, FigurePose{}, sag);
      p.knee = {0.7f * sag * (1.f - fall), 0.5f * sag * (1.f - fall)};
      p.hip = {0.3f * sag * (1.f - fall), 0.2f * sag * (1.f - fall)};
      p.drop = 0.06f * sag * (1.f - fall);
      p.fall = -1.52f * fall;
      p.shoulder = {0.4f + 2.f * fall, 0.3f + 2.2f * fall};
      p.shoulderOut = {0.5f * fall, 0.6f * fall};
      p.elbow = {0.3f, 0.2f};
      p.headYaw = 0.4f * fall;
      break;
    }
    case FigureActivity::Sitting:
      p = FigurePose{};
      p.hip = {1.5f, 1.5f};
      p.knee = {1.5f, 1.5f};
      p.drop = kLeg - kShin;
      p.shoulder = {0.35f, 0.35f};
      p.elbow = {1.0f, 1.0f};
      p.shoulderOut = {0.06f, 0.06f};
      p.lean = -0.05f + 0.01f * breathe;
      break;
  }
  return p;
}

void figureBones(const FigurePose& pose, const glm::mat4& root, float height, FigureBones& out) {
  using S = FigureSkeleton;
  const glm::mat4 body = glm::scale(root, Vec3(height)) * tiltX(pose.fall);
  out[kPelvis] = glm::translate(body, Vec3(0.f, -pose.drop, 0.f));
  out[kTorso] = out[kPelvis] * joint(S::pivot(kTorso), tiltX(pose.lean));
  out[kHead] = out[kTorso] * joint(S::pivot(kHead), turnY(pose.headYaw) * tiltX(pose.headPitch));
  for (int s = 0; s < 2; ++s) {
    const auto [upper, fore, thigh, shin] = sideBones(s);
    const float out_ = s == 0 ? -pose.shoulderOut[s] : pose.shoulderOut[s];
    out[upper] = out[kTorso] * joint(S::pivot(upper), turnZ(out_) * swingX(pose.shoulder[s]));
    out[fore] = out[upper] * joint(S::pivot(fore), swingX(pose.elbow[s]));
    out[thigh] = out[kPelvis] * joint(S::pivot(thigh), swingX(pose.hip[s]));
    out[shin] = out[thigh] * joint(S::pivot(shin), swingX(-pose.knee[s]));
  }
}

Vec3 footPoint(const FigureBones& bones, int side) {
  const float x = side == 0 ? -FigureSkeleton::kHipX : FigureSkeleton::kHipX;
  return Vec3(bones[side == 0 ? kShinL : kShinR] * glm::vec4(x, 0.f, 0.f, 1.f));
}

namespace {

struct MeshBuilder {
  std::vector<FigureVertex> v;

  // A triangle facing away from `inside`.
  void tri(Vec3 a, Vec3 b, Vec3 c, const Vec3& inside, std::uint8_t bone, std::uint8_t slot) {
    Vec3 n = glm::cross(b - a, c - a);
    const float len = glm::length(n);
    if (len < 1e-9f) return;
    n /= len;
    if (glm::dot(n, (a + b + c) / 3.f - inside) < 0.f) {
      std::swap(b, c);
      n = -n;
    }
    v.push_back({a, n, bone, slot});
    v.push_back({b, n, bone, slot});
    v.push_back({c, n, bone, slot});
  }

  // A prism of `sides` sides between two horizontal rings (centre, radii x and z).
  void prism(Vec3 bottom, Vec3 top, Vec2 r0, Vec2 r1, int sides, std::uint8_t bone, std::uint8_t slot,
             float turn = 0.f) {
    const Vec3 mid = (bottom + top) * 0.5f;
    std::vector<Vec3> lo, hi;
    for (int i = 0; i < sides; ++i) {
      const float a = turn + 2.f * kPi * static_cast<float>(i) / static_cast<float>(sides);
      lo.push_back(bottom + Vec3(std::cos(a) * r0.x, 0.f, std::sin(a) * r0.y));
      hi.push_back(top + Vec3(std::cos(a) * r1.x, 0.f, std::sin(a) * r1.y));
    }
    for (int i = 0; i < sides; ++i) {
      const int j = (i + 1) % sides;
      tri(lo[i], lo[j], hi[j], mid, bone, slot);
      tri(lo[i], hi[j], hi[i], mid, bone, slot);
    }
    for (int i = 1; i + 1 < sides; ++i) {
      tri(lo[0], lo[i], lo[i + 1], mid, bone, slot);
      tri(hi[0], hi[i], hi[i + 1], mid, bone, slot);
    }
  }

  void box(Vec3 min, Vec3 max, std::uint8_t bone, std::uint8_t slot) {
    const Vec3 c = (min + max) * 0.5f, e = (max - min) * 0.5f;
    // Four corners round, turned a quarter: the prism of a box.
    prism(Vec3(c.x, min.y, c.z), Vec3(c.x, max.y, c.z), Vec2(e.x, e.z) * 1.41421356f,
          Vec2(e.x, e.z) * 1.41421356f, 4, bone, slot, kPi * 0.25f);
  }

  // A low-poly ball; rings above `capFrom` (as a height fraction) take the cap's slot.
  void ball(Vec3 c, Vec3 r, int rings, int sides, std::uint8_t bone, std::uint8_t slot, std::uint8_t capSlot,
            float capFrom) {
    auto at = [&](int ring, int i) {
      const float lat = kPi * (static_cast<float>(ring) / static_cast<float>(rings) - 0.5f);
      const float lon = 2.f * kPi * static_cast<float>(i) / static_cast<float>(sides);
      return c + Vec3(std::cos(lat) * std::cos(lon) * r.x, std::sin(lat) * r.y,
                      std::cos(lat) * std::sin(lon) * r.z);
    };
    for (int ring = 0; ring < rings; ++ring) {
      const float frac = (static_cast<float>(ring) + 0.5f) / static_cast<float>(rings);
      for (int i = 0; i < sides; ++i) {
        const Vec3 a = at(ring, i), b = at(ring, i + 1), d = at(ring + 1, i), e = at(ring + 1, i + 1);
        // The face (front, +Z) stays skin; the hair covers the top and the back.
        const float lon = 2.f * kPi * (static_cast<float>(i) + 0.5f) / static_cast<float>(sides);
        const bool back = std::sin(lon) < -0.2f;
        const std::uint8_t s = frac > capFrom || (back && frac > 0.45f) ? capSlot : slot;
        tri(a, b, e, c, bone, s);
        tri(a, e, d, c, bone, s);
      }
    }
  }
};

std::vector<FigureVertex> buildFigureMesh() {
  using S = FigureSkeleton;
  MeshBuilder m;
  // Hips and trousers' seat.
  m.box(Vec3(-0.095f, 0.47f, -0.06f), Vec3(0.095f, 0.56f, 0.06f), kPelvis, kSlotLegs);
  // Chest, wider at the shoulders; the neck.
  m.prism(Vec3(0.f, 0.55f, 0.f), Vec3(0.f, S::kShoulderY + 0.02f, 0.f), Vec2(0.115f, 0.075f),
          Vec2(0.15f, 0.085f), 6, kTorso, kSlotTop);
  m.prism(Vec3(0.f, S::kShoulderY + 0.01f, 0.f), Vec3(0.f, 0.875f, 0.f), Vec2(0.032f), Vec2(0.03f), 5, kTorso,
          kSlotSkin);
  m.ball(Vec3(0.f, 0.925f, 0.008f), Vec3(0.058f, 0.068f, 0.064f), 5, 8, kHead, kSlotSkin, kSlotShoes, 0.62f);
  // A nose, so the heading reads.
  m.box(Vec3(-0.008f, 0.91f, 0.06f), Vec3(0.008f, 0.93f, 0.078f), kHead, kSlotSkin);
  for (int s = 0; s < 2; ++s) {
    const float side = s == 0 ? -1.f : 1.f;
    const auto [upper, fore, thigh, shin] = sideBones(s);
    const float ax = side * (S::kShoulderX + 0.03f);
    m.prism(Vec3(ax, S::kElbowY - 0.01f, 0.f), Vec3(ax, S::kShoulderY + 0.01f, 0.f), Vec2(0.03f),
            Vec2(0.036f), 6, upper, kSlotTop);
    m.prism(Vec3(ax, 0.475f, 0.f), Vec3(ax, S::kElbowY, 0.f), Vec2(0.024f), Vec2(0.028f), 6, fore, kSlotSkin);
    m.box(Vec3(ax - 0.018f, 0.415f, -0.022f), Vec3(ax + 0.018f, 0.478f, 0.022f), fore, kSlotSkin);
    const float lx = side * S::kHipX;
    m.prism(Vec3(lx, S::kKneeY - 0.01f, 0.f), Vec3(lx, S::kHipY + 0.02f, 0.f), Vec2(0.042f), Vec2(0.055f), 6,
            thigh, kSlotLegs);
    m.prism(Vec3(lx, 0.045f, 0.f), Vec3(lx, S::kKneeY, 0.f), Vec2(0.032f), Vec2(0.04f), 6, shin, kSlotLegs);
    m.box(Vec3(lx - 0.036f, 0.f, -0.045f), Vec3(lx + 0.036f, 0.055f, 0.12f), shin, kSlotShoes);
  }
  return m.v;
}

// The fine figure's outline in about half its triangles, for people some
// ninety pixels tall or less: limbs of four sides, a head of fewer facets,
// the hands part of the forearms, no neck or nose.
std::vector<FigureVertex> buildMediumFigureMesh() {
  using S = FigureSkeleton;
  constexpr float kSquare = kPi * 0.25f;  // four sides turned square to the body
  MeshBuilder m;
  m.box(Vec3(-0.095f, 0.47f, -0.06f), Vec3(0.095f, 0.56f, 0.06f), kPelvis, kSlotLegs);
  m.prism(Vec3(0.f, 0.55f, 0.f), Vec3(0.f, S::kShoulderY + 0.02f, 0.f), Vec2(0.115f, 0.075f),
          Vec2(0.15f, 0.085f), 6, kTorso, kSlotTop);
  m.ball(Vec3(0.f, 0.925f, 0.008f), Vec3(0.058f, 0.068f, 0.064f), 4, 6, kHead, kSlotSkin, kSlotShoes, 0.62f);
  for (int s = 0; s < 2; ++s) {
    const float side = s == 0 ? -1.f : 1.f;
    const auto [upper, fore, thigh, shin] = sideBones(s);
    const float ax = side * (S::kShoulderX + 0.03f);
    // As wide on average as the fine six-sided limbs.
    constexpr float r = 1.09f;
    m.prism(Vec3(ax, S::kElbowY - 0.01f, 0.f), Vec3(ax, S::kShoulderY + 0.01f, 0.f), Vec2(0.03f * r),
            Vec2(0.036f * r), 4, upper, kSlotTop, kSquare);
    m.prism(Vec3(ax, 0.43f, 0.f), Vec3(ax, S::kElbowY, 0.f), Vec2(0.022f * r), Vec2(0.028f * r), 4, fore,
            kSlotSkin, kSquare);
    const float lx = side * S::kHipX;
    m.prism(Vec3(lx, S::kKneeY - 0.01f, 0.f), Vec3(lx, S::kHipY + 0.02f, 0.f), Vec2(0.042f * r),
            Vec2(0.055f * r), 4, thigh, kSlotLegs, kSquare);
    m.prism(Vec3(lx, 0.045f, 0.f), Vec3(lx, S::kKneeY, 0.f), Vec2(0.032f * r), Vec2(0.04f * r), 4, shin,
            kSlotLegs, kSquare);
    m.box(Vec3(lx - 0.036f, 0.f, -0.045f), Vec3(lx + 0.036f, 0.055f, 0.12f), shin, kSlotShoes);
  }
  return m.v;
}

// Boxes without their undersides, one per bone, the head in skin under a cap of hair.
std::vector<FigureVertex> buildCoarseFigureMesh() {
  using S = FigureSkeleton;
  MeshBuilder m;
  auto box = [&](Vec3 min, Vec3 max, std::uint8_t bone, std::uint8_t slot) {
    const Vec3 c = (min + max) * 0.5f;
    auto p = [&](int i) { return Vec3(i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z); };
    const int faces[5][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
      m.tri(p(f[0]), p(f[1]), p(f[2]), c, bone, slot);
      m.tri(p(f[0]), p(f[2]), p(f[3]), c, bone, slot);
    }
  };
  box(Vec3(-0.095f, 0.47f, -0.06f), Vec3(0.095f, 0.56f, 0.06f), kPelvis, kSlotLegs);
  box(Vec3(-0.13f, 0.55f, -0.075f), Vec3(0.13f, S::kShoulderY + 0.02f, 0.075f), kTorso, kSlotTop);
  box(Vec3(-0.055f, 0.86f, -0.06f), Vec3(0.055f, 0.975f, 0.06f), kHead, kSlotSkin);
  box(Vec3(-0.06f, 0.955f, -0.065f), Vec3(0.06f, 0.995f, 0.065f), kHead, kSlotShoes);
  for (int s = 0; s < 2; ++s) {
    const auto [upper, fore, thigh, shin] = sideBones(s);
    const float side = s == 0 ? -1.f : 1.f;
    const float ax = side * (S::kShoulderX + 0.03f), lx = side * S::kHipX;
    box(Vec3(ax - 0.032f, S::kElbowY, -0.032f), Vec3(ax + 0.032f, S::kShoulderY + 0.01f, 0.032f), upper,
        kSlotTop);
    box(Vec3(ax - 0.026f, 0.43f, -0.026f), Vec3(ax + 0.026f, S::kElbowY, 0.026f), fore, kSlotSkin);
    box(Vec3(lx - 0.048f, S::kKneeY, -0.048f), Vec3(lx + 0.048f, S::kHipY + 0.02f, 0.048f), thigh, kSlotLegs);
    box(Vec3(lx - 0.038f, 0.f, -0.04f), Vec3(lx + 0.038f, S::kKneeY, 0.06f), shin, kSlotLegs);
  }
  return m.v;
}

// Far away: a box per body part, the arms and legs straight and open only
// where they show (no tops, no soles), the head without its hair.
std::vector<FigureVertex> buildDistantFigureMesh() {
  using S = FigureSkeleton;
  MeshBuilder m;
  auto box = [&](Vec3 min, Vec3 max, std::uint8_t bone, std::uint8_t slot, bool top) {
    const Vec3 c = (min + max) * 0.5f;
    auto p = [&](int i) { return Vec3(i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z); };
    const int faces[5][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}, {2, 3, 7, 6}};
    for (int f = 0; f < (top ? 5 : 4); ++f) {
      m.tri(p(faces[f][0]), p(faces[f][1]), p(faces[f][2]), c, bone, slot);
      m.tri(p(faces[f][0]), p(faces[f][2]), p(faces[f][3]), c, bone, slot);
    }
  };
  box(Vec3(-0.13f, 0.47f, -0.075f), Vec3(0.13f, S::kShoulderY + 0.02f, 0.075f), kTorso, kSlotTop, true);
  box(Vec3(-0.055f, S::kShoulderY + 0.02f, -0.06f), Vec3(0.055f, 0.99f, 0.06f), kHead, kSlotSkin, true);
  for (int s = 0; s < 2; ++s) {
    const auto [upper, fore, thigh, shin] = sideBones(s);
    const float side = s == 0 ? -1.f : 1.f;
    const float ax = side * (S::kShoulderX + 0.03f), lx = side * S::kHipX;
    box(Vec3(ax - 0.03f, 0.43f, -0.03f), Vec3(ax + 0.03f, S::kShoulderY + 0.01f, 0.03f), upper, kSlotTop,
        false);
    box(Vec3(lx - 0.045f, 0.f, -0.045f), Vec3(lx + 0.045f, S::kHipY + 0.02f, 0.05f), thigh, kSlotLegs, false);
  }
  return m.v;
}

}  // namespace

const std::vector<FigureVertex>& distantFigureMesh() {
  static const std::vector<FigureVertex> mesh = buildDistantFigureMesh();
  return mesh;
}

const std::vector<FigureVertex>& figureMesh() {
  static const std::vector<FigureVertex> mesh = buildFigureMesh();
  return mesh;
}

const std::vector<FigureVertex>& mediumFigureMesh() {
  static const std::vector<FigureVertex> mesh = buildMediumFigureMesh();
  return mesh;
}

const std::vector<FigureVertex>& coarseFigureMesh() {
  static const std::vector<FigureVertex> mesh = buildCoarseFigureMesh();
  return mesh;
}

IndexedFigureMesh indexFigureMesh(const std::vector<FigureVertex>& triangles) {
  IndexedFigureMesh out;
  // Corners a ring's wrap or a ball's pole computes twice differ in the last
  // bits, so they are matched on a grid of a ten-thousandth of the height.
  const auto key = [](const FigureVertex& v) {
    const auto q = [](float x) { return static_cast<std::int64_t>(std::lround(x * 1e4f)) & 0xffff; };
    return q(v.position.x) | q(v.position.y) << 16 | q(v.position.z) << 32 |
           static_cast<std::int64_t>(v.bone) << 48 | static_cast<std::int64_t>(v.slot) << 56;
  };
  std::unordered_map<std::int64_t, std::uint32_t> corners;
  for (const FigureVertex& v : triangles) {
    const auto [at, added] = corners.try_emplace(key(v), static_cast<std::uint32_t>(out.vertices.size()));
    if (added) out.vertices.push_back(v);
    out.indices.push_back(at->second);
  }
  return out;
}

FigurePose FigurePictures::pose(int index) {
  FigureGait g;
  g.height = 1.f;
  if (index <= 0) return locomotionPose(g);  // weight 0: standing
  const bool run = index > kWalkFrames;
  const int frame = run ? index - 1 - kWalkFrames : index - 1;
  g.weight = 1.f;
  g.speed = run ? kRunSpeedShown : kWalkSpeed;
  g.cycle = gaitCycle(g.speed, 1.f);
  g.phase = static_cast<float>(frame) / static_cast<float>(run ? kRunFrames : kWalkFrames);
  return locomotionPose(g);
}

int FigurePictures::nearest(const FigureGait& gait) {
  if (gait.weight < 0.5f) return 0;
  const bool run = gait.cycle.running;
  const int frames = run ? kRunFrames : kWalkFrames;
  const float phase = gait.phase - std::floor(gait.phase);
  const int frame = static_cast<int>(std::lround(phase * static_cast<float>(frames))) % frames;
  return 1 + (run ? kWalkFrames : 0) + frame;
}

Vec3 FigureRenderer::feet() const { return havePrevious_ ? previousPosition_ : transform().position(); }

float FigureRenderer::heading() const {
  if (havePrevious_) return previousYaw_;
  const Vec3 f = transform().forward();
  return std::atan2(f.x, f.z);
}

glm::mat4 FigureRenderer::rootMatrix() const {
  if (!havePrevious_) {
    const Transform& t = transform();
    return glm::translate(glm::mat4(1.f), t.position()) * glm::mat4_cast(t.rotation());
  }
  return glm::translate(glm::mat4(1.f), previousPosition_) * glm::mat4_cast(previousRotation_);
}

BoundingBox FigureRenderer::worldBounds() const {
  const Vec3 p = feet();
  // Lying down (or falling) the figure reaches a body length from its feet.
  const bool falling = shown_ == FigureActivity::Dying || (blend_ < 1.f && blendFrom_.fall != 0.f);
  const float r = height * (falling ? 1.f : 0.3f);
  BoundingBox b;
  b.include(p + Vec3(-r, 0.f, -r));
  b.include(p + Vec3(r, height, r));
  return b;
}

void FigureRenderer::onEnable() {
  world().system<FigureRegistry>().add(*this);
  havePrevious_ = false;
}

void FigureRenderer::onDisable() {
  if (FigureRegistry* r = world().findSystem<FigureRegistry>()) r->remove(*this);
}

void FigureRenderer::step(float dt) {
  const Transform& t = transform();
  const Vec3 p = t.position();
  const Quat r = t.rotation();
  const Vec3 f = r * kForward;
  const float yaw = std::atan2(f.x, f.z);
  if (havePrevious_ && dt > 0.f) {
    const Vec2 moved(p.x - previousPosition_.x, p.z - previousPosition_.z);
    float turn = yaw - previousYaw_;
    while (turn > kPi) turn -= 2.f * kPi;
    while (turn < -kPi) turn += 2.f * kPi;
    gait_.advance(glm::length(moved), turn, dt, height);
  }
  havePrevious_ = true;
  previousPosition_ = p;
  previousRotation_ = r;
  previousYaw_ = yaw;

  if (activity != shown_) {
    blendFrom_ = pose();
    blend_ = 0.f;
    shown_ = activity;
    activityTime_ = 0.f;
  }
  activityTime_ += std::max(dt, 0.f);
  blend_ = std::min(1.f, blend_ + std::max(dt, 0.f) / 0.25f);
}

FigurePose FigureRenderer::pose() const {
  const FigurePose target = activityPose(shown_, activityTime_, gait_);
  return blend_ < 1.f ? FigurePose::blend(blendFrom_, target, smooth01(blend_)) : target;
}

void FigureRegistry::frameEnd() {
  const float dt = Time::deltaTime();
  Jobs::parallelFor(static_cast<int>(figures_.size()), 256, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      FigureRenderer* f = figures_[static_cast<std::size_t>(i)];
      if (f->isActiveAndEnabled()) f->step(dt);
    }
  });
}

void FigureRegistry::add(FigureRenderer& f) {
  if (f.registryIndex_ >= 0) return;
  f.registryIndex_ = static_cast<std::int32_t>(figures_.size());
  figures_.push_back(&f);
}

void FigureRegistry::remove(FigureRenderer& f) {
  const std::int32_t i = f.registryIndex_;
  if (i < 0 || i >= static_cast<std::int32_t>(figures_.size()) || figures_[i] != &f) return;
  figures_[i] = figures_.back();
  figures_[i]->registryIndex_ = i;
  figures_.pop_back();
  f.registryIndex_ = -1;
}

}  // namespace engine
