#pragma once
// The Bullet objects of one physics world, in construction order.
#include "platform/physics/detail/bullet.h"
#include "platform/physics/detail/query_grid.h"

namespace engine::physics {

struct ObjectInfo;

// The pair rules of PhysicsSystem, for Bullet's broadphase. Objects without
// our user pointer (another package's) keep Bullet's group and mask test.
struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};
// The filter group and mask an object of ours enters the broadphase with:
// its pair kind, so PairFilter turns most pairs away from the proxies alone.
int filterGroupOf(const ObjectInfo& o);
int filterMaskOf(const ObjectInfo& o);

struct Runtime {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  PairFilter filter;
  btAlignedObjectArray<const btDbvtNode*> queryStack;  // kept between queries: no allocation per query
  QueryGrid grid;
};

}  // namespace engine::physics
