#pragma once
// The career levels as data: one XML file read when the gameplay scene is
// built. Plain records only; the scene builder turns them into scene objects.
// A fault in the file names its line, and the whole file is refused (a level
// half read could not be won).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/math/math.h"

namespace content {

struct GroundPose {
  engine::Vec3 position{0.f};  // metres; y is taken from the ground when absent
  float heading = 0.f;         // degrees: 0 faces north (+z), 90 faces east (+x)
};

enum class BayRole { PickUp, DropOff };
enum class BayEntry { NoseFirst, TailFirst };

struct BaySpec {
  BayRole role = BayRole::DropOff;
  // Where the car's centre stands when parked, facing the way its nose must point.
  GroundPose pose;
  // How the car gets in: nose first, or backing in (the bay's front half is at its entry side).
  BayEntry entry = BayEntry::NoseFirst;
  float width = 2.8f;   // metres across
  float length = 5.8f;  // metres along the car
  int line = 0;
};

struct TutorialStepSpec {
  std::string text;  // the step's panel
  // The step is done when the car reaches this point (a trigger of `radius`), or,
  // with `action` set, when the player uses that action (e.g. "NextCamera").
  std::optional<engine::Vec3> at;
  float radius = 6.f;
  std::string action;
  int line = 0;
};

struct ObjectiveSpec {
  std::string instruction;
  std::optional<BaySpec> bay;              // the finish point; none for a tutorial objective
  std::vector<TutorialStepSpec> tutorial;  // a tutorial objective completes after its last step
  int line = 0;
};

struct ItemSpec {
  std::string kind;  // "cone" or "barrier"
  GroundPose pose;
  int line = 0;
};

struct RewardSpec {
  bool coins = true;  // false: another kind of reward
  int amount = 0;
};

struct LevelSpec {
  int number = 0;  // from 1
  GroundPose spawn;
  bool timed = false;
  int minutes = 0, seconds = 0;
  bool giveReward = true;
  std::vector<RewardSpec> rewards;  // each a tier; every tier is paid
  std::vector<ObjectiveSpec> objectives;
  std::vector<ItemSpec> items;
  GroundPose passenger;              // where the passenger waits
  std::vector<engine::Vec3> getOff;  // where a passenger walks after the ride
  int line = 0;
};

struct LevelFile {
  int playableLevels = 0;
  std::vector<LevelSpec> levels;  // levels[n - 1] is level n
};

// "file:line: what" on failure.
std::optional<LevelFile> parseLevelFile(const std::string& xmlText, const std::string& fileName,
                                        std::string& error);
std::optional<LevelFile> loadLevelFile(const std::filesystem::path& file, std::string& error);
std::filesystem::path defaultLevelFilePath();

}  // namespace content
