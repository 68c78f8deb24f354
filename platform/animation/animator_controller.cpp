/*
 * Turns animator controller JSON into a finished AnimatorController and looks up its parameters,
 * layers and states by hash. loadFile() reads the bytes and passes them to parse(), which creates
 * the controller and has a ControllerParser fill it in place. read() takes the parameters first,
 * then declares every layer with its states, then reads the state bodies and transitions, because
 * each step stores indexes into what the earlier ones built. A fault at any depth unwinds as an
 * exception to parse(), which logs it and returns null, so callers get a complete controller or
 * nothing. parameterIndex() also serves the parser, so its sorted table has to be usable while
 * parameters are still being added.
 */
#include "platform/animation/animator_controller.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/log/log.h"

namespace engine {

using nlohmann::json;

namespace {
// Not derived from std::exception, so parse() needs its own handler for it. The message describes
// the fault and its place in the document; parse() puts the source name in front.
struct ParseError {
  std::string message;
};
}  // namespace

// Reads the JSON form into an AnimatorController; the first fault found is
// thrown as a ParseError and reported by parse() with the source name.
class ControllerParser {
 public:
  // Expects a newly made controller, since reading appends to its tables, and keeps only a
  // reference, so the controller must outlive the parser.
  explicit ControllerParser(AnimatorController& c) : c_(c) {}

  // Order matters here: transitions, speed parameters and root motion look parameters up by name,
  // so "parameters" is read before any layer body. "parameters" may be left out, while "layers"
  // must be there and hold at least one entry.
  void read(const json& root) {
    if (!root.is_object()) fail("the document is not a JSON object");
    keys(root, "controller", {"name", "parameters", "layers"});
    c_.name_ = optString(root, "name", "the controller");
    if (root.contains("parameters")) {
      for (const json& p : arrayOf(root, "parameters", "the controller")) readParameter(p);
    }
    const json& layers = arrayOf(root, "layers", "the controller");
    if (layers.empty()) fail("\"layers\" is empty: a controller needs at least one layer");
    // States first, so transitions can name states declared after them.
    for (const json& l : layers) declareLayer(l);
    // declareLayer() appended exactly one layer for each JSON entry or threw, so index i means the
    // same layer on both sides.
    for (std::size_t i = 0; i < layers.size(); ++i) readLayerBody(layers[i], c_.layers_[i]);
    std::sort(c_.parameterByHash_.begin(), c_.parameterByHash_.end());
    // The clip table has held default entries since declareLayer(). It is filled only now because
    // length and loop are set by readState().
    for (const auto& l : c_.layers_)
      for (const auto& s : l.states) c_.stateClips_[s.globalIndex] = StateClip{s.length, s.loop};
  }

 private:
  [[noreturn]] static void fail(std::string m) { throw ParseError{std::move(m)}; }

