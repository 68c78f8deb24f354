/*
 * Builds the menus' surroundings from boxes and cylinders. The street and the car both go through
 * one helper, which treats a position as the centre of the shape, so a thing resting on the ground
 * sits at half its height. Nothing is kept between calls; callers get the camera or the car's root
 * object back to move or parent further.
 */
#include "content/menus/backdrop.h"

#include "platform/core/world.h"
#include "platform/graphics/camera.h"
#include "platform/graphics/mesh_renderer.h"

namespace content {

namespace {

// With a parent, `position` is relative to it, so a car's parts follow their root; without one the
// object stays at the scene's root.
engine::GameObject* shape(engine::World& world, const char* name, engine::PrimitiveShape kind,
                          engine::Vec3 position, engine::Vec3 size, engine::Color color,
                          engine::Transform* parent = nullptr) {
  engine::GameObject* g = world.createObject(name);
  if (parent) g->transform().setParent(parent, false);
  g->transform().setLocalPosition(position);
  auto* r = g->addComponent<engine::MeshRenderer>();
  r->shape = kind;
  r->size = size;
  r->color = color;
  return g;
}

}  // namespace

void buildStreetBackdrop(engine::World& world) {
  using engine::PrimitiveShape;
  // 0.1 thick and centred at -0.05, so the ground's top lies at y = 0.
  shape(world, "Ground", PrimitiveShape::Box, {0.f, -0.05f, 0.f}, {160.f, 0.1f, 160.f},
        {0.32f, 0.36f, 0.33f, 1.f});
  shape(world, "RoadNS", PrimitiveShape::Box, {0.f, 0.f, 0.f}, {10.f, 0.02f, 160.f},
        {0.17f, 0.18f, 0.2f, 1.f});
  // Raised by 0.005 so that the two road tops, at 0.01 and 0.015, do not share a plane and flicker
  // where they cross.
  shape(world, "RoadEW", PrimitiveShape::Box, {0.f, 0.005f, 0.f}, {160.f, 0.02f, 10.f},
        {0.17f, 0.18f, 0.2f, 1.f});
  // Buildings on the four blocks around the crossing, taller further out.
  const engine::Color tones[] = {{0.75f, 0.66f, 0.55f, 1.f},
                                 {0.55f, 0.6f, 0.68f, 1.f},
                                 {0.8f, 0.78f, 0.72f, 1.f},
                                 {0.62f, 0.5f, 0.45f, 1.f}};
  int n = 0;
  for (int qx : {-1, 1})
    for (int qz : {-1, 1})
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          // Centres fall 14, 28 and 42 from the axis; with blocks 10 wide the nearest wall is at
          // 9, clear of the road's edge at 5.
          const float x = static_cast<float>(qx) * (14.f + 14.f * static_cast<float>(i));
          const float z = static_cast<float>(qz) * (14.f + 14.f * static_cast<float>(j));
          // The remainder is 0 to 5, so heights run from 8 to 33 in steps of 5. Because n keeps
          // counting across the quarters, they differ: i = 0, 1, 2 gives 8, 28, 18 in the first
          // and 23, 13, 33 in the second.
          const float h = 8.f + static_cast<float>((i * 7 + j * 5 + n) % 6) * 5.f;
          shape(world, "Building", PrimitiveShape::Box, {x, h * 0.5f, z}, {10.f, h, 10.f},
                tones[(n + i + j) % 4]);
          ++n;
        }
}

engine::GameObject* makeMenuCamera(engine::World& world, const engine::Vec3& position,
                                   const engine::Vec3& target) {
  engine::GameObject* g = world.createObject("MenuCamera");
  g->setTag("MainCamera");
  g->transform().setPosition(position);
  g->transform().lookAt(target);
  g->addComponent<engine::Camera>()->fieldOfView = 50.f;
  return g;
}

engine::GameObject* makeCarModel(engine::World& world, const char* name, engine::Color body,
                                 engine::Transform* parent) {
  using engine::PrimitiveShape;
  engine::GameObject* car = world.createObject(name);
  if (parent) car->transform().setParent(parent, false);
  engine::Transform* t = &car->transform();
  shape(world, "Body", PrimitiveShape::Box, {0.f, 0.65f, 0.f}, {1.8f, 0.7f, 4.2f}, body, t);
  shape(world, "Cabin", PrimitiveShape::Box, {0.f, 1.25f, -0.2f}, {1.6f, 0.55f, 2.2f},
        {0.2f, 0.25f, 0.3f, 1.f}, t);
  shape(world, "Sign", PrimitiveShape::Box, {0.f, 1.62f, -0.2f}, {0.6f, 0.2f, 0.3f}, {1.f, 0.95f, 0.6f, 1.f},
        t);
  for (float x : {-0.85f, 0.85f})
    for (float z : {-1.35f, 1.35f}) {
      // The centre height 0.36 is half the 0.72 diameter, so the wheels touch y = 0.
      engine::GameObject* wheel = shape(world, "Wheel", PrimitiveShape::Cylinder, {x, 0.36f, z},
                                        {0.72f, 0.3f, 0.72f}, {0.08f, 0.08f, 0.08f, 1.f}, t);
      // The cylinder's axis is its local y, where its size is the 0.3 tread width; the turn about
      // z lays it along x like an axle.
      wheel->transform().setLocalRotation(engine::eulerDegrees(0.f, 0.f, 90.f));
    }
  return car;
}

}  // namespace content
