#pragma once
// What a player would see of the game at one moment, as JSON: the scene, the
// panels that are open, the focused button, the session and the progress,
// and the car. Written by `taxicity --state FILE` and by scripted runs.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace engine {
class World;
}

namespace content {

nlohmann::json gameState(engine::World& world);
// The open panels: active children of every enabled canvas, in drawing order.
std::vector<std::string> openPanels(engine::World& world);

}  // namespace content
