#pragma once
// A world stepped one physics step per frame, with helpers to place colliders
// and a component that records the trigger and collision calls it hears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_system.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"

namespace physics_test {

using namespace engine;

// Logs "<call> <other object's name>" for every call its object hears.
struct CallLog : Component {
  std::vector<std::string> calls;
  std::vector<std::string> otherTags;
  void onTriggerEnter(Collider& c) override { note("enter", c); }
  void onTriggerStay(Collider& c) override { note("stay", c); }
  void onTriggerExit(Collider& c) override { note("exit", c); }
  void onCollisionEnter(const Collision& c) override {
    calls.push_back("collision " + c.gameObject->name());
    otherTags.push_back(c.gameObject->tag());
  }
  void note(const char* what, Collider& c) {
    calls.push_back(std::string(what) + " " + c.gameObject().name());
    otherTags.push_back(c.tag());
  }
  int count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }
};

class PhysicsWorld : public ::testing::Test {
 protected:
  // The physics settings are process-wide: leave them as found.
  void TearDown() override {
    for (int a = 0; a < Layers::kCount; ++a)
      for (int b = a; b < Layers::kCount; ++b) Physics::ignoreLayerCollision(a, b, false);
    Physics::setQueriesHitTriggers(true);
    Physics::setGravity({0.f, -9.81f, 0.f});
  }

  // Exactly one physics step of 0.02 s per frame.
  void step(int steps = 1) {
    for (int i = 0; i < steps; ++i) world.frame(0.02f);
  }

  GameObject* box(const std::string& name, const Vec3& position, const Vec3& size, bool trigger = false) {
    GameObject* g = world.createObject(name);
    g->transform().setPosition(position);
    auto* b = g->addComponent<BoxCollider>();
    b->size = size;
    b->isTrigger = trigger;
    return g;
  }

  // A crowd character: kinematic body, feet at `position`, capsule 2 m tall.
  GameObject* character(const std::string& name, const Vec3& position) {
    GameObject* g = world.createObject(name);
    g->transform().setPosition(position);
    auto* rb = g->addComponent<Rigidbody>();
    rb->isKinematic = true;
    auto* c = g->addComponent<CapsuleCollider>();
    c->center = {0.f, 1.f, 0.f};
    c->radius = 0.5f;
    c->height = 2.f;
    return g;
  }

  GameObject* dynamicBox(const std::string& name, const Vec3& position, const Vec3& size = Vec3(1.f)) {
    GameObject* g = box(name, position, size);
    g->addComponent<Rigidbody>();
    return g;
  }

  World world;
};

}  // namespace physics_test
