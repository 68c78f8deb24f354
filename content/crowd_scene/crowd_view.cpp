/*
 * Supplies the viewer with colours, picking, inspector text, stored settings and an opening
 * camera, all without touching a window. Colours are written straight into each figure's `top`, so
 * returning to the original looks means asking the template again. Picking and the opening camera
 * share one ray test that sees through the crowd's own bodies but stops at the city. Settings are
 * read field by field over the defaults, so one bad value does not cost the others.
 */
#include "content/crowd_scene/crowd_view.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "content/crowd_scene/crowd_stats.h"
#include "crowd/body/gajo_follower.h"
#include "crowd/body/interaction_handler.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/mind/markov_template.h"
#include "crowd/mind/population_log.h"
#include "crowd/population/citizen_factory.h"
#include "crowd/population/gajo_worker.h"
#include "platform/app/application.h"
#include "platform/core/game_object.h"
#include "platform/files/atomic_file.h"
#include "platform/graphics/figure.h"
#include "platform/graphics/picking.h"
#include "platform/physics/physics.h"
#include "platform/resources/resources.h"

namespace content {
namespace {

using Crowd::GajoCitizen;
using engine::Color;
using State = GajoCitizen::GajoState;

// Pleasure, arousal and dominance: the three axes of personality, mood and emotion.
std::string pad(const engine::Vec3& v) {
  char text[128];
  std::snprintf(text, sizeof text, "pleasure %.2f  arousal %.2f  dominance %.2f", v.x, v.y, v.z);
  return text;
}

// The three chemicals; -1 marks one the citizen does not carry.
std::string chemicals(const engine::Vec3& v) {
  // Any negative value reads as none, while zero is a carried chemical at 0.00: (0.5, -1, 0) gives
  // "chemical 0 0.50  chemical 1 none  chemical 2 0.00".
  std::string out;
  for (int i = 0; i < 3; ++i) {
    char text[48];
    if (v[i] < 0.f)
      std::snprintf(text, sizeof text, "%schemical %d none", i ? "  " : "", i);
    else
      std::snprintf(text, sizeof text, "%schemical %d %.2f", i ? "  " : "", i, v[i]);
    out += text;
  }
  return out;
}

std::string num(double v, int decimals = 2) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// The colour of the template a clone was made from ("CitizenA(Clone)12").
std::optional<Color> templateColour(const engine::GameObject& g) {
  // Lives for the whole run and holds successes only; a name whose template or figure was not
  // found is looked up again on the next call.
  static std::map<std::string, Color, std::less<>> cache;
  const std::string& name = g.name();
  // Without "(Clone)" find returns npos and substr keeps the whole name, so an object named like
  // its template works too.
  const std::string base = name.substr(0, name.find("(Clone)"));
  if (auto it = cache.find(base); it != cache.end()) return it->second;
  const engine::GameObject* t = engine::Resources::loadTemplate("Hivara/Characters/" + base);
  const engine::FigureRenderer* r = t ? t->getComponent<engine::FigureRenderer>() : nullptr;
  if (!r) return std::nullopt;
  cache.emplace(base, r->top);
  return r->top;
}

const char* stateTitle(int state) {
  // The returned text belongs to stateList and is valid only while that list is unchanged; a
  // number outside the list gives "-".
  const auto& states = Crowd::MarkovTemplate::stateList;
  return state >= 0 && state < static_cast<int>(states.size())
             ? states[static_cast<std::size_t>(state)].titulo.c_str()
             : "-";
}

}  // namespace

Color dietClassColour(int dietClass) {
  static constexpr Color kClasses[8] = {
      {0.90f, 0.10f, 0.29f, 1.f}, {0.24f, 0.71f, 0.29f, 1.f}, {0.26f, 0.39f, 0.85f, 1.f},
      {0.57f, 0.12f, 0.71f, 1.f}, {0.27f, 0.94f, 0.94f, 1.f}, {0.94f, 0.20f, 0.90f, 1.f},
      {0.74f, 0.96f, 0.05f, 1.f}, {0.98f, 0.75f, 0.83f, 1.f},
  };
  // The second modulo brings negative numbers into range, since % keeps the sign in C++: -3
  // becomes 5, and 9 becomes 1.
  return kClasses[(dietClass % 8 + 8) % 8];
}

Color citizenColour(const GajoCitizen& c) {
  // Life state outranks diet: only INITIALIZE and VIVO go on to the genome, and a citizen without
  // one is white.
  switch (c.iEstado) {
    case State::ZOMBIE: return kZombieColour;
    case State::MORTO:
    case State::DECOMPOS: return kDeadColour;
    case State::INITIALIZE:
    case State::VIVO: break;
  }
  const Crowd::DNA* d = c.blueprint.get();
  return d && d->dna ? dietClassColour(Crowd::Log::dietClass(*d->dna)) : Color::white();
}

void paintCrowd(CrowdColouring colouring) {
  // Each call overwrites the colour from the current state, so a citizen that changes state keeps
  // its old colour until the next call.
  for (Crowd::Gajo* g : Crowd::Gajo::activeGajos()) {
    auto* body = g->gameObject().getComponent<engine::FigureRenderer>();
    if (!body) continue;
    if (colouring == CrowdColouring::Looks) {
      // If the template gives no colour, the body keeps the one it has.
      if (auto c = templateColour(g->gameObject())) body->top = *c;
    } else if (const auto* c = dynamic_cast<const GajoCitizen*>(g)) {
      body->top = citizenColour(*c);
    } else if (dynamic_cast<const Crowd::GajoWorker*>(g)) {
      body->top = kProducerColour;
    } else if (dynamic_cast<const Crowd::GajoFollower*>(g)) {
      body->top = kFollowerColour;
    }
  }
}

namespace {

// How far the ray travels before something solid of the city (a building, a
// stall, a trunk) hides what lies beyond; the crowd's own bodies don't count.
float distanceToCityHit(const engine::ViewRay& ray) {
  // The first hit that is not crowd is returned without comparing distances, so this relies on the
  // hits coming nearest first. Triggers are left out because they are not solid.
  for (const engine::RaycastHit& hit : engine::Physics::raycastAll(
           ray.origin, ray.direction, engine::Physics::kInfinity, engine::Physics::kDefaultRaycastLayers,
           engine::QueryTriggerInteraction::Ignore)) {
    // The hit object may be a child of the character, so its parents are searched as well for a
    // Gajo component.
    bool crowd = false;
    for (engine::Transform* t = hit.gameObject ? &hit.gameObject->transform() : nullptr; t && !crowd;
         t = t->parent())
      crowd = t->gameObject().getComponent<Crowd::Gajo>() != nullptr;
    if (!crowd) return hit.distance;
  }
  // Nothing hit: a distance so large that callers can compare it like any other.
  return 1e30f;
}

}  // namespace

engine::Ref<GajoCitizen> pickCitizen(const engine::ViewRay& ray, float slack) {
  // Stays empty, and is returned so, when no body qualifies.
  engine::Ref<GajoCitizen> best;
  // Nothing behind a wall: a citizen must be entered before the city is.
  float nearest = distanceToCityHit(ray) + slack;
  for (const auto& entry : Crowd::CitizenFactory::listaGajos) {
    GajoCitizen* c = entry.get();
    if (!c || !c->gameObject().activeInHierarchy()) continue;
    const auto* body = c->gameObject().getComponent<engine::FigureRenderer>();
    // Bodies that are not being drawn can't be picked.
    if (!body || !body->isActiveAndEnabled()) continue;
    engine::BoundingBox box = body->worldBounds();
    if (box.empty()) continue;
    // Widens the box by the slack on all six sides, so a ray passing just beside a thin figure
    // still meets it.
    box.min -= engine::Vec3(slack);
    box.max += engine::Vec3(slack);
    // Strictly nearer, so of two equal distances the earlier registry entry wins.
    if (const auto d = engine::intersectRay(ray, box); d && *d < nearest) {
      nearest = *d;
      best = c;
    }
  }
  return best;
}

std::vector<std::string> inspectLines(const GajoCitizen& c) {
  std::vector<std::string> out;
  out.push_back("citizen " + std::to_string(c.id) + "  " + c.gameObject().name());
  out.push_back(std::string("life state: ") + lifeStateName(c.iEstado));
  out.push_back(std::string("doing: ") + actionName(c.whatAmIDoing));
  // The snapshot lives in the behaviour, so without one the text ends after four lines.
  const Crowd::BehaviorAI* b = c.behavior.get();
  if (!b) {
    out.push_back("no behaviour yet");
    return out;
  }
  const Crowd::BehaviorAI::Snapshot& s = b->snapshot;
  out.push_back("action: " + (s.action.empty() ? std::string("-") : s.action));
  // Read from the live behaviour, unlike the snapshot values around it, so the two can differ if
  // the snapshot was taken earlier.
  out.push_back("state: " + std::to_string(b->actionPerformed) + " " + stateTitle(b->actionPerformed) +
                "  cycles " + std::to_string(b->time) + "  next in " + num(b->dispatcherSpeed) + " s");
  out.push_back("energy: " + num(s.energy) + "  connectedness: " + num(s.connectedness));
  out.push_back("chemicals: " + chemicals(s.chemicals));
  out.push_back("mood: " + pad(s.mood));
  out.push_back("emotion: " + pad(s.emotion));
  out.push_back("personality: " + pad(s.personality));
  std::string genes;
  if (s.blueprint) {
    for (std::size_t i = 0; i < s.blueprint->size(); ++i) {
      // A space goes before genes 6, 12 and so on: fifteen genes show as groups of 6, 6 and 3. Any
      // non-zero gene prints as 1.
      if (i > 0 && i % 6 == 0) genes += ' ';
      genes += (*s.blueprint)[i] != 0 ? '1' : '0';
    }
  }
  out.push_back("genome: " + (genes.empty() ? std::string("-") : genes));
  // Left out without a genome, so callers should find lines by label, not by position.
  if (s.blueprint)
    out.push_back("diet class: " + std::to_string(Crowd::Log::dietClass(*s.blueprint)) +
                  "  energy tolerance: " + num(s.energyTolerance, 0));
  out.push_back("interactions: links " + std::to_string(s.numeroInteracoes) + ", recorded " +
                std::to_string(s.totalInteractionsN) + ", cooperative " +
                std::to_string(s.totalCooperativeInteractionsW) + ", mean duration " +
                num(s.duracaoMediaInteracoes) + " s");
  if (const Crowd::InteractionHandler* h = b->Interacao())
    out.push_back("partners remembered: " + std::to_string(h->Memoria.listOfInteractionPartners.size()) +
                  (h->isInteracting ? "  (interacting)" : ""));
  return out;
}

std::string viewerSettingsPath() {
  return (std::filesystem::path(engine::Application::configPath()) / "crowdsim-viewer.json").string();
}

ViewerSettings loadViewerSettings(const std::string& path, std::string* problem) {
  ViewerSettings out;
  if (!std::filesystem::exists(path)) return out;  // the first session
  // Appends to whatever `problem` already holds, with "; " between the parts, so several bad
  // values are reported together.
  auto complain = [&](const std::string& what) {
    if (problem) *problem += (problem->empty() ? "" : "; ") + what;
  };
  std::string error;
  const auto text = engine::readWholeFile(path, &error);
  if (!text) {
    complain("cannot read " + path + ": " + error);
    return out;
  }
  // With exceptions turned off, broken text yields a discarded value, which is not an object
  // either; the one test below covers both cases.
  const nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  if (!j.is_object()) {
    complain(path + " is not a JSON object");
    return out;
  }
  if (const auto it = j.find("speed"); it != j.end()) {
    // Anything but an integer becomes 0, which the next test refuses; 4.0 is refused as well,
    // because JSON reads it as a float.
    const int speed = it->is_number_integer() ? it->get<int>() : 0;
    if (speed == 1 || speed == 4 || speed == 16)
      out.speed = speed;
    else
      complain("speed must be 1, 4 or 16");
  }
  if (const auto it = j.find("colouring"); it != j.end()) {
    // "diet & life" needs no assignment, being the default already.
    if (*it == "looks")
      out.colouring = CrowdColouring::Looks;
    else if (*it != "diet & life")
      complain("colouring must be \"diet & life\" or \"looks\"");
  }
  if (const auto it = j.find("camera"); it != j.end() && it->is_object()) {
    const auto number = [&](const char* key, float lo, float hi) -> std::optional<float> {
      const auto v = it->find(key);
      // A missing key is no problem: the value stays unset and the opening view decides.
      if (v == it->end()) return std::nullopt;
      // Written as a negated range so that NaN fails too. Both ends are allowed: a pitch of 89 is
      // kept, while 95 is reported and leaves distance and yaw as read.
      if (!v->is_number() || !(v->get<float>() >= lo && v->get<float>() <= hi)) {
        complain(std::string("camera ") + key + " out of range");
        return std::nullopt;
      }
      return v->get<float>();
    };
    out.distance = number("distance", 2.f, 1500.f);
    out.yaw = number("yaw", -3600.f, 3600.f);
    out.pitch = number("pitch", 2.f, 89.f);
  }
  return out;
}

bool saveViewerSettings(const std::string& path, const ViewerSettings& s, std::string* error) {
  nlohmann::json j{{"speed", s.speed},
                   {"colouring", s.colouring == CrowdColouring::Looks ? "looks" : "diet & life"}};
  nlohmann::json camera = nlohmann::json::object();
  // Unset values are not written, so loading finds no key and leaves them unset again.
  if (s.distance) camera["distance"] = *s.distance;
  if (s.yaw) camera["yaw"] = *s.yaw;
  if (s.pitch) camera["pitch"] = *s.pitch;
  j["camera"] = camera;
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::path(path).parent_path();
  // The error code is not looked at; the outcome reported is that of the write below.
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  return engine::writeFileAtomically(path, j.dump(1) + "\n", error);
}

engine::OrbitCamera crowdCamera(float distance) {
  engine::OrbitCamera cam;
  cam.distance = distance;
  cam.pitch = 32.f;
  // The anchors by how busy they are within 40 m: living citizens, and a market's
  // producers counting for five each, so a filled plaza wins over a corner.
  std::vector<std::pair<int, engine::Vec3>> ranked;
  for (const auto& a : Crowd::CitizenFactory::anchors_Production) {
    // The list can hold handles to anchors that no longer exist.
    if (!a.exists()) continue;
    const engine::Vec3 p = a->transform().position();
    // For example, 12 living citizens and 3 producers score 12 + 15 = 27 and beat 20 citizens
    // without a producer.
    int busy = 0;
    for (const auto& entry : Crowd::CitizenFactory::listaGajos)
      if (const GajoCitizen* c = entry.get();
          c && c->iEstado == State::VIVO && engine::distance(c->transform().position(), p) < 40.f)
        ++busy;
    for (Crowd::Gajo* g : Crowd::Gajo::activeGajos())
      if (dynamic_cast<const Crowd::GajoWorker*>(g) && engine::distance(g->transform().position(), p) < 40.f)
        busy += 5;
    ranked.emplace_back(busy, p);
  }
  // Stable, so equally busy anchors keep their order in the list and the same scene opens on the
  // same view.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  // The first of them seen from a side where no building stands between the eye and the target.
  for (const auto& [near, target] : ranked) {
    // All four sides of a busier anchor are tried before a quieter one gets a turn.
    for (const float yaw : {30.f, 120.f, 210.f, 300.f}) {
      cam.target = target;
      cam.yaw = yaw;
      const engine::Vec3 from = target + engine::Vec3(0.f, 1.5f, 0.f);
      // The eye's position follows from target, yaw, pitch and distance, so the camera must be set
      // before this line.
      const engine::Vec3 to = cam.view().position - from;
      // Clear when the first city hit lies beyond the eye: with the eye 38 m off, a wall at 20 m
      // rules this side out, and no hit at all passes.
      if (distanceToCityHit(engine::ViewRay{from, glm::normalize(to)}) > glm::length(to)) return cam;
    }
  }
  // No clear side anywhere: settle for the busiest anchor, or the origin when there are no
  // anchors.
  cam.yaw = 30.f;
  cam.target = ranked.empty() ? engine::Vec3(0.f) : ranked.front().second;
  return cam;
}

}  // namespace content
