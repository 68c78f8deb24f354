#pragma once
// The player's car as the mission scripts and the level controller find it:
// a child of the scene object named "Player".
namespace engine {
class GameObject;
class World;
}  // namespace engine

// The first active child of "Player" (the vehicle in play when the scene
// holds several), else its first child; nullptr without either.
engine::GameObject* playerCar(engine::World& world);

// Freezes the car (kinematic, so nothing moves it) or releases it.
void setCarFrozen(engine::GameObject& car, bool frozen);
