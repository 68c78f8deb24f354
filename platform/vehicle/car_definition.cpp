/*
 * Turns a JSON car file into a CarDefinition and computes torque and acceleration figures from
 * one. Loading runs in stages: parse the text, copy the fields over the struct's defaults, then
 * check ranges and how fields relate. The first problem ends the load with no definition and a
 * message that says where it lies. The validator works on any definition, so a car built in code
 * meets the same rules as one from a file. The acceleration estimate runs it too, since its
 * divisions rely on those rules.
 */
#include "platform/vehicle/car_definition.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/files/atomic_file.h"

namespace engine {
namespace {

using nlohmann::json;

constexpr float kGravity = 9.81f;
// 60 / 2π is about 9.549, so 100 rad/s is about 955 rpm.
constexpr float kRadPerSecToRpm = 60.f / (2.f * 3.14159265f);

// Reads typed fields and remembers the first problem, named by its path in the file.
class Reader {
 public:
  // Empty means no problem so far.
  std::string error;

  bool ok() const { return error.empty(); }
  // Reading goes on after a bad field, so later failures can still arrive here; keeping the first
  // stops them from hiding it.
  void fail(const std::string& path, const std::string& what) {
    if (error.empty()) error = path + ": " + what;
  }

  // Null means either that an optional key is absent or that a problem was recorded; callers leave
  // their output alone in both cases. The pointer looks into obj, so it lives no longer than the
  // parsed document. A key written with a JSON null counts as present and then fails the caller's
  // type check.
  const json* member(const json& obj, const char* key, const std::string& path, bool required) {
    if (!obj.is_object()) {
      fail(path, "expected an object");
      return nullptr;
    }
    auto it = obj.find(key);
    if (it == obj.end()) {
      if (required) fail(join(path, key), "missing");
      return nullptr;
    }
    return &*it;
  }

  void number(const json& obj, const char* key, const std::string& path, float& out, bool required = false) {
    const json* v = member(obj, key, path, required);
    if (!v) return;
    if (!v->is_number()) return fail(join(path, key), "expected a number");
    out = v->get<float>();
    // A value can fit a double and still be too large for a float, such as 1e39, so finiteness is
    // tested after the conversion.
    if (!std::isfinite(out)) fail(join(path, key), "not a finite number");
  }

  void boolean(const json& obj, const char* key, const std::string& path, bool& out) {
    const json* v = member(obj, key, path, false);
    if (!v) return;
    if (!v->is_boolean()) return fail(join(path, key), "expected true or false");
    out = v->get<bool>();
  }

  void vec3(const json& obj, const char* key, const std::string& path, Vec3& out, bool required = false) {
    const json* v = member(obj, key, path, required);
    if (!v) return;
    if (!v->is_array() || v->size() != 3) return fail(join(path, key), "expected [x, y, z]");
    for (int i = 0; i < 3; ++i) {
      if (!(*v)[i].is_number()) return fail(join(path, key), "expected [x, y, z]");
      out[i] = (*v)[i].get<float>();
    }
  }

