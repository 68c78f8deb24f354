#pragma once
// What the crowd's viewer shows, kept apart from the window so it runs
// headless: the colours of the characters, which citizen a click picks,
// the lines of a citizen's inspector, and where the camera starts.
#include <optional>
#include <string>
#include <vector>

#include "crowd/population/gajo_citizen.h"
#include "platform/core/handle.h"
#include "platform/graphics/camera.h"
#include "platform/math/color.h"

namespace content {

enum class CrowdColouring {
  DietAndLife,  // citizens by diet class, zombies dark; followers and producers apart
  Looks,        // the templates' own colours
};

// The eight diet classes (genes 13-15, class 0 = 000), as distinct hues.
engine::Color dietClassColour(int dietClass);
inline constexpr engine::Color kZombieColour{0.16f, 0.19f, 0.15f, 1.f};
inline constexpr engine::Color kDeadColour{0.05f, 0.05f, 0.05f, 1.f};
inline constexpr engine::Color kFollowerColour{0.93f, 0.93f, 0.90f, 1.f};
inline constexpr engine::Color kProducerColour{1.f, 0.62f, 0.f, 1.f};

// Colour of a citizen's body in the first colouring.
engine::Color citizenColour(const Crowd::GajoCitizen& citizen);
// Paints the shirt (the top of the character's figure) of every live crowd
// character; the rest keeps its look. The Looks colouring restores the
// templates' colours.
void paintCrowd(CrowdColouring colouring);

// The citizen whose body the ray meets first, within `slack` metres of its
// outline so a small figure is easy to click.
engine::Ref<Crowd::GajoCitizen> pickCitizen(const engine::ViewRay& ray, float slack = 0.3f);

// The citizen's snapshot and counters, one "label: value" line each; the
// three-part values name their parts (pleasure, arousal, dominance; chemical 0..2).
std::vector<std::string> inspectLines(const Crowd::GajoCitizen& citizen);

// What the viewer remembers between sessions, in the user's configuration folder.
struct ViewerSettings {
  int speed = 1;  // world frames per drawn frame: 1, 4 or 16
  CrowdColouring colouring = CrowdColouring::DietAndLife;
  // The camera's distance, yaw and pitch; none: the opening view's own.
  std::optional<float> distance, yaw, pitch;
};
std::string viewerSettingsPath();  // "crowdsim-viewer.json" in the configuration folder
// A missing file gives the defaults; a file that is not JSON, or a value out of
// range, gives the defaults for what it spoils and says so in `problem`.
ViewerSettings loadViewerSettings(const std::string& path, std::string* problem = nullptr);
bool saveViewerSettings(const std::string& path, const ViewerSettings& settings,
                        std::string* error = nullptr);

// A camera over the busiest anchor: living citizens and producers (a market plaza) around it.
engine::OrbitCamera crowdCamera(float distance = 38.f);

}  // namespace content
