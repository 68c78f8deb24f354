/*
 * Forwards navigation calls to the NavigationSystem of the current world, which is looked up anew
 * on each call, so no pointer outlives a change of world. Without a world the queries fail with
 * plain defaults and do not crash. Geometry takes another way in: it becomes a scene object whose
 * component holds the triangles, and they reach the mesh through a later build.
 */
#include "platform/nav/nav_mesh.h"

#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/nav/navigation_system.h"

namespace engine {
namespace {

NavigationSystem* current() {
  return World::hasCurrent() ? &World::current().system<NavigationSystem>() : nullptr;
}

}  // namespace

bool NavMesh::samplePosition(const Vec3& source, NavMeshHit& hit, float maxDistance, int areaMask) {
  hit = NavMeshHit{};
  NavigationSystem* s = current();
  return s && s->samplePosition(source, hit, maxDistance, areaMask);
}

// The hit is cleared before the lookup, so without a world it reads as infinity with mask 0, not
// as the caller's previous result.
bool NavMesh::findClosestEdge(const Vec3& source, NavMeshHit& hit, int areaMask) {
  hit = NavMeshHit{};
  NavigationSystem* s = current();
  return s && s->findClosestEdge(source, hit, areaMask);
}

bool NavMesh::raycast(const Vec3& source, const Vec3& target, NavMeshHit& hit, int areaMask) {
  NavigationSystem* s = current();
  if (s) return s->raycast(source, target, hit, areaMask);
  // Having no world counts as blocked at the start: distance 0 at source and true returned,
  // because false would tell the caller that the line is free.
  hit = NavMeshHit{};
  hit.position = source;
  hit.distance = 0.f;
  hit.hit = true;
  return true;
}

bool NavMesh::calculatePath(const Vec3& source, const Vec3& target, int areaMask, NavMeshPath& path) {
  path.clear();
  NavigationSystem* s = current();
  return s && s->calculatePath(source, target, areaMask, path);
}

bool NavMesh::isOnNavMesh(const Vec3& point, float maxVerticalDistance, int areaMask) {
  NavigationSystem* s = current();
  return s && s->isOnNavMesh(point, maxVerticalDistance, areaMask);
}

int NavMesh::getSettingsCount() {
  NavigationSystem* s = current();
  return s ? s->settingsCount() : 0;
}

bool NavMesh::build() {
  NavigationSystem* s = current();
  return s && s->build();
}

// Without a world there is no mesh: settings then go to a spare copy and the report is empty.
NavMeshBuildSettings& NavMesh::buildSettings() {
  static NavMeshBuildSettings spare;
  NavigationSystem* s = current();
  return s ? s->buildSettings() : spare;
}

const NavMeshBuildReport& NavMesh::lastBuild() {
  static const NavMeshBuildReport none;
  NavigationSystem* s = current();
  return s ? s->lastBuild() : none;
}

GameObject* NavMesh::addTriangles(std::span<const Vec3> vertices, std::span<const int> indices,
                                  NavGeometryKind kind, int area) {
  if (!World::hasCurrent()) return nullptr;
  GameObject* g = World::current().createObject("NavMesh Triangles");
  auto* geo = g->addComponent<NavMeshGeometry>();
  geo->kind = kind;
  geo->area = area;
  // The spans are copied, so the caller's arrays may go once this returns. No build is started
  // here; the triangles wait for the next one.
  geo->setTriangles(std::vector<Vec3>(vertices.begin(), vertices.end()),
                    std::vector<int>(indices.begin(), indices.end()));
  return g;
}

}  // namespace engine