  // Top-level keys have an empty path and stand alone, as in "mass"; nested ones read like
  // "wheels[2].radius".
  static std::string join(const std::string& path, const char* key) {
    return path.empty() ? std::string(key) : path + "." + key;
  }
};

// Every field is optional here, so a missing key keeps whatever `out` already holds. That lets the
// same function fill the shared defaults first and then lay each wheel's own values over a copy of
// them.
void readWheelFields(Reader& r, const json& w, const std::string& path, WheelDefinition& out) {
  r.vec3(w, "position", path, out.position);
  r.number(w, "radius", path, out.radius);
  r.number(w, "width", path, out.width);
  r.number(w, "suspensionRestLength", path, out.suspensionRestLength);
  r.number(w, "suspensionTravel", path, out.suspensionTravel);
  r.number(w, "suspensionStiffness", path, out.suspensionStiffness);
  r.number(w, "suspensionDamping", path, out.suspensionDamping);
  r.number(w, "suspensionCompression", path, out.suspensionCompression);
  r.number(w, "frictionSlip", path, out.frictionSlip);
  r.number(w, "rollInfluence", path, out.rollInfluence);
  r.boolean(w, "steered", path, out.steered);
  r.boolean(w, "driven", path, out.driven);
  r.boolean(w, "handbrake", path, out.handbrake);
}

// A section of the wrong shape stops the reading at once, while a bad single value is only
// recorded. The caller must therefore look at the reader's state before using `d`, which may be
// half filled.
void readDefinition(Reader& r, const json& j, CarDefinition& d) {
  if (!j.is_object()) return r.fail("(top)", "expected an object");
  if (const json* n = r.member(j, "name", "", true)) {
    if (!n->is_string()) return r.fail("name", "expected a string");
    d.name = n->get<std::string>();
  }
  if (const json* paint = r.member(j, "paint", "", false)) {
    // A value that is not a string becomes empty text, which fails the length test below, so one
    // message covers both mistakes.
    const std::string hex = paint->is_string() ? paint->get<std::string>() : std::string();
    // Checking all six digits first means stoul cannot throw or stop early. The cast is needed
    // because isxdigit is undefined for negative char values.
    const bool ok = hex.size() == 7 && hex[0] == '#' && std::all_of(hex.begin() + 1, hex.end(), [](char c) {
                      return std::isxdigit(static_cast<unsigned char>(c));
                    });
    if (!ok) return r.fail("paint", "must be a colour written \"#rrggbb\"");
    // "#ff8000" becomes 0xff8000, which splits into 255, 128 and 0, so the paint is about (1.0,
    // 0.502, 0.0) with full alpha.
    const unsigned long rgb = std::stoul(hex.substr(1), nullptr, 16);
    d.paint = {static_cast<float>((rgb >> 16) & 0xFF) / 255.f, static_cast<float>((rgb >> 8) & 0xFF) / 255.f,
               static_cast<float>(rgb & 0xFF) / 255.f, 1.f};
  }
  if (const json* look = r.member(j, "look", "", false)) {
    if (!look->is_object()) return r.fail("look", "expected an object");
    r.boolean(*look, "taxiSign", "look", d.taxiSign);
  }
  r.number(j, "mass", "", d.mass, true);
  r.vec3(j, "centreOfMass", "", d.centreOfMass, true);
  // No object test is needed for this section: member() makes it on the first lookup and reports
  // the path "body". The engine, gearbox, brakes, steering and drag sections rely on the same
  // thing.
  if (const json* b = r.member(j, "body", "", true)) {
    r.vec3(*b, "center", "body", d.bodyCenter, true);
    r.vec3(*b, "size", "body", d.bodySize, true);
  }

  // Wheel values come in three layers: the struct's defaults, then wheelDefaults, then the wheel's
  // own entry. With a radius of 0.3 in wheelDefaults, a wheel that gives 0.35 gets 0.35 and one
  // that gives none gets 0.3.
  WheelDefinition defaults;
  if (const json* wd = r.member(j, "wheelDefaults", "", false)) {
    if (!wd->is_object()) return r.fail("wheelDefaults", "expected an object");
    readWheelFields(r, *wd, "wheelDefaults", defaults);
  }
  if (const json* ws = r.member(j, "wheels", "", true)) {
    if (!ws->is_array()) return r.fail("wheels", "expected an array");
    for (std::size_t i = 0; i < ws->size(); ++i) {
      const std::string path = "wheels[" + std::to_string(i) + "]";
      const json& w = (*ws)[i];
      if (!w.is_object()) return r.fail(path, "expected an object");
      WheelDefinition wheel = defaults;
      // Read as required before the optional pass, so a wheel without its own position is an error
      // even when wheelDefaults has one.
      r.vec3(w, "position", path, wheel.position, true);
      readWheelFields(r, w, path, wheel);
      d.wheels.push_back(wheel);
    }
  }

  if (const json* e = r.member(j, "engine", "", true)) {
    if (const json* c = r.member(*e, "torqueCurve", "engine", true)) {
      if (!c->is_array()) return r.fail("engine.torqueCurve", "expected an array of [rpm, N·m]");
      // The file's curve replaces what the definition held rather than adding to it; the gear
      // ratios below do the same.
      d.torqueCurve.clear();
      for (const json& p : *c) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
          return r.fail("engine.torqueCurve", "expected an array of [rpm, N·m]");
        d.torqueCurve.push_back({p[0].get<float>(), p[1].get<float>()});
      }
    }
    r.number(*e, "idleRpm", "engine", d.idleRpm);
    r.number(*e, "revLimit", "engine", d.revLimit, true);
    r.number(*e, "upshiftRpm", "engine", d.upshiftRpm);
    r.number(*e, "downshiftRpm", "engine", d.downshiftRpm);
    r.number(*e, "braking", "engine", d.engineBraking);
  }
  if (const json* g = r.member(j, "gearbox", "", true)) {
    if (const json* ratios = r.member(*g, "ratios", "gearbox", true)) {
      if (!ratios->is_array()) return r.fail("gearbox.ratios", "expected an array of numbers");
      d.gearRatios.clear();
      for (const json& x : *ratios) {
        if (!x.is_number()) return r.fail("gearbox.ratios", "expected an array of numbers");
        d.gearRatios.push_back(x.get<float>());
      }
    }
    r.number(*g, "reverse", "gearbox", d.reverseRatio);
    r.number(*g, "finalDrive", "gearbox", d.finalDrive, true);
    r.number(*g, "efficiency", "gearbox", d.drivetrainEfficiency);
  }
  if (const json* b = r.member(j, "brakes", "", true)) {
    r.number(*b, "torque", "brakes", d.brakeTorque, true);
    r.number(*b, "handbrakeTorque", "brakes", d.handbrakeTorque);
  }
  if (const json* s = r.member(j, "steering", "", false)) {
    r.number(*s, "lock", "steering", d.steerLock);
    r.number(*s, "lockAtSpeed", "steering", d.steerLockAtSpeed);
    r.number(*s, "speedKmh", "steering", d.steerSpeedKmh);
    r.number(*s, "rate", "steering", d.steerRate);
  }
  r.number(j, "antiRoll", "", d.antiRoll);
  if (const json* dr = r.member(j, "drag", "", false)) {
    r.number(*dr, "air", "drag", d.dragCoefficient);
    r.number(*dr, "rolling", "drag", d.rollingResistance);
  }
  r.number(j, "topSpeedKmh", "", d.topSpeedKmh);
  r.number(j, "reverseTopSpeedKmh", "", d.reverseTopSpeedKmh);
}

// Any comparison with NaN is false, but infinity would pass the second half alone, hence the
// finiteness test.
bool positive(float v) { return std::isfinite(v) && v > 0.f; }
bool nonNegative(float v) { return std::isfinite(v) && v >= 0.f; }

// Returns empty text for a good wheel, otherwise the first broken rule with the wheel's path in
// front.
std::string checkWheel(const WheelDefinition& w, const std::string& path) {
  if (!positive(w.radius)) return path + ".radius: must be above 0";
  if (!positive(w.width)) return path + ".width: must be above 0";
  if (!positive(w.suspensionRestLength)) return path + ".suspensionRestLength: must be above 0";
  if (!positive(w.suspensionTravel)) return path + ".suspensionTravel: must be above 0";
  if (!positive(w.suspensionStiffness)) return path + ".suspensionStiffness: must be above 0";
  if (!nonNegative(w.suspensionDamping)) return path + ".suspensionDamping: must not be negative";
  if (!nonNegative(w.suspensionCompression)) return path + ".suspensionCompression: must not be negative";
  if (!positive(w.frictionSlip)) return path + ".frictionSlip: must be above 0";
  // Written as a negated "inside the range" so that NaN fails; "below 0 or above 1" would let it
  // through. The validator below uses the same form.
  if (!(w.rollInfluence >= 0.f && w.rollInfluence <= 1.f)) return path + ".rollInfluence: must be in 0..1";
  if (!std::isfinite(w.position.x) || !std::isfinite(w.position.y) || !std::isfinite(w.position.z))
    return path + ".position: not finite";
  return {};
}

}  // namespace

