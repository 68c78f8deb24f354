#pragma once
// Timed input for a window, read from a small text file, for tests and
// demos. Input steps become SDL events pushed into the window's own queue, so
// the program's handlers (and ImGui) see them exactly as they see the user;
// command steps are handed back to the tool. Times are seconds of viewer time
// at 60 frames a second, not wall time, so a scripted run repeats exactly.
//
//   # seconds  step                       ('#' starts a comment)
//   0.0   key space                       press, release on the next frame (SDL key names)
//   0.2   keydown w / keyup w             hold and let go
//   0.5   click 640 360                   left click at a back-buffer pixel, origin top left;
//                                         the pointer moves first, the press lands a frame later
//   1.0   drag right 600 300 700 300 0.5  hold a button (left, right, middle) while moving,
//                                         over the seconds given (default 1/6)
//   1.5   wheel 3                         notches at the pointer; positive is away from the user
//   1.6   move 640 360                    the pointer alone
//   2.0   screenshot shot.png             a command of the tool, with or without an argument
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/math.h"
#include "platform/render/window.h"

namespace engine {

struct ScriptCommandSpec {
  std::string name;
  bool takesArgument = false;  // the rest of the line, required
};

struct ScriptCommand {
  std::string name;
  std::string argument;
  int line = 0;  // in the script, for messages
};

class InputScript {
 public:
  static constexpr int kFramesPerSecond = 60;
  static constexpr double kMaxSeconds = 24 * 3600;

  // None with "line N: why" in `error` on the first bad line.
  static std::optional<InputScript> parse(std::string_view text,
                                          const std::vector<ScriptCommandSpec>& commands, std::string& error);
  static std::optional<InputScript> load(const std::string& path,
                                         const std::vector<ScriptCommandSpec>& commands, std::string& error);

  // Pushes the events due at `frame` (0 is the first) into the window's queue
  // and returns the commands due then, in the script's order. False in `pushed`
  // when SDL refused an event.
  std::vector<ScriptCommand> play(Window& window, int frame, bool& pushed) const;
  // The last frame with an event or a command.
  int lastFrame() const { return lastFrame_; }

 private:
  struct Event {
    enum class Kind { Move, Press, Release, Wheel, KeyDown, KeyUp } kind;
    int frame = 0;
    Vec2 pixel{0.f};
    MouseButton button = MouseButton::Left;
    int value = 0;  // notches or scancode
  };
  struct Timed {
    int frame = 0;
    ScriptCommand command;
  };
  std::vector<Event> events_;    // by frame, in the script's order within one
  std::vector<Timed> commands_;  // likewise
  int lastFrame_ = 0;
};

}  // namespace engine
