/*
 * Gives the crowd's shared settings their starting values. Code reads and writes these statics
 * directly, so a changed value stays until something assigns it again.
 */
#include "crowd/population/global.h"

namespace Crowd {

// One definition each, so every setting has its value before any scene code runs.
Global::GameStateType Global::gameState = Global::GameStateType::GAME_INITIALIZING;
bool Global::hasProdutores = true;
bool Global::optionBellRing = false;
bool Global::optionMoveBetweenNurseryAndCemetery = true;
bool Global::isInhibitingDeathsBirths = false;
bool Global::hasNurseries = true;
bool Global::hasCemetery = true;
bool Global::isMonitoringFPS = false;
bool Global::followDoubleClickTarget = false;
std::int32_t Global::numStartGajos = 50;
std::int32_t Global::maxGajos = 150;
// Held in a std::uint8_t, so the range is 0 to 255: assigning 300 would store 44.
std::uint8_t Global::maxWidth = 100;
std::uint8_t Global::maxDepth = 100;
std::string Global::msg;
float Global::normalDispatcherInterval = 0.5f;
std::int32_t Global::whoIsBeingTracked = 0;
std::int32_t Global::whatAmIDoing = 0;
engine::Ref<engine::GameObject> Global::spot;

}  // namespace Crowd
