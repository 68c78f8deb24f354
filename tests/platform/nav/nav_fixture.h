#pragma once
// Small navigation scenes: boxes of walkable ground and box buildings, and
// agents standing on them. The standard block is a 60 m square of pavement
// with a 20 m building in its middle.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine.h"
#include "platform/nav/nav_mesh.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/nav/nav_mesh_geometry.h"
#include "platform/nav/navigation_system.h"

namespace engine::testing {

inline bool isInfinite(const Vec3& v) { return std::isinf(v.x) && std::isinf(v.y) && std::isinf(v.z); }

class NavScene : public ::testing::Test {
 protected:
  static constexpr float kHalfBuilding = 10.f;  // m
  static constexpr float kRadius = 0.5f;        // m, the erosion around walls

  void SetUp() override { Debug::setConsoleEnabled(false); }

  NavigationSystem& nav() { return world.system<NavigationSystem>(); }

  // Walkable ground whose top is at the centre's height.
  GameObject* ground(const Vec3& topCenter, float sizeX, float sizeZ, int area = 0) {
    GameObject* g = world.createObject("Ground");
    auto* geo = g->addComponent<NavMeshGeometry>();
    geo->setBox(topCenter - Vec3(0.f, 0.1f, 0.f), {sizeX, 0.2f, sizeZ});
    geo->area = area;
    return g;
  }
  GameObject* building(const Vec3& base, float sizeX, float sizeZ, float height = 10.f) {
    GameObject* g = world.createObject("Building");
    g->transform().setPosition(base);
    auto* geo = g->addComponent<NavMeshGeometry>();
    geo->kind = NavGeometryKind::Obstacle;
    geo->setBox({0.f, height * 0.5f, 0.f}, {sizeX, height, sizeZ});
    return g;
  }
  void block() {
    ground({0.f, 0.f, 0.f}, 60.f, 60.f);
    building({0.f, 0.f, 0.f}, 2 * kHalfBuilding, 2 * kHalfBuilding);
  }
  // A grid of blocks x blocks buildings of the given size, `pitch` apart, on one ground.
  void city(int blocks, float pitch, float buildingSize) {
    const float size = blocks * pitch;
    ground({0.f, 0.f, 0.f}, size, size);
    for (int i = 0; i < blocks; ++i)
      for (int j = 0; j < blocks; ++j)
        building({-size / 2 + (i + 0.5f) * pitch, 0.f, -size / 2 + (j + 0.5f) * pitch}, buildingSize,
                 buildingSize);
  }
  // A uniform mesh point in the square of half-size `half` (needs Random seeded).
  static Vec3 randomMeshPoint(float half) {
    for (;;) {
      NavMeshHit hit;
      if (NavMesh::samplePosition({Random::range(-half, half), 0.f, Random::range(-half, half)}, hit, 0.5f))
        return hit.position;
    }
  }
  bool insideBuilding(const Vec3& p, float margin = 0.f) const {
    return std::abs(p.x) < kHalfBuilding + margin && std::abs(p.z) < kHalfBuilding + margin;
  }

  NavMeshAgent* agent(const Vec3& at, const char* name = "Walker") {
    GameObject* g = world.createObject(name);
    g->transform().setPosition(at);
    return g->addComponent<NavMeshAgent>();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) world.frame(1.f / 60.f);
  }

  World world;
};

}  // namespace engine::testing
