#pragma once
// The plain records a gameplay scene is configured with: its levels, their
// objectives and rewards, the vehicles, the panels and the sounds.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/session/scenes.h"
#include "platform/core/game_object.h"
#include "platform/core/handle.h"

namespace engine {
class AudioClip;
namespace ui {
class CanvasGroup;
class Image;
class OnScreenDrivingControls;
class Text;
}  // namespace ui
}  // namespace engine

struct PlayerSpawn {
  engine::Ref<engine::GameObject> SpawnPoint;  // where the vehicle starts
};

struct ItemSpawner {
  engine::Ref<engine::GameObject> Item;
  engine::Ref<engine::GameObject> SpawnPoint;
};

struct Objectives_Info {
  engine::Ref<engine::GameObject> FinishPoint;  // may be absent
  std::string Instruction;                      // shown while this objective is current
};

struct Reward_Info {
  RewardTypes RewardType = RewardTypes::Coins;
  std::int32_t RewardAmount = 0;
};

// One reward tier. Every tier is paid on a win; the time bounds are carried
// for the level's authors and select nothing.
struct Reward_Data {
  std::int32_t MinTime = 0;
  std::int32_t MaxTime = 0;
  std::vector<Reward_Info> RewardInfo;
};

struct Level_Data {
  engine::Ref<engine::GameObject> LevelObject;  // everything of this level
  PlayerSpawn PrimaryPlayer;
  std::vector<ItemSpawner> Items;
  std::vector<Objectives_Info> Objectives;
  bool isTimeBased = false;
  std::int32_t Minutes = 0;  // the time limit
  std::int32_t Seconds = 0;
  bool GiveReward = false;
  std::vector<Reward_Data> RewardLevels;
};

struct Player_Attributes {
  engine::Ref<engine::GameObject> PlayerObject;  // the vehicle
  bool isCanvasGroup = false;
  engine::Ref<engine::ui::CanvasGroup> _PlayerControlsGroup;  // on-screen controls as a fading group
  bool isControlsObject = false;
  engine::Ref<engine::GameObject> _PlayerControlsObject;  // the controls as a plain object
};

struct Game_Dialogues {
  engine::Ref<engine::GameObject> LevelComplete, FinalComplete, LevelFailed, ReasonObject;
  engine::Ref<engine::ui::Image> GameOverLogo;
  engine::Ref<engine::ui::Text> GameOverText;
  engine::Ref<engine::GameObject> GameExit, PauseMenu, HelpScreen, LoadingScreen, Timer;
  engine::Ref<engine::ui::Text> Timer_txt, InstructionText;
};

struct SFX_Objects {
  std::vector<engine::Ref<engine::GameObject>> BGMusicLoops;  // objects playing music
  std::shared_ptr<const engine::AudioClip> LevelCompleteSFX, LevelFailedSFX;
  engine::Ref<engine::GameObject> CountDown;  // its activation plays the last-seconds warning
};

// A failure reason shown on the loss panel.
struct GameOver {
  std::string Icon;  // sprite name
  std::string Reason;
};
