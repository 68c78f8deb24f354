#pragma once
// Locomotion of every crowd character. The navigation agent plans the path
// but never moves the body (its position updates are off): each frame the
// gap between where the agent would be and where the body is becomes the
// animator's sideways and forward speed ("velx", "vely"), the animator's root
// motion moves the body, and the body is held on the mesh: its height comes
// from it, and a step past its edge ends on the edge.
//
// The same component keeps the character clear of its neighbours (physics
// step), deflects it in front of obstacles (end of frame) and brings it back
// onto the mesh when it has been moved off.
//
// Engine order in one frame: physics steps (fixedUpdate), frame step
// (update), root motion (onAnimatorMove), end of frame (lateUpdate).
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/layers.h"
#include "platform/math/math.h"
#include "platform/nav/nav_mesh.h"
#include "platform/physics/physics.h"

namespace engine {
class Animator;
class NavMeshAgent;
}  // namespace engine

namespace Crowd {

class WalkerAI;

class Navigation : public engine::Component {
 public:
  // Batches of neighbour casts made so far: one per physics step however many
  // characters walk.
  static std::int64_t neighbourCastBatches() { return castBatch_; }
  enum class LocomotionMode : std::int32_t {
    MODE_WALKING = 0,
    MODE_RUNNING = 1,
    MODE_STOPPED = 2,
    OUTSIDE_NAVMESH = 3,
  };

  LocomotionMode locomotionMode = LocomotionMode::MODE_STOPPED;
  engine::Vec2 smoothDeltaPosition{0.f};  // planned displacement in body space (x right, y forward), smoothed
  engine::Vec2 velocity{0.f};             // smoothDeltaPosition per second
  int layer = -1;                         // the layer "Gajos"
  float DISTANCE_PERSONAL_SPACE = 0.f;    // 4 x RAIO
  engine::LayerMask mask = 0;             // layer alone
  engine::NavMeshHit hitNav;              // last mesh query
  engine::RaycastHit hitRay;              // scratch ray-cast result
  int walkBackAnimation = 0;              // "Base Layer.WalkBack"
  int restartAnimation = 0;               // "Base Layer.Restart"
  int rotateLeftAnimation = 0;            // "Base Layer.turning-left"
  int rotateRightAnimation = 0;           // "Base Layer.turning-right"
  int layerIndex = 0;                     // "Base Layer"
  float RAIO = 0.f;                       // agent radius at init, before the first frame sets 0.5
  float VELOCIDADE_MINIMA = 0.f;          // below this planned speed the character is not moving
  float VELOCIDADE_MINIMA_VEZES2 = 0.f;
  float RAIO_CONGESTAO = 0.f;                           // 7 x RAIO
  float RACIO_ALTURA_RAIO = 0.25f;                      // radius / height: smoothing time constant, s
  float PERTO_MAS_DIALOGO_SER_POSSIVEL = 0.f;           // stopping distance: near enough to talk
  std::array<engine::Vec3, 5> listaPontosCorrigidos{};  // the last corrected positions
  int indexListaCorrigidos = 0;                         // next slot of listaPontosCorrigidos
  engine::Vec3 rayOrigin{0.f};
  float radius = 0.f;  // 0.25 x agent radius; nearly stuck below half of it
  float distance = 0.f;
  bool podeAndar = false;  // may walk: set each moving physics step, cleared when blocked or stuck
  bool inNavMesh = false;  // a mesh point lay within 1 of the body at the last check
  // Set by the walker's stuck check for a zombie wedged in a knot of
  // characters: its own neighbour casts and side-steps are off (it still
  // turns towards its agent), its obstacle fan looks past characters but
  // still steers round cars, walls and posts, and its agent follows its path
  // without avoiding the others' agents (the crowd still keeps agents from
  // overlapping), so it walks out of the knot.
  bool pushingThrough() const { return pushingThrough_; }
  void setPushingThrough(bool on);

  static constexpr float kStepAsideDegrees = 15.f;    // turn of the neighbour escape vector
  static constexpr float kFanDegrees = 30.f;          // side rays of the obstacle fan
  static constexpr float kSlowAnimationSpeed = 0.4f;  // below this a character side-steps

  Navigation() = default;
  Navigation(const Navigation& o);