// Returns the first broken rule, or empty text when all hold. The order matters: later checks
// compare with or divide by values that earlier ones have already accepted, such as idleRpm before
// revLimit and each gear ratio before the next.
std::string validateCarDefinition(const CarDefinition& d) {
  if (d.name.empty()) return "name: must not be empty";
  // The suspension setup divides its constants by the mass.
  if (!positive(d.mass)) return "mass: must be above 0";
  if (!positive(d.bodySize.x) || !positive(d.bodySize.y) || !positive(d.bodySize.z))
    return "body.size: every edge must be above 0";
  if (d.wheels.size() != 4) return "wheels: a car has 4 wheels, found " + std::to_string(d.wheels.size());
  bool anyDriven = false, anySteered = false;
  for (std::size_t i = 0; i < d.wheels.size(); ++i) {
    if (std::string e = checkWheel(d.wheels[i], "wheels[" + std::to_string(i) + "]"); !e.empty()) return e;
    anyDriven |= d.wheels[i].driven;
    anySteered |= d.wheels[i].steered;
  }
  // idealTimeTo averages over the driven wheels, so there must be at least one to divide by.
  if (!anyDriven) return "wheels: no wheel is driven";
  if (!anySteered) return "wheels: no wheel is steered";
  if (d.torqueCurve.size() < 2) return "engine.torqueCurve: needs at least 2 points";
  float peak = 0.f;
  for (std::size_t i = 0; i < d.torqueCurve.size(); ++i) {
    const TorquePoint& p = d.torqueCurve[i];
    if (!nonNegative(p.rpm) || !nonNegative(p.torque))
      return "engine.torqueCurve: rpm and torque must be 0 or more";
    // Strictly rising, because engineTorqueAt divides by the gap between neighbouring points, and
    // two equal speeds would make that zero.
    if (i > 0 && !(p.rpm > d.torqueCurve[i - 1].rpm))
      return "engine.torqueCurve: rpm must rise from point to point";
    peak = std::max(peak, p.torque);
  }
  // A curve of zeros passes the checks in the loop, so the peak has to be tested separately.
  if (!(peak > 0.f)) return "engine.torqueCurve: the engine gives no torque";
  if (!positive(d.idleRpm)) return "engine.idleRpm: must be above 0";
  // An infinite limit would pass the comparison, so it is refused explicitly. The shift points are
  // bounded by this value and need no such test of their own.
  if (!(d.revLimit > d.idleRpm) || !std::isfinite(d.revLimit))
    return "engine.revLimit: must be above idleRpm";
  if (!(d.upshiftRpm > d.idleRpm && d.upshiftRpm <= d.revLimit))
    return "engine.upshiftRpm: must lie between idleRpm and revLimit";
  if (!(d.downshiftRpm >= d.idleRpm && d.downshiftRpm < d.upshiftRpm))
    return "engine.downshiftRpm: must lie between idleRpm and upshiftRpm";
  if (!(d.engineBraking >= 0.f && d.engineBraking <= 1.f)) return "engine.braking: must be in 0..1";
  if (d.gearRatios.empty()) return "gearbox.ratios: needs at least one forward gear";
  // Example for the shift check below: with an upshift at 6000 rpm, going from ratio 3.0 to 2.0
  // drops the engine to 6000 * 2 / 3 = 4000 rpm, so a downshiftRpm of 4000 or more is refused. The
  // index counts from 0, so i in the message is the lower gear's number and i + 1 the higher
  // one's.
  for (std::size_t i = 0; i < d.gearRatios.size(); ++i) {
    if (!positive(d.gearRatios[i])) return "gearbox.ratios: every ratio must be above 0";
    if (i > 0 && !(d.gearRatios[i] < d.gearRatios[i - 1]))
      return "gearbox.ratios: must fall from first to top";
    // After an upshift the engine must stay above the downshift point, or the box hunts.
    if (i > 0 && !(d.upshiftRpm * d.gearRatios[i] / d.gearRatios[i - 1] > d.downshiftRpm))
      return "engine.downshiftRpm: too high for the step from gear " + std::to_string(i) + " to " +
             std::to_string(i + 1);
  }
  if (!positive(d.reverseRatio)) return "gearbox.reverse: must be above 0";
  if (!positive(d.finalDrive)) return "gearbox.finalDrive: must be above 0";
  if (!(d.drivetrainEfficiency > 0.f && d.drivetrainEfficiency <= 1.f))
    return "gearbox.efficiency: must be in (0, 1]";
  if (!nonNegative(d.brakeTorque)) return "brakes.torque: must not be negative";
  if (!nonNegative(d.handbrakeTorque)) return "brakes.handbrakeTorque: must not be negative";
  if (!(d.steerLock > 0.f && d.steerLock <= 60.f)) return "steering.lock: must be in (0, 60] degrees";
  if (!(d.steerLockAtSpeed >= 0.f && d.steerLockAtSpeed <= d.steerLock))
    return "steering.lockAtSpeed: must be in 0..lock";
  // The steering divides the car's speed by this to blend between the two locks.
  if (!positive(d.steerSpeedKmh)) return "steering.speedKmh: must be above 0";
  if (!positive(d.steerRate)) return "steering.rate: must be above 0";
  if (!nonNegative(d.antiRoll)) return "antiRoll: must not be negative";
  if (!nonNegative(d.dragCoefficient)) return "drag.air: must not be negative";
  if (!nonNegative(d.rollingResistance)) return "drag.rolling: must not be negative";
  if (!nonNegative(d.topSpeedKmh)) return "topSpeedKmh: must not be negative";
  if (!positive(d.reverseTopSpeedKmh)) return "reverseTopSpeedKmh: must be above 0";
  return {};
}