  // Refuses any key outside the allowed list, so a misspelling such as "lenght" is reported
  // instead of leaving the default quietly in force. The value must already be known to be an
  // object: asking an iterator over another kind of JSON value for its key throws an error from
  // the library, without our wording.
  static void keys(const json& obj, const std::string& where, std::initializer_list<const char*> allowed) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      bool ok = false;
      for (const char* a : allowed) ok = ok || it.key() == a;
      if (!ok) fail("unknown key \"" + it.key() + "\" in " + where);
    }
  }

  // Returns a reference into the parsed document, not a copy, so the result is good only as long
  // as the root value lives.
  static const json& arrayOf(const json& obj, const char* key, const std::string& where) {
    if (!obj.contains(key)) fail("\"" + std::string(key) + "\" is missing in " + where);
    const json& a = obj.at(key);
    if (!a.is_array()) fail("\"" + std::string(key) + "\" in " + where + " is not an array");
    return a;
  }

  // Only an absent key gives the fallback. A key that is present with another type, null included,
  // is a fault; optNumber() and optBool() follow the same rule.
  static std::string optString(const json& obj, const char* key, const std::string& where,
                               std::string fallback = {}) {
    if (!obj.contains(key)) return fallback;
    const json& v = obj.at(key);
    if (!v.is_string()) fail("\"" + std::string(key) + "\" in " + where + " is not a string");
    return v.get<std::string>();
  }

  // Checks that the value is an object before anything else, which is why callers run it ahead of
  // keys(). A missing name and an empty one are refused alike.
  static std::string needName(const json& obj, const std::string& where) {
    if (!obj.is_object()) fail(where + " is not a JSON object");
    std::string n = optString(obj, "name", where);
    if (n.empty()) fail(where + " has no \"name\"");
    return n;
  }

  static float optNumber(const json& obj, const char* key, const std::string& where, float fallback) {
    if (!obj.contains(key)) return fallback;
    const json& v = obj.at(key);
    if (!v.is_number()) fail("\"" + std::string(key) + "\" in " + where + " is not a number");
    const double d = v.get<double>();
    if (!std::isfinite(d)) fail("\"" + std::string(key) + "\" in " + where + " is not finite");
    return static_cast<float>(d);
  }

  static bool optBool(const json& obj, const char* key, const std::string& where, bool fallback) {
    if (!obj.contains(key)) return fallback;
    const json& v = obj.at(key);
    if (!v.is_boolean()) fail("\"" + std::string(key) + "\" in " + where + " is not true or false");
    return v.get<bool>();
  }

  // Distinct names must not share a hash, or look-ups would confuse them.
  void claimHash(int hash, const std::string& name) {
    // emplace() leaves an existing entry alone, so the first owner of a hash stays on record. The
    // same text may claim its hash again, as when two layers each have a state "Idle"; only a
    // different text is a fault.
    auto [it, inserted] = hashes_.emplace(hash, name);
    if (!inserted && it->second != name)
      fail("the names \"" + it->second + "\" and \"" + name + "\" have the same hash; rename one");
  }

  // Checks and appends one parameter. Its type must be spelled exactly as in the branches below,
  // and the type decides which default field is filled; the others keep their initial values.
  void readParameter(const json& p) {
    const std::string name = needName(p, "a parameter");
    const std::string where = "parameter \"" + name + "\"";
    keys(p, where, {"name", "type", "default"});
    if (c_.parameterIndex(animatorHash(name)) >= 0) fail("parameter \"" + name + "\" is declared twice");
    AnimatorControllerParameter out;
    out.name = name;
    out.nameHash = animatorHash(name);
    const std::string type = optString(p, "type", where);
    if (type == "Float") {
      out.type = AnimatorControllerParameterType::Float;
      out.defaultFloat = optNumber(p, "default", where, 0.f);
    } else if (type == "Int") {
      out.type = AnimatorControllerParameterType::Int;
      const float d = optNumber(p, "default", where, 0.f);
      // The floor test refuses fractions: 2.5 has floor 2 and fails, while -3 equals its floor and
      // passes. The bound of 2.0e9 stays below the largest 32-bit int, 2147483647, so the cast
      // that follows cannot overflow.
      if (d != std::floor(d) || std::fabs(d) > 2.0e9f) fail("\"default\" in " + where + " is not an integer");
      out.defaultInt = static_cast<int>(d);
    } else if (type == "Bool") {
      out.type = AnimatorControllerParameterType::Bool;
      out.defaultBool = optBool(p, "default", where, false);
    } else if (type == "Trigger") {
      out.type = AnimatorControllerParameterType::Trigger;
      if (p.contains("default")) fail(where + ": a trigger has no default");
    } else {
      fail(where + " has type \"" + type + "\"; expected Float, Int, Bool or Trigger");
    }
    claimHash(out.nameHash, name);
    // The size is taken before the push_back below, so it is the index the new parameter is about
    // to get. Swapping the two lines would make every entry point one too far.
    c_.parameterByHash_.emplace_back(out.nameHash, static_cast<int>(c_.parameters_.size()));
    c_.parameters_.push_back(std::move(out));
    // Sorted again after each parameter because the duplicate check for the next one goes through
    // parameterIndex(), whose binary search needs sorted entries.
    std::sort(c_.parameterByHash_.begin(), c_.parameterByHash_.end());
  }

  // Turns a name into the index that conditions, speed parameters and root motion terms store. It
  // does not check the type; each caller does that for its own use.
  int parameterNamed(const std::string& name, const std::string& where) const {
    const int i = c_.parameterIndex(animatorHash(name));
    if (i < 0) fail(where + " uses the parameter \"" + name + "\", which is not declared");
    return i;
  }

  // First pass over a layer: records its name, weight and states with their names, hashes and
  // global indexes, and leaves clips, transitions and the default state to readLayerBody(). Other
  // keys of a state are not looked at until readState().
  void declareLayer(const json& l) {
    const std::string name = needName(l, "a layer");
    const std::string where = "layer \"" + name + "\"";
    keys(l, where, {"name", "weight", "defaultState", "states", "anyStateTransitions"});
    for (const auto& other : c_.layers_)
      if (other.name == name) fail("layer \"" + name + "\" is declared twice");
    AnimatorLayerDef out;
    out.name = name;
    out.nameHash = animatorHash(name);
    claimHash(out.nameHash, name);
    out.defaultWeight = optNumber(l, "weight", where, 1.f);
    // A weight outside the range is refused rather than clamped; 0 and 1 themselves are allowed.
    if (out.defaultWeight < 0.f || out.defaultWeight > 1.f)
      fail("\"weight\" in " + where + " is outside [0, 1]");
    const json& states = arrayOf(l, "states", where);
    if (states.empty()) fail(where + " has no states");
    for (const json& s : states) {
      AnimatorStateDef st;
      st.name = needName(s, "a state of " + where);
      for (const auto& other : out.states)
        if (other.name == st.name) fail("state \"" + st.name + "\" is declared twice in " + where);
      // The short name needs to be unique only within its layer. The full path tells equal names
      // apart: "Idle" in layers "Base" and "Arms" gives "Base.Idle" and "Arms.Idle".
      st.fullPath = name + "." + st.name;
      st.nameHash = animatorHash(st.name);
      st.fullPathHash = animatorHash(st.fullPath);
      claimHash(st.nameHash, st.name);
      claimHash(st.fullPathHash, st.fullPath);
      // Adding one clip entry per state keeps the table size equal to the next free index, counted
      // across layers. With 3 states in the first layer and 2 in the second, the second layer's
      // states get 3 and 4.
      st.globalIndex = static_cast<int>(c_.stateClips_.size());
      c_.stateClips_.emplace_back();
      out.states.push_back(std::move(st));
    }
    c_.layers_.push_back(std::move(out));
  }

  // Searches one layer only, so a transition or default state cannot lead into another layer. The
  // result is an index into that layer's states, not a global index.
  int stateNamed(const AnimatorLayerDef& layer, const std::string& name, const std::string& where) const {
    for (std::size_t i = 0; i < layer.states.size(); ++i)
      if (layer.states[i].name == name) return static_cast<int>(i);
    // No return is needed after this, as fail() always throws.
    fail(where + " goes to \"" + name + "\", which is not a state of layer \"" + layer.name + "\"");
  }

  void readLayerBody(const json& l, AnimatorLayerDef& layer) {
    const std::string where = "layer \"" + layer.name + "\"";
    // Without this key the default state keeps its initial index 0, the first state listed.
    if (l.contains("defaultState"))
      layer.defaultState = stateNamed(layer, optString(l, "defaultState", where), where);
    // declareLayer() has already checked that "states" is there and is an array, and built
    // layer.states from it in the same order, so both can be walked with one index.
    const json& states = l.at("states");
    for (std::size_t i = 0; i < states.size(); ++i) readState(states[i], layer, layer.states[i]);
    if (l.contains("anyStateTransitions")) {
      for (const json& t : arrayOf(l, "anyStateTransitions", where))
        layer.anyStateTransitions.push_back(
            readTransition(t, layer, "an any-state transition of " + where, true));
    }
  }

  // Second pass over a state, filling in the entry that declareLayer() made. Transitions can be
  // resolved here because all states of the layer already have their names.
  void readState(const json& s, const AnimatorLayerDef& layer, AnimatorStateDef& st) {
    const std::string where = "state \"" + st.fullPath + "\"";
    keys(s, where,
         {"name", "clip", "length", "loop", "speed", "speedParameter", "rootMotion", "behaviours",
          "transitions"});
    st.clip = optString(s, "clip", where);
    st.length = optNumber(s, "length", where, 1.f);
    // Zero is refused as well as negative values, so each state that is read has a positive
    // length, 1 second if none is given.
    if (st.length <= 0.f) fail("\"length\" in " + where + " must be greater than 0");
    st.loop = optBool(s, "loop", where, false);
    st.speed = optNumber(s, "speed", where, 1.f);
    if (s.contains("speedParameter")) {
      const int p = parameterNamed(optString(s, "speedParameter", where), where);
      // An Int parameter is refused here, although root motion terms accept one.
      if (c_.parameters_[p].type != AnimatorControllerParameterType::Float)
        fail("\"speedParameter\" of " + where + " is not a Float parameter");
      st.speedParameter = p;
    }
    if (s.contains("rootMotion")) st.rootMotion = readRootMotion(s.at("rootMotion"), where);
    // Behaviour names of all states share one list, and each state keeps a range in it. The start
    // is taken before its names are appended: if the list holds 2 names and this state adds 3,
    // begin is 2 and count is 3. A state without behaviours gets a count of 0. The range stays
    // unbroken because nothing else appends in between.
    st.behaviourBegin = static_cast<int>(c_.behaviourNames_.size());
    if (s.contains("behaviours")) {
      for (const json& b : arrayOf(s, "behaviours", where)) {
        if (!b.is_string() || b.get<std::string>().empty())
          fail("a behaviour of " + where + " is not a name");
        c_.behaviourNames_.push_back(b.get<std::string>());
      }
    }
    st.behaviourCount = static_cast<int>(c_.behaviourNames_.size()) - st.behaviourBegin;
    if (s.contains("transitions")) {
      for (const json& t : arrayOf(s, "transitions", where))
        st.transitions.push_back(readTransition(t, layer, "a transition of " + where, false));
    }
  }

  // Reduces three spellings to constant + scale * parameter. The number 3 gives constant 3 and no
  // parameter; "Speed" gives 0 + 1 * Speed; {"parameter": "Speed", "scale": 2, "offset": 1} gives
  // 1 + 2 * Speed.
  RootMotionTerm readTerm(const json& v, const std::string& where) const {
    RootMotionTerm t;
    // Shared by the string and object forms. Bool and Trigger parameters are refused, since a term
    // needs a number to multiply.
    auto numericParameter = [&](const std::string& name) {
      const int p = parameterNamed(name, where);
      const auto type = c_.parameters_[p].type;
      if (type != AnimatorControllerParameterType::Float && type != AnimatorControllerParameterType::Int)
        fail(where + " follows \"" + name + "\", which is not a Float or Int parameter");
      return p;
    };
    if (v.is_number()) {
      t.constant = static_cast<float>(v.get<double>());
    } else if (v.is_string()) {
      t.parameter = numericParameter(v.get<std::string>());
    } else if (v.is_object()) {
      keys(v, where, {"parameter", "scale", "offset"});
      t.parameter = numericParameter(optString(v, "parameter", where));
      t.scale = optNumber(v, "scale", where, 1.f);
      t.constant = optNumber(v, "offset", where, 0.f);
    } else {
      fail(where +
           ": a root motion value is a number, a parameter name or {\"parameter\", \"scale\", \"offset\"}");
    }
    return t;
  }

  // Reads one state's root motion. Components left out keep a constant of 0 and no parameter, so
  // they add no movement.
  RootMotionDef readRootMotion(const json& r, const std::string& state) const {
    const std::string where = "the root motion of " + state;
    if (!r.is_object()) fail(where + " is not a JSON object");
    keys(r, where, {"velocity", "yawRate", "scale"});
    RootMotionDef out;
    // Set by the presence of "rootMotion" alone: even an empty object makes it active, with zero
    // velocity and yaw rate.
    out.active = true;
    const float scale = optNumber(r, "scale", where, 1.f);
    if (r.contains("velocity")) {
      const json& v = r.at("velocity");
      if (!v.is_array() || v.size() != 3) fail("\"velocity\" in " + where + " is not an array of 3 values");
      for (int i = 0; i < 3; ++i) {
        out.velocity[i] = readTerm(v[static_cast<std::size_t>(i)], where);
        // The common scale multiplies both parts, so the whole term grows by it. With a common
        // scale of 3, a term of 1 + 2 * p becomes 3 + 6 * p; at p = 0.5 that is 6, three times the
        // former 2. It applies to the velocity only; yawRate is stored as read.
        out.velocity[i].constant *= scale;
        out.velocity[i].scale *= scale;
      }
    }
    if (r.contains("yawRate")) out.yawRate = readTerm(r.at("yawRate"), where);
    return out;
  }

  // Reads a transition from a state or, with anyState set, from the layer's any-state list. The
  // two differ in the keys they accept and in the wording of errors. The layer must have all its
  // states declared, since "to" is resolved at once.
  AnimatorStateTransition readTransition(const json& t, const AnimatorLayerDef& layer,
                                         const std::string& where, bool anyState) {
    if (!t.is_object()) fail(where + " is not a JSON object");
    if (anyState)
      keys(t, where,
           {"to", "conditions", "exitTime", "duration", "fixedDuration", "offset", "canTransitionToSelf"});
    else
      keys(t, where, {"to", "conditions", "exitTime", "duration", "fixedDuration", "offset"});
    AnimatorStateTransition out;
    const std::string to = optString(t, "to", where);
    if (to.empty()) fail(where + " has no \"to\"");
    out.destination = stateNamed(layer, to, where);
    // From here on errors also name the destination, which tells apart several transitions of the
    // same state.
    const std::string here = where + " to \"" + to + "\"";
    // The presence of the key switches the exit time on, so an explicit 0 counts as an exit time
    // and is not the same as leaving it out.
    if (t.contains("exitTime")) {
      out.hasExitTime = true;
      out.exitTime = optNumber(t, "exitTime", here, 1.f);
      if (out.exitTime < 0.f) fail("\"exitTime\" in " + here + " is negative");
    }
    out.duration = optNumber(t, "duration", here, 0.f);
    if (out.duration < 0.f) fail("\"duration\" in " + here + " is negative");
    out.fixedDuration = optBool(t, "fixedDuration", here, true);
    out.offset = optNumber(t, "offset", here, 0.f);
    // For a transition from a state this gives false, because keys() has already refused the key
    // there.
    out.canTransitionToSelf = optBool(t, "canTransitionToSelf", here, false);
    if (t.contains("conditions")) {
      for (const json& c : arrayOf(t, "conditions", here)) out.conditions.push_back(readCondition(c, here));
    }
    // Without either it would fire on every frame.
    if (out.conditions.empty() && !out.hasExitTime) fail(here + " has neither conditions nor an exit time");
    return out;
  }

  // Reads one test on a parameter. Whether the mode suits the parameter's type is settled here, so
  // a mismatch is reported at load time.
  AnimatorCondition readCondition(const json& c, const std::string& where) const {
    if (!c.is_object()) fail("a condition of " + where + " is not a JSON object");
    keys(c, "a condition of " + where, {"parameter", "mode", "threshold"});
    AnimatorCondition out;
    const std::string name = optString(c, "parameter", where);
    out.parameter = parameterNamed(name, where);
    const auto type = c_.parameters_[out.parameter].type;
    const std::string mode = optString(c, "mode", where);
    using M = AnimatorConditionMode;
    using T = AnimatorControllerParameterType;
    static const std::pair<const char*, M> kModes[] = {{"If", M::If},           {"IfNot", M::IfNot},
                                                       {"Greater", M::Greater}, {"Less", M::Less},
                                                       {"Equals", M::Equals},   {"NotEqual", M::NotEqual}};
    bool found = false;
    // Mode names must match exactly, including case. A missing "mode" matches nothing either and
    // ends in the error below.
    for (const auto& [n, m] : kModes)
      if (mode == n) out.mode = m, found = true;
    if (!found)
      fail(where + ": condition mode \"" + mode + "\" is not If, IfNot, Greater, Less, Equals or NotEqual");
    const bool flag = type == T::Bool || type == T::Trigger;
    // If and IfNot need a Bool or Trigger, Greater and Less a Float or Int, and Equals and
    // NotEqual an Int. So Equals on a Float is refused, while Greater on the same parameter
    // passes.
    const bool ok = (out.mode == M::If || out.mode == M::IfNot)       ? flag
                    : (out.mode == M::Greater || out.mode == M::Less) ? !flag
                                                                      : type == T::Int;
    if (!ok) fail(where + ": mode \"" + mode + "\" cannot test the parameter \"" + name + "\"");
    // Numeric tests must state their threshold, with no silent default. For Bool and Trigger the
    // field stays at 0.
    if (!flag) {
      if (!c.contains("threshold")) fail(where + ": the condition on \"" + name + "\" has no \"threshold\"");
      out.threshold = optNumber(c, "threshold", where, 0.f);
    }
    return out;
  }

  AnimatorController& c_;
  // Hash to the name that owns it, shared by parameters, layers, short state names and full paths.
  // It exists only during parsing.
  std::map<int, std::string> hashes_;
};