  ~Navigation() override;

  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void start() override;
  void fixedUpdate() override;
  void update() override;
  void onAnimatorMove() override;
  void lateUpdate() override;

  // Reads the agent, RAIO, the stopping distance and the layer.
  void init();
  void startWalking();
  void startRunning();
  void stopMoving();
  // A turning step towards a direction given relative to the body.
  void makeOneRotationStep(const engine::Vec3& relativePos);
  void stepRight();
  void stepLeft();
  bool verifyPositionInNavmesh();
  void fixThoseOutsideNavmesh();
  void stopAndRestart();
  void moveGajo();
  void die();

  static bool ContainsParam(const engine::Animator& animator, std::string_view name);
  // Floats, bools and integers back to their defaults; triggers are left alone.
  static void ResetParameters(engine::Animator& animator);
  static void QuitGame();

  engine::Ref<WalkerAI> parent() const { return _parent; }
  void setParent(engine::Ref<WalkerAI> p) { _parent = p; }
  engine::NavMeshAgent* agent() const;

  // The animator on this character (resolved on first use).
  engine::Animator* animator() const;
  // Whether the "no navigation mesh" error has been written for this character.
  bool reportedNoNavMesh() const { return reportedNoNavMesh_; }
  // Whether the body stands where this component last put it on the mesh: a
  // point of the mesh itself, so questions about the mesh there need no search.
  bool standsOnMesh() const;

 private:
  bool moving() const {
    return locomotionMode == LocomotionMode::MODE_WALKING || locomotionMode == LocomotionMode::MODE_RUNNING;
  }
  void configureAgent();
  void frameStep();
  void avoidNeighbours();
  void castRayFan();
  void clampAnimationSpeed(engine::Animator& anim);
  void sideStepOrTurn(engine::Animator& anim);
  void haltWithoutNavMesh();
  bool citizenIsFree() const;
  void setAgentVelocityLimited(const engine::Vec3& v);
  void keepOnMesh();

  engine::Ref<WalkerAI> _parent;
  engine::Ref<engine::NavMeshAgent> _agent;
  mutable engine::Ref<engine::Animator> anim_;
  bool reportedNoNavMesh_ = false;
  bool pushingThrough_ = false;
  engine::Vec3 placedOnMesh_{engine::NavMeshHit::kInfinity};  // where this component last put the body
  // The last mesh point the body was put on, and the mesh query that found it.
  engine::Vec3 meshPoint_{engine::NavMeshHit::kInfinity};
  engine::NavMeshHit meshPointHit_;
  std::vector<engine::RaycastHit> castHits_;                  // reused by every physics step

  // The neighbour casts of every moving character are made together, on the
  // job pool, when the first of them needs its own in a physics step; each
  // then uses its result if it still starts from the same place and heading.
  struct CastAhead {
    std::int64_t batch = -1;      // the batch of casts it was made in
    std::int64_t usedBatch = -1;  // the batch whose result was last used
    engine::Vec3 origin{0.f};
    engine::Vec3 heading{0.f};
    bool ready = false;
  };
  // The obstacle fan the same way, once per frame: which ray of the fan was
  // free first (none: all three blocked) and the last ray's hit.
  enum class Fan : std::uint8_t { Ahead, Right, Left, Blocked };
  struct FanAhead {
    std::int64_t frame = -1;
    engine::Vec3 origin{0.f};
    engine::Vec3 heading{0.f};
    float reach = 0.f;
    engine::LayerMask mask = 0;
    Fan free = Fan::Ahead;
    bool anyHit = false;  // then hit holds the last ray that met something
    engine::RaycastHit hit;
    bool ready = false;
  };
  static Fan castFan(const engine::Vec3& origin, const engine::Vec3& v, float reach, engine::LayerMask mask,
                     engine::RaycastHit& hit, bool& anyHit);
  engine::LayerMask fanMask() const;
  static void castAllFans(std::int64_t frame);
  static std::vector<Navigation*>& enabledList();
  static void castAllAhead(std::int64_t batch);
  static std::int64_t castBatch_;  // the last batch of neighbour casts
  // The neighbour cast from P along heading, into castHits_.
  void castNeighbours(const engine::Vec3& P, const engine::Vec3& heading);
  CastAhead ahead_;
  FanAhead fan_;
  int listIndex_ = -1;  // in enabledList()
};

}  // namespace Crowd