// The file's JSON, or why it has none: unreadable, or not JSON (with the byte where it broke).
static std::optional<json> readJsonFile(const std::string& path, std::string& why) {
  std::string readError;
  const std::optional<std::string> text = readWholeFile(path, &readError);
  if (!text) {
    why = readError.empty() ? "cannot be read" : readError;
    return std::nullopt;
  }
  // parse_error derives from json::exception, so it must be caught first or the byte position
  // would be lost.
  try {
    return json::parse(*text);
  } catch (const json::parse_error& e) {
    why = std::string(e.what()) + " (byte " + std::to_string(e.byte) + ")";
  } catch (const json::exception& e) {  // a number too large for any type
    why = e.what();
  }
  return std::nullopt;
}

// `error` may be null, and is written only on failure. On success it keeps its old text, so
// callers should test the returned optional instead.
std::optional<CarDefinition> loadCarDefinition(const std::string& path, std::string* error) {
  auto report = [&](const std::string& why) {
    if (error) *error = "car definition " + path + ": " + why;
    return std::nullopt;
  };
  std::string why;
  const std::optional<json> parsed = readJsonFile(path, why);
  if (!parsed) return report(why);
  const json& j = *parsed;
  CarDefinition def;
  Reader r;
  try {
    readDefinition(r, j, def);
  } catch (const json::exception& e) {  // e.g. a number out of float's range
    // If a field had already failed before the exception, fail() keeps that earlier and more exact
    // message.
    r.fail("(file)", e.what());
  }
  // Must come before the validator: a half-read definition would break some range rule and report
  // that instead of the real cause.
  if (!r.ok()) return report(r.error);
  if (std::string why = validateCarDefinition(def); !why.empty()) return report(why);
  return def;
}

