/*
 * Turns a text script into input events and tool commands keyed by frame number, then replays
 * them. load() reads the file and passes its text to parse(), which checks each line and expands a
 * step such as a drag into several events. Both lists are sorted by frame at the end, because
 * play() finds the entries of one frame by binary search. Playing changes nothing in the script,
 * so the caller alone keeps track of the current frame.
 */
#include "platform/render/input_script.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace engine {
namespace {

constexpr float kMaxPixel = 16384.f;
constexpr int kMaxNotches = 100;
constexpr std::size_t kMaxScriptBytes = 1 << 20;
constexpr double kDefaultDragSeconds = 1.0 / 6.0;

// Compares timed entries with a frame, for equal_range.
struct ByFrame {
  // equal_range compares in both directions, entry with frame and frame with entry, so both
  // overloads are needed. They are templates because events and commands are different types that
  // share a frame member.
  template <class T>
  bool operator()(const T& entry, int frame) const {
    return entry.frame < frame;
  }
  template <class T>
  bool operator()(int frame, const T& entry) const {
    return frame < entry.frame;
  }
};

// Carriage returns count as blanks because getline removes only the newline, so scripts with
// Windows line ends parse too. The result is a view into the caller's text.
std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The first word of `rest`, which then holds what follows it.
std::string_view word(std::string_view& rest) {
  rest = trim(rest);
  const auto end = rest.find_first_of(" \t");
  const std::string_view w = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  return w;
}

// The whole word must be a number: "1.5s" is refused because parsing stops before the s.
// from_chars also accepts "inf" and "nan", hence the finite check.
std::optional<double> number(std::string_view w) {
  double v = 0.0;
  const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (ec != std::errc() || end != w.data() + w.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Rounds to the nearest frame: 0.5 seconds is frame 30, and 0.01 seconds (0.6 of a frame) is frame
// 1. The upper limit of 86,400 seconds is frame 5,184,000, well within an int.
std::optional<int> frameAt(double seconds) {
  if (seconds < 0.0 || seconds > InputScript::kMaxSeconds) return std::nullopt;
  return static_cast<int>(std::llround(seconds * InputScript::kFramesPerSecond));
}

}  // namespace

std::optional<InputScript> InputScript::parse(std::string_view text,
                                              const std::vector<ScriptCommandSpec>& commands,
                                              std::string& error) {
  InputScript script;
  std::istringstream lines{std::string(text)};
  std::string raw;
  for (int lineNo = 1; std::getline(lines, raw); ++lineNo) {
    std::string_view rest = raw;
    // The comment is cut before anything else is read, so no argument can contain a '#'. Without
    // one, find returns npos and the whole line is kept.
    rest = trim(rest.substr(0, rest.find('#')));
    if (rest.empty()) continue;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNo) + ": " + why;
      return std::nullopt;
    };
    const std::string_view timeWord = word(rest);
    const auto seconds = number(timeWord);
    if (!seconds) return fail("\"" + std::string(timeWord) + "\" is not a time in seconds");
    const auto frame = frameAt(*seconds);
    if (!frame)
      return fail("the time must lie between 0 and " + std::to_string(int(kMaxSeconds)) + " seconds");
    // Copied into a string, as it is joined into messages and stored with tool commands, while the
    // views into raw last only until the next line is read.
    const std::string action(word(rest));

    // Reads `count` pixel coordinates (or other numbers) from the rest of the line.
    auto numbers = [&](std::size_t count, std::vector<double>& out) {
      for (std::size_t i = 0; i < count; ++i) {
        const std::string_view w = word(rest);
        const auto v = number(w);
        if (!v) return false;
        out.push_back(*v);
      }
      return true;
    };
    auto pixels = [&](std::size_t count, std::vector<double>& out) {
      if (!numbers(count, out)) return false;
      // This checks everything in out, not just the values added now, so out must start empty.
      return std::all_of(out.begin(), out.end(), [](double v) { return v >= 0.0 && v <= kMaxPixel; });
    };
    auto add = [&](Event::Kind kind, int at, Vec2 pixel = Vec2(0.f), MouseButton button = MouseButton::Left,
                   int value = 0) {
      script.events_.push_back({kind, at, pixel, button, value});
      // Lines may be out of order and one step may reach over many frames, so the end is a running
      // maximum.
      script.lastFrame_ = std::max(script.lastFrame_, at);
    };
    std::vector<double> v;

    if (action == "click" || action == "move") {
      if (!pixels(2, v) || !trim(rest).empty())
        return fail(action + " takes a pixel: X Y, from 0 to " + std::to_string(int(kMaxPixel)));
      const Vec2 at(static_cast<float>(v[0]), static_cast<float>(v[1]));
      add(Event::Kind::Move, *frame, at);
      if (action == "click") {
        // A click at 0.5 seconds moves on frame 30, then presses and releases on frame 31. The
        // stable sort keeps the press before the release.
        add(Event::Kind::Press, *frame + 1, at);
        add(Event::Kind::Release, *frame + 1, at);
      }
    } else if (action == "drag") {
      const std::string_view b = word(rest);
      MouseButton button;
      if (b == "left")
        button = MouseButton::Left;
      else if (b == "right")
        button = MouseButton::Right;
      else if (b == "middle")
        button = MouseButton::Middle;
      else
        return fail("drag takes a button (left, right or middle), then X0 Y0 X1 Y1 [seconds]");
      if (!pixels(4, v))
        return fail("drag takes two pixels: X0 Y0 X1 Y1, from 0 to " + std::to_string(int(kMaxPixel)));
      double duration = kDefaultDragSeconds;
      // The duration is optional. Whatever follows it makes the line fail, as does a word here
      // that is not a number.
      if (const std::string_view d = word(rest); !d.empty()) {
        const auto given = number(d);
        if (!given || *given <= 0.0 || *given > 3600.0 || !trim(rest).empty())
          return fail("a drag lasts more than 0 and at most 3600 seconds");
        duration = *given;
      }
      const Vec2 from(static_cast<float>(v[0]), static_cast<float>(v[1]));
      const Vec2 to(static_cast<float>(v[2]), static_cast<float>(v[3]));
      // At least one step, so even a very short drag reaches its end point: 0.005 seconds is 0.3
      // of a frame and would round to none.
      const int steps = std::max(1, static_cast<int>(std::lround(duration * kFramesPerSecond)));
      add(Event::Kind::Move, *frame, from);
      add(Event::Kind::Press, *frame + 1, from, button);
      // A drag at 1.0 lasting 0.5 seconds has 30 steps: move to the start on frame 60, press on
      // 61, moves on 62 to 91, release on 92. The last step has a mix factor of 1 and so lands on
      // the end pixel.
      for (int i = 1; i <= steps; ++i)
        add(Event::Kind::Move, *frame + 1 + i, glm::mix(from, to, static_cast<float>(i) / steps));
      // A frame after the last move, so that move still counts as a drag.
      add(Event::Kind::Release, *frame + 2 + steps, to, button);
    } else if (action == "wheel") {
      const std::string_view w = word(rest);
      int notches = 0;
      const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), notches);
      // Checking the end refuses "3.5", where integer parsing stops at the point; a number too
      // large for an int is reported through ec.
      if (w.empty() || ec != std::errc() || end != w.data() + w.size() || notches == 0 ||
          std::abs(notches) > kMaxNotches || !trim(rest).empty())
        return fail("wheel takes a whole number of notches, not 0, at most " + std::to_string(kMaxNotches) +
                    " either way");
      add(Event::Kind::Wheel, *frame, Vec2(0.f), MouseButton::Left, notches);
    } else if (action == "key" || action == "keydown" || action == "keyup") {
      // Takes the rest of the line rather than one word, because SDL key names such as "Left
      // Shift" contain spaces.
      const std::string name(trim(rest));
      const SDL_Scancode code = name.empty() ? SDL_SCANCODE_UNKNOWN : SDL_GetScancodeFromName(name.c_str());
      if (code == SDL_SCANCODE_UNKNOWN)
        return fail("\"" + name + "\" is not a key name (space, 1, f, escape, ...)");
      if (action != "keyup") add(Event::Kind::KeyDown, *frame, Vec2(0.f), MouseButton::Left, code);
      // The comparison adds 1 for "key", whose release comes a frame after its press, and 0 for
      // "keyup", which releases on its own frame.
      if (action != "keydown")
        add(Event::Kind::KeyUp, *frame + (action == "key"), Vec2(0.f), MouseButton::Left, code);
    } else {
      // Built-in steps are matched first, so a tool command with the same name as one of them is
      // never reached.
      const auto spec = std::find_if(commands.begin(), commands.end(),
                                     [&](const ScriptCommandSpec& c) { return c.name == action; });
      if (spec == commands.end()) {
        std::string known = "click, move, drag, wheel, key, keydown, keyup";
        for (const ScriptCommandSpec& c : commands) known += ", " + c.name;
        return fail("unknown step \"" + action + "\" (known: " + known + ")");
      }
      const std::string argument(trim(rest));
      if (spec->takesArgument && argument.empty()) return fail(action + " needs an argument");
      if (!spec->takesArgument && !argument.empty()) return fail(action + " takes no argument");
      script.commands_.push_back({*frame, {action, argument, lineNo}});
      script.lastFrame_ = std::max(script.lastFrame_, *frame);
    }
  }
  // Steps may come in any order; those at one frame keep the script's order.
  std::stable_sort(script.events_.begin(), script.events_.end(),
                   [](const Event& a, const Event& b) { return a.frame < b.frame; });
  std::stable_sort(script.commands_.begin(), script.commands_.end(),
                   [](const Timed& a, const Timed& b) { return a.frame < b.frame; });
  return script;
}

