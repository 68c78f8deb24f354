#pragma once
// What a player would see of the game at one moment, as JSON: the scene, the
// panels that are open, the focused button, the session and the progress,
// and the car. Written by `taxicity --state FILE` and by scripted runs.
#include <nlohmann/json.hpp>

namespace engine {
class World;
}

namespace content {

nlohmann::json gameState(engine::World& world);

}  // namespace content