// All or nothing: one bad entry refuses the whole catalogue. The paths keep the order of the file,
// duplicates included, and the car files themselves are not opened here.
std::optional<std::vector<std::string>> loadCarCatalogue(const std::string& path, std::string* error) {
  auto report = [&](const std::string& why) {
    if (error) *error = "car catalogue " + path + ": " + why;
    return std::nullopt;
  };
  std::string why;
  const std::optional<json> parsed = readJsonFile(path, why);
  if (!parsed) return report(why);
  const json& j = *parsed;
  const auto cars = j.is_object() ? j.find("cars") : j.end();
  // The object test comes first, so the iterator is dereferenced only when it came from a real
  // lookup that found something.
  if (!j.is_object() || cars == j.end() || !cars->is_array() || cars->empty())
    return report("expected {\"cars\": [\"file.json\", ...]} with at least one car");
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::vector<std::string> paths;
  for (const json& c : *cars) {
    // An entry that is not a string becomes empty text and fails the same test; the message then
    // shows its raw JSON. Both kinds of slash are refused on every platform. In a catalogue at
    // data/cars.json, "a.json" gives data/a.json, while "sub/a.json" is refused.
    const std::string name = c.is_string() ? c.get<std::string>() : std::string();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos)
      return report("\"" + (c.is_string() ? name : c.dump()) + "\" is not a plain file name");
    paths.push_back((folder / name).string());
  }
  return paths;
}

