#pragma once
// The crowd's process-wide settings. They are statics, set once at static
// initialisation and kept across scene loads; the component only gives them a
// place in the scene. Several are read by no part of the crowd and are kept as
// settings a scene or tool may still set.
#include <cstdint>
#include <string>

#include "crowd/population/singleton.h"
#include "platform/core/handle.h"

namespace engine {
class GameObject;
}

namespace Crowd {

class Global : public Singleton<Global> {
 public:
  enum class GameStateType : std::int32_t {
    GAME_INITIALIZING = 0,
    GAME_READY_HAS_AT_LEAST_ONE_CHARACTER = 1,
  };

  static GameStateType gameState;
  static bool hasProdutores;  // producers exist: the cycle senses and chooses them
  static bool optionBellRing;
  static bool optionMoveBetweenNurseryAndCemetery;
  static bool isInhibitingDeathsBirths;
  static bool hasNurseries;  // a citizen born of a parent genome starts at a random goal point
  static bool hasCemetery;   // a zombie walks to its cemetery point
  static bool isMonitoringFPS;
  static bool followDoubleClickTarget;
  static std::int32_t numStartGajos;
  static std::int32_t maxGajos;
  static std::uint8_t maxWidth;
  static std::uint8_t maxDepth;
  static std::string msg;
  static float normalDispatcherInterval;  // seconds between decision cycles once a link ends
  static std::int32_t whoIsBeingTracked;  // id of the citizen mirrored into whatAmIDoing
  // Value of Actions::TypeOfActionBeingPerformed (0 = NEPIA); held as its
  // 32-bit value until the action catalogue declares the enumeration.
  static std::int32_t whatAmIDoing;
  static engine::Ref<engine::GameObject> spot;
};

}  // namespace Crowd