std::shared_ptr<const AnimatorController> AnimatorController::parse(std::string_view jsonText,
                                                                    std::string_view sourceName) {
  auto c = std::make_shared<AnimatorController>();
  // The handler for json::parse_error has to come before the one for std::exception, its base
  // class, or it would not be reached. On any of the three, the half-filled controller is released
  // when the pointer goes out of scope.
  try {
    const json root = json::parse(jsonText.begin(), jsonText.end());
    ControllerParser(*c).read(root);
  } catch (const json::parse_error& e) {
    Debug::error("animator controller \"" + std::string(sourceName) + "\": not valid JSON (" + e.what() +
                 ")");
    return nullptr;
  } catch (const ParseError& e) {
    Debug::error("animator controller \"" + std::string(sourceName) + "\": " + e.message);
    return nullptr;
  } catch (const std::exception& e) {
    // Catches what is neither bad syntax nor a ParseError, such as the library's out-of-range
    // error for a number like 1e999.
    Debug::error("animator controller \"" + std::string(sourceName) + "\": " + e.what());
    return nullptr;
  }
  // A controller without a name takes the source name without folders and extension:
  // "npc/Walker.json" gives "Walker".
  if (c->name_.empty()) c->name_ = std::filesystem::path(std::string(sourceName)).stem().string();
  return c;
}

