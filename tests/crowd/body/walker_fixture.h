#pragma once
// Bodies without minds for the locomotion tests: a crowd character (walker,
// locomotion, gait, animator) cloned from the test scene's adult template,
// driven only by what the test asks of it.
#include <cmath>
#include <string>

#include "crowd/body/navigation.h"
#include "crowd/body/walker_ai.h"
#include "crowd/population/gajo.h"
#include "crowd/support/crowd_scene.h"
#include "platform/animation/animator.h"
#include "platform/core/game_object.h"
#include "platform/nav/nav_mesh.h"
#include "platform/nav/nav_mesh_agent.h"

namespace body_test {

inline Crowd::Gajo* spawnBody(crowd_test::CrowdScene& scene, const engine::Vec3& at, const std::string& name,
                              const engine::Quat& rotation = engine::identityRotation()) {
  engine::GameObject* g = scene.world.instantiate(*scene.adultTemplate, at, rotation);
  g->setName(name);
  auto* gajo = g->addComponent<Crowd::Gajo>();
  gajo->initializeGajo();
  return gajo;
}

inline Crowd::Navigation& nav(const Crowd::Gajo& g) { return *g.walker->Navigation(); }
inline engine::NavMeshAgent& agent(const Crowd::Gajo& g) { return *nav(g).agent(); }
inline engine::Vec3 pos(const Crowd::Gajo& g) { return g.transform().position(); }

// Vertical gap between the body and the mesh under it; +inf when no mesh is near.
inline float heightAboveMesh(const engine::Vec3& p) {
  engine::NavMeshHit hit;
  if (!engine::NavMesh::samplePosition(p, hit, 0.5f)) return engine::NavMeshHit::kInfinity;
  return std::abs(p.y - hit.position.y);
}

inline float horizontalDistance(const engine::Vec3& a, const engine::Vec3& b) {
  return glm::length(engine::Vec2(a.x - b.x, a.z - b.z));
}

// How far the point lies beside the walkable mesh, measured flat; +inf when
// no mesh is within 5 m.
inline float besideMesh(const engine::Vec3& p) {
  engine::NavMeshHit hit;
  if (!engine::NavMesh::samplePosition(p, hit, 5.f)) return engine::NavMeshHit::kInfinity;
  return horizontalDistance(p, hit.position);
}

// Inside the test scene's 6 x 6 m building at (8, 0, 8); its mesh hole reaches 0.5 m further.
inline bool insideBuilding(const engine::Vec3& p) {
  return std::abs(p.x - 8.f) < 3.f && std::abs(p.z - 8.f) < 3.f;
}

}  // namespace body_test