std::optional<InputScript> InputScript::load(const std::string& path,
                                             const std::vector<ScriptCommandSpec>& commands,
                                             std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the script " + path;
    return std::nullopt;
  }
  // One byte more than the limit is requested, so an oversized file shows itself without being
  // read in full. A shorter file ends the read early, and gcount then gives its real length.
  std::string text(kMaxScriptBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxScriptBytes) {
    error = "the script " + path + " is larger than 1 MB";
    return std::nullopt;
  }
  auto script = parse(text, commands, error);
  if (!script) error = "the script " + path + ", " + error;
  return script;
}

// Only entries of exactly this frame are found: a frame the caller skips loses its input, and one
// played twice pushes it twice.
std::vector<ScriptCommand> InputScript::play(Window& window, int frame, bool& pushed) const {
  pushed = true;
  const auto [first, last] = std::equal_range(events_.begin(), events_.end(), frame, ByFrame{});
  for (auto e = first; e != last; ++e) {
    switch (e->kind) {
      // The push stands on the right of &=, so it runs even after an earlier refusal; one refused
      // event does not hold back the rest.
      case Event::Kind::Move: pushed &= window.pushMouseMove(e->pixel); break;
      case Event::Kind::Press: pushed &= window.pushMouseButton(e->button, true, e->pixel); break;
      case Event::Kind::Release: pushed &= window.pushMouseButton(e->button, false, e->pixel); break;
      case Event::Kind::Wheel: pushed &= window.pushWheel(e->value); break;
      case Event::Kind::KeyDown: pushed &= window.pushKey(e->value, true); break;
      case Event::Kind::KeyUp: pushed &= window.pushKey(e->value, false); break;
    }
  }
  std::vector<ScriptCommand> due;
  // Commands are returned even when an event was refused, so the caller has to look at pushed as
  // well.
  const auto [from, to] = std::equal_range(commands_.begin(), commands_.end(), frame, ByFrame{});
  for (auto c = from; c != to; ++c) due.push_back(c->command);
  return due;
}

}  // namespace engine
