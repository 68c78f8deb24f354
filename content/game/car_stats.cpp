/*
 * Measures a car by simulation and carries the figures into the vehicle list's text. measureCar()
 * makes two drives, each on a fresh TestTrack, and barsFor() scales the three results to bars.
 * rewriteBars() edits the numbers inside the text, then parses the result and compares it with the
 * original; barsOffBy() only reports differences. Both go through barsFor(), so writing and
 * checking follow the same scales.
 */
#include "content/game/car_stats.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>

#include "platform/core/world.h"
#include "platform/loop/time.h"
#include "platform/physics/box_collider.h"
#include "platform/vehicle/car_controller.h"

namespace content {
namespace {

constexpr float kStep = 0.02f;           // s, one physics step per frame
constexpr float kGroundLength = 8000.f;  // m: room for two minutes at full speed
constexpr float kSettle = 1.f;           // s on its wheels before a run
constexpr float kPlateau = 0.05f;        // km/h gained over kPlateauTime: the top speed is reached
constexpr float kPlateauTime = 10.f;     // s
constexpr float kCircleSpeedKmh = 10.f;  // walking pace on full lock
constexpr float kCircleSettle = 8.f;     // s at lock before the path is traced
constexpr float kCircleTrace = 30.f;     // s traced: more than one lap at that pace

// A world of its own with flat ground and the car standing at its start.
struct TestTrack {
  engine::World world;
  engine::CarController* car = nullptr;