// An unreadable file is logged here and gives null. An empty file can be opened, so it goes on to
// parse() and is reported there as invalid JSON.
std::shared_ptr<const AnimatorController> AnimatorController::loadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Debug::error("animator controller \"" + file.string() + "\": the file cannot be read");
    return nullptr;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return parse(text.str(), file.string());
}

// Binary search that needs parameterByHash_ sorted. Pairs compare by hash, then index, and as
// indexes start at 0, a key with -1 sorts just before the entry with the same hash. With entries
// (5,1) and (9,0), looking up 9 lands on (9,0) and returns 0; looking up 7 lands there too, but
// the hash differs, so the result is -1.
int AnimatorController::parameterIndex(int nameHash) const {
  auto it =
      std::lower_bound(parameterByHash_.begin(), parameterByHash_.end(), std::pair<int, int>(nameHash, -1));
  return it != parameterByHash_.end() && it->first == nameHash ? it->second : -1;
}

int AnimatorController::layerIndex(int nameHash) const {
  for (std::size_t i = 0; i < layers_.size(); ++i)
    if (layers_[i].nameHash == nameHash) return static_cast<int>(i);
  return -1;
}

// A layer index out of range gives -1, just as an unknown state does, so the -1 of a failed
// layerIndex() can be passed straight in. The result counts within the layer; it is not the
// globalIndex used for stateClips().
int AnimatorController::stateIndex(int layer, int hash) const {
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) return -1;
  const auto& states = layers_[static_cast<std::size_t>(layer)].states;
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].fullPathHash == hash || states[i].nameHash == hash) return static_cast<int>(i);
  return -1;
}

}  // namespace engine