// Straight lines between the curve's points and no torque outside them, so the result drops to 0
// just past the last point instead of holding its value.
float engineTorqueAt(const CarDefinition& d, float rpm) {
  const auto& c = d.torqueCurve;
  if (c.empty() || rpm < c.front().rpm || rpm > c.back().rpm) return 0.f;
  for (std::size_t i = 1; i < c.size(); ++i) {
    if (rpm <= c[i].rpm) {
      // The first point at or above rpm ends the segment. Between (1000, 100) and (3000, 200),
      // 2000 rpm gives t = 0.5 and 150 N·m.
      const float t = (rpm - c[i - 1].rpm) / (c[i].rpm - c[i - 1].rpm);
      return c[i - 1].torque + (c[i].torque - c[i - 1].torque) * t;
    }
  }
  // Reached by a one-point curve asked for exactly its own rpm, since the loop then has no segment
  // to try.
  return c.back().torque;
}

// Simulates a full-throttle start from rest in 5 ms steps, using at each step whichever gear
// pushes hardest, as if shifts took no time. The result is in seconds. It is infinite for an
// invalid definition, for a speed not reached within 120 simulated seconds, or when the car stops
// gaining speed first. A target of 0 or less gives 0.
float idealTimeTo(const CarDefinition& d, float kmh) {
  if (!validateCarDefinition(d).empty()) return std::numeric_limits<float>::infinity();
  float radius = 0.f, drivenShare = 0.f, grip = 0.f;
  int driven = 0;
  for (const WheelDefinition& w : d.wheels) {
    if (!w.driven) continue;
    radius += w.radius;
    grip += w.frictionSlip;
    ++driven;
  }
  radius /= static_cast<float>(driven);
  grip /= static_cast<float>(driven);
  drivenShare = static_cast<float>(driven) / static_cast<float>(d.wheels.size());
  // The most the driven tyres can push, with the weight shared equally between all wheels wherever
  // the centre of mass is. For 1000 kg, a grip of 1.0 and two driven wheels out of four: 1000 *
  // 9.81 * 0.5 = 4905 N.
  const float traction = grip * d.mass * kGravity * drivenShare;
  const float target = kmh / 3.6f;
  const float dt = 0.005f;
  float v = 0.f;
  for (float t = 0.f; t < 120.f; t += dt) {
    if (v >= target) return t;
    float best = 0.f;
    for (float ratio : d.gearRatios) {
      const float total = ratio * d.finalDrive;
      // At 10 m/s with a 0.3 m wheel and a total ratio of 12, the engine turns at about 3820 rpm.
      // Near standstill the wheels would ask for almost none, where the curve may give no torque,
      // so the engine is held at idle speed as if the clutch slipped.
      const float rpm = std::max(d.idleRpm, v / radius * total * kRadPerSecToRpm);
      // A gear that would over-rev is left out. Once all of them do, `best` stays 0 and the force
      // test below ends the run.
      if (rpm > d.revLimit) continue;
      // 200 N·m through a total ratio of 12 at 0.9 efficiency on a 0.3 m wheel is 7200 N, which
      // the traction limit may then cut.
      best = std::max(best, engineTorqueAt(d, rpm) * total * d.drivetrainEfficiency / radius);
    }
    const float force = std::min(best, traction) - d.dragCoefficient * v * v - d.rollingResistance * v;
    // The force depends only on v, so once it is not positive the speed would never rise again and
    // waiting longer cannot help.
    if (force <= 0.f) break;
    v += force / d.mass * dt;
  }
  return std::numeric_limits<float>::infinity();
}

}  // namespace engine