  explicit TestTrack(const engine::CarDefinition& def) {
    // The clock is static, so making a track also resets it for whatever else reads it.
    engine::Time::reset();
    engine::GameObject* ground = world.createObject("Ground");
    // The box is 1 m thick with its centre at y = -0.5, so its top lies at y = 0, the height the
    // car spawns at. Along z it reaches from -100 to 7900, leaving a short margin behind the start
    // and the rest for the run.
    ground->transform().setPosition({0.f, -0.5f, kGroundLength * 0.5f - 100.f});
    ground->addComponent<engine::BoxCollider>()->size = {kGroundLength, 1.f, kGroundLength};
    car = engine::CarController::spawn(world, def, engine::Vec3(0.f), engine::identityRotation());
    if (car) car->readInputActions = false;
    seconds(kSettle);
  }
  void drive(float throttle, float brake = 0.f, float steer = 0.f) {
    engine::DriveInput in;
    in.throttle = throttle;
    in.brake = brake;
    in.steer = steer;
    car->setDriveInput(in);
  }
  void step() { world.frame(kStep); }
  void seconds(float s) {
    for (int i = 0; i * kStep < s; ++i) step();
  }
};

void measureStraight(const engine::CarDefinition& def, CarMeasurement& m) {
  TestTrack t(def);
  if (!t.car) return;
  t.drive(1.f);
  // kMaxRun doubles as the mark for "not reached yet": the loop's test against it keeps the first
  // crossing of 100 km/h and ignores later ones.
  m.zeroToHundredSeconds = kMaxRun;
  const int window = static_cast<int>(kPlateauTime / kStep);
  std::vector<float> speeds;
  for (int i = 0; i * kStep < kMaxRun; ++i) {
    t.step();
    const float v = t.car->speedKmh();
    m.topSpeedKmh = std::max(m.topSpeedKmh, v);
    // The step has already run when the speed is read, so a crossing at i = 399 took 400 steps, or
    // 8 s.
    if (v >= 100.f && m.zeroToHundredSeconds == kMaxRun) m.zeroToHundredSeconds = (i + 1) * kStep;
    speeds.push_back(v);
    // The window is 500 steps, so from the 501st sample on the speed is compared with the one 10 s
    // earlier.
    const bool plateau = speeds.size() > static_cast<std::size_t>(window) &&
                         v - speeds[speeds.size() - 1 - static_cast<std::size_t>(window)] < kPlateau;
    if (plateau && m.zeroToHundredSeconds < kMaxRun) break;
    // The time stays at kMaxRun, which barsFor() turns into an empty Acceleration bar.
    if (plateau && v < 100.f) break;  // settled below 100: it never gets there
  }
}

void measureCircle(const engine::CarDefinition& def, CarMeasurement& m) {
  TestTrack t(def);
  if (!t.car) return;
  // Hold walking pace on full right lock; the traced path's extent is the circle.
  auto hold = [&] {
    // The pedals follow the error and are full at 5 km/h of it: at 5 km/h the throttle is 1, at 12
    // km/h it is 0 and the brake 0.4.
    const float error = kCircleSpeedKmh - t.car->speedKmh();
    t.drive(std::clamp(error * 0.2f, 0.f, 1.f), std::clamp(-error * 0.2f, 0.f, 1.f), 1.f);
    t.step();
  };
  // Driven but not recorded, so the way into the circle does not widen the traced extent.
  for (int i = 0; i * kStep < kCircleSettle; ++i) hold();
  engine::Vec2 lo(1e9f), hi(-1e9f);
  for (int i = 0; i * kStep < kCircleTrace; ++i) {
    hold();
    const engine::Vec3 p = t.car->transform().position();
    lo = glm::min(lo, engine::Vec2(p.x, p.z));
    hi = glm::max(hi, engine::Vec2(p.x, p.z));
  }
  // The extent equals the diameter only after a full lap: 30 s at 10 km/h is about 83 m, enough
  // for a circle some 26 m across.
  m.turningCircleMetres = 0.5f * ((hi.x - lo.x) + (hi.y - lo.y));
}

int bar(float value, float empty, float full) {
  // empty may be larger than full, for figures where less is better: 12 s on the scale from 20 to
  // 4 gives -8 / -16 = 0.5, a bar of 50. Values off the scale clamp to 0 or 100.
  const float t = (value - empty) / (full - empty);
  return static_cast<int>(std::lround(std::clamp(t, 0.f, 1.f) * 100.f));
}

}  // namespace

CarMeasurement measureCar(const engine::CarDefinition& car) {
  CarMeasurement m;
  m.name = car.name;
  measureStraight(car, m);
  measureCircle(car, m);
  return m;
}

StatBars barsFor(const CarMeasurement& m) {
  StatBars b;
  b.Speed = bar(m.topSpeedKmh, 0.f, 250.f);
  b.Acceleration = bar(m.zeroToHundredSeconds, 20.f, 4.f);
  b.Handling = bar(m.turningCircleMetres, 16.f, 9.f);
  return b;
}

std::optional<std::string> rewriteBars(const std::string& text, const std::vector<CarMeasurement>& cars,
                                       std::string& error) {
  using nlohmann::json;
  json before;
  try {
    before = json::parse(text);
  } catch (const json::parse_error& e) {
    error = std::string("not JSON: ") + e.what();
    return std::nullopt;
  }
  if (!before.is_object() || !before.contains("vehicles") || !before["vehicles"].is_array()) {
    error = "no \"vehicles\" list";
    return std::nullopt;
  }
  // Edits go into a copy that is returned only at the end, so a failure at a later car hands back
  // no partly changed text.
  std::string out = text;
  // Dumping the name as JSON gives it the quotes and escapes it has in the file; escaping the
  // regex signs after that makes a name such as "A+ (2)" match literally.
  for (const CarMeasurement& car : cars) {
    // The entry is the object around its "Name"; entries hold no nested objects.
    const std::regex name("\"Name\"\\s*:\\s*" + std::regex_replace(json(car.name).dump(),
                                                                   std::regex(R"([.^$|()\[\]{}*+?\\])"),
                                                                   R"(\$&)"));
    std::smatch found;
    if (!std::regex_search(out, found, name)) {
      error = "no entry named \"" + car.name + "\"";
      return std::nullopt;
    }
    const std::size_t at = static_cast<std::size_t>(found.position(0));
    const std::size_t open = out.rfind('{', at), close = out.find('}', at);
    if (open == std::string::npos || close == std::string::npos) {
      error = "the entry of \"" + car.name + "\" is not an object";
      return std::nullopt;
    }
    std::string entry = out.substr(open, close - open);
    const StatBars b = barsFor(car);
    for (const auto& [key, value] : {std::pair{"Speed", b.Speed}, std::pair{"Handling", b.Handling},
                                     std::pair{"Acceleration", b.Acceleration}}) {
      // Group 2 is the number alone, so the key and its spacing survive. Each bar is searched for
      // anew because a replacement can change the length: 5 to 100 shifts what follows by two
      // characters.
      const std::regex member("(\"" + std::string(key) + "\"\\s*:\\s*)(-?[0-9]+)");
      std::smatch number;
      if (std::distance(std::sregex_iterator(entry.begin(), entry.end(), member), std::sregex_iterator()) !=
              1 ||
          !std::regex_search(entry, number, member)) {
        error = "the entry of \"" + car.name + "\" needs one whole-number \"" + key + "\"";
        return std::nullopt;
      }
      entry.replace(static_cast<std::size_t>(number.position(2)), static_cast<std::size_t>(number.length(2)),
                    std::to_string(value));
    }
    out.replace(open, close - open, entry);
  }
  // Nothing but the bars may have changed.
  json after = json::parse(out, nullptr, false);
  if (after.is_discarded()) {
    error = "rewriting the bars would break the file";
    return std::nullopt;
  }
  // With the three bars removed from both versions, the remaining parsed values must be equal.
  for (json* list : {&before, &after})
    for (json& v : (*list)["vehicles"])
      if (v.is_object())
        for (const char* key : {"Speed", "Handling", "Acceleration"}) v.erase(key);
  if (before != after) {
    error = "rewriting the bars would change other members";
    return std::nullopt;
  }
  return out;
}

std::vector<std::string> barsOffBy(const std::string& text, const std::vector<CarMeasurement>& cars,
                                   int tolerance) {
  const nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
  if (list.is_discarded() || !list.is_object() || !list.contains("vehicles") || !list["vehicles"].is_array())
    return {"not a vehicle list"};
  std::vector<std::string> off;
  for (const CarMeasurement& car : cars) {
    const nlohmann::json* entry = nullptr;
    for (const nlohmann::json& v : list["vehicles"])
      if (v.is_object() && v.value("Name", std::string()) == car.name) entry = &v;
    if (!entry) {
      off.push_back(car.name + ": no entry");
      continue;
    }
    const StatBars b = barsFor(car);
    for (const auto& [key, value] : {std::pair{"Speed", b.Speed}, std::pair{"Handling", b.Handling},
                                     std::pair{"Acceleration", b.Acceleration}}) {
      const nlohmann::json& shown = (*entry)[key];
      // The integer test comes first, so only whole numbers are converted; another type is
      // reported whatever the tolerance. With a tolerance of 2 and 60 measured, 58 passes and 57
      // is listed.
      if (!shown.is_number_integer() || std::abs(shown.get<int>() - value) > tolerance)
        off.push_back(car.name + ": " + key + " " + shown.dump() + ", measured " + std::to_string(value));
    }
  }
  return off;
}

std::filesystem::path defaultVehicleListPath() {
  return std::filesystem::path(TAXI_CONTENT_DIR) / "menus" / "vehicles.json";
}

}  // namespace content
