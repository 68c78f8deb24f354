#include "crowd/population/xml_loader.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <pugixml.hpp>
#include <string>

#include "platform/animation/animation_clips.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/log/log.h"
#include "platform/resources/resources.h"

namespace Crowd {
namespace {

constexpr std::string_view kXmlSpace = " \t\r\n";

std::string_view trimXmlSpace(std::string_view s) {
  const auto first = s.find_first_not_of(kXmlSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kXmlSpace) - first + 1);
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// from_chars takes no '+'; "+-1" must stay malformed, so only one sign goes.
std::string_view withoutPlus(std::string_view s) {
  if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  return s;
}

// xs:int: optional sign and decimal digits, surrounding white space allowed.
std::optional<int> parseXsdInt(std::string_view text, std::string* why) {
  std::string_view s = withoutPlus(trimXmlSpace(text));
  const std::string_view digits = !s.empty() && s.front() == '-' ? s.substr(1) : s;
  if (!allDigits(digits)) {
    *why = "is not an integer";
    return std::nullopt;
  }
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    *why = "is out of range for a 32-bit integer";
    return std::nullopt;
  }
  if (ec != std::errc() || end != s.data() + s.size()) {
    *why = "is not an integer";
    return std::nullopt;
  }
  return value;
}

// xs:float lexical form: decimal mantissa ("1", "1.5", ".5", "5.") with an
// optional exponent. INF and NaN are valid forms but no position, radius or
// freedom can use them, so they are refused like an overflow.
std::optional<float> parseXsdFloat(std::string_view text, std::string* why) {
  std::string_view s = trimXmlSpace(text);
  if (s == "INF" || s == "-INF" || s == "+INF" || s == "NaN") {
    *why = "is not a finite number";
    return std::nullopt;
  }
  s = withoutPlus(s);
  std::string_view body = !s.empty() && s.front() == '-' ? s.substr(1) : s;
  const std::size_t e = body.find_first_of("eE");
  std::string_view mantissa = body.substr(0, e);
  if (e != std::string_view::npos) {
    std::string_view exponent = body.substr(e + 1);
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) exponent.remove_prefix(1);
    if (!allDigits(exponent)) mantissa = {};
  }
  const std::size_t point = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : mantissa.substr(point + 1);
  const bool wellFormed = (allDigits(whole) || whole.empty()) && (allDigits(fraction) || fraction.empty()) &&
                          !(whole.empty() && fraction.empty());
  if (!wellFormed) {
    *why = "is not a number";
    return std::nullopt;
  }
  float value = 0.f;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too small rounds towards zero; too large has no float.
    double wide = 0.0;
    const auto [wideEnd, wideEc] = std::from_chars(s.data(), s.data() + s.size(), wide);
    if (wideEc == std::errc() && std::fabs(wide) <= FLT_MAX) return static_cast<float>(wide);
    *why = "is out of range for a float";
    return std::nullopt;
  }
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) {
    *why = "is not a number";
    return std::nullopt;
  }
  return value;
}

void appendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Undoes the XML name escape "_xHHHH_" ("Position_x003A_" is "Position:").
std::string decodeName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    if (name[i] == '_' && i + 6 < name.size() && name[i + 1] == 'x' && name[i + 6] == '_') {
      unsigned cp = 0;
      const auto [end, ec] = std::from_chars(name.data() + i + 2, name.data() + i + 6, cp, 16);
      if (ec == std::errc() && end == name.data() + i + 6) {
        appendUtf8(out, cp);
        i += 7;
        continue;
      }
    }
    out += name[i++];
  }
  return out;
}

bool named(const pugi::xml_node& node, std::string_view name) {
  return node.type() == pugi::node_element && decodeName(node.name()) == name;
}

pugi::xml_node childNamed(const pugi::xml_node& parent, std::string_view name) {
  for (pugi::xml_node c : parent.children())
    if (named(c, name)) return c;
  return {};
}

template <class Fn>
void forEachChildNamed(const pugi::xml_node& parent, std::string_view name, Fn fn) {
  for (pugi::xml_node c : parent.children())
    if (named(c, name)) fn(c);
}

pugi::xml_attribute attributeNamed(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_attribute a : node.attributes())
    if (decodeName(a.name()) == name) return a;
  return {};
}

// Reads the record tree; keeps the first fault with its line and goes on
// harmlessly, so the caller decides once whether the document stands.
class DocumentReader {
 public:
  explicit DocumentReader(std::string_view text) : text_(text) {}

  std::optional<populationDB> read(const pugi::xml_document& doc, std::string* error) {
    const pugi::xml_node root = doc.document_element();
    if (!named(root, "populationDB")) {
      *error = "the root element is <" + std::string(root.name()) + ">, not <populationDB>";
      return std::nullopt;
    }
    populationDB db;
    forEachChildNamed(childNamed(root, "Population"), "ActorData",
                      [&](const pugi::xml_node& n) { db.list.push_back(actor(n)); });
    if (!fault_.empty()) {
      *error = fault_;
      return std::nullopt;
    }
    return db;
  }

 private:
  ActorData actor(const pugi::xml_node& n) {
    ActorData a;
    a.quantidade = boundedInt(n, intAttribute(n, "Quantos:"), "attribute \"Quantos:\"", kMaxFounders);
    a.anchorRadius = intAttribute(n, "AnchorRadius:");
    forEachChildNamed(childNamed(n, "Citizens"),
                      "Adultos:", [&](const pugi::xml_node& c) { a.adults.emplace_back(c.text().get()); });
    forEachChildNamed(childNamed(n, "Children"),
                      "Criancas:", [&](const pugi::xml_node& c) { a.children.emplace_back(c.text().get()); });
    forEachChildNamed(childNamed(n, "Position:"),
                      "Anchors:", [&](const pugi::xml_node& c) { a.anchors.push_back(vector(c)); });
    forEachChildNamed(childNamed(n, "Trabalhador:"),
                      "Workers:", [&](const pugi::xml_node& c) { a.worker.push_back(worker(c)); });
    return a;
  }

  TrabalhadorData worker(const pugi::xml_node& n) {
    TrabalhadorData w;
    w.tipo = intElement(n, "tipo");
    w.count = boundedInt(n, intElement(n, "count"), "<count>", kMaxProducersPerDefinition);
    w.nome = childNamed(n, "nome").text().get();
    w.posicao = vector(childNamed(n, "posicao"));
    w.raioAtracao = floatElement(n, "raioAtracao");
    w.animacao = childNamed(n, "animacao").text().get();
    w.delivery = vector(childNamed(n, "delivery"));
    w.freedom = floatElement(n, "freedom");
    w.animacao2 = childNamed(n, "animacao2").text().get();
    return w;
  }

  engine::Vec3 vector(const pugi::xml_node& n) {
    return {floatElement(n, "x"), floatElement(n, "y"), floatElement(n, "z")};
  }

  // A typo such as an extra digit would otherwise stall the start-up for minutes.
  int boundedInt(const pugi::xml_node& n, int value, const std::string& where, int max) {
    if (value <= max) return value;
    fail(n, where + " of <" + n.name() + ">", std::to_string(value), "is more than " + std::to_string(max));
    return 0;
  }

  int intAttribute(const pugi::xml_node& n, std::string_view name) {
    const pugi::xml_attribute a = attributeNamed(n, name);
    if (!a) return 0;
    std::string why;
    if (auto v = parseXsdInt(a.value(), &why)) return *v;
    fail(n, "attribute \"" + std::string(name) + "\" of <" + n.name() + ">", a.value(), why);
    return 0;
  }

  int intElement(const pugi::xml_node& parent, std::string_view name) {
    const pugi::xml_node c = childNamed(parent, name);
    if (!c) return 0;
    std::string why;
    if (auto v = parseXsdInt(c.text().get(), &why)) return *v;
    fail(c, "<" + std::string(c.name()) + ">", c.text().get(), why);
    return 0;
  }

  float floatElement(const pugi::xml_node& parent, std::string_view name) {
    const pugi::xml_node c = childNamed(parent, name);
    if (!c) return 0.f;
    std::string why;
    if (auto v = parseXsdFloat(c.text().get(), &why)) return *v;
    fail(c, "<" + std::string(c.name()) + ">", c.text().get(), why);
    return 0.f;
  }

  void fail(const pugi::xml_node& at, const std::string& where, std::string_view value,
            const std::string& why) {
    if (!fault_.empty()) return;
    fault_ = "line " + std::to_string(lineOf(at.offset_debug())) + ": \"" + std::string(value) + "\" in " +
             where + " " + why;
  }

  int lineOf(std::ptrdiff_t offset) const {
    if (offset < 0) return 0;
    const auto end =
        text_.begin() + std::min<std::ptrdiff_t>(offset, static_cast<std::ptrdiff_t>(text_.size()));
    return 1 + static_cast<int>(std::count(text_.begin(), end, '\n'));
  }

  std::string_view text_;
  std::string fault_;
};

engine::Ref<engine::GameObject> createMarker(std::string name, const engine::Vec3& at) {
  engine::GameObject* g = engine::World::current().createObject(std::move(name));
  g->transform().setPosition(at);
  auto* visual = g->addComponent<engine::MeshRenderer>();
  visual->shape = engine::PrimitiveShape::Cylinder;
  visual->setEnabled(false);
  return g;
}

// Paths come from a data file: only plain resource paths inside the root are looked up.
bool acceptedTemplatePath(const std::string& path) {
  if (engine::Resources::isSafePath(path)) return true;
  engine::Debug::warning("LoadXML: template path \"" + path +
                         "\" is not a resource path inside the resource root; skipped");
  return false;
}

}  // namespace

std::vector<engine::AnimationClip> EngineClips::loadedClips() const {
  return engine::AnimationClips::loaded();
}

std::optional<populationDB> XMLLoader::parse(std::string_view text, std::string* error) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    const std::ptrdiff_t at =
        std::min<std::ptrdiff_t>(parsed.offset, static_cast<std::ptrdiff_t>(text.size()));
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
    *error = "line " + std::to_string(line) + ": " + parsed.description();
    return std::nullopt;
  }
  return DocumentReader(text).read(doc, error);
}

bool XMLLoader::readText(std::string_view text, std::string_view sourceName) {
  std::string error;
  popDBFile = parse(text, &error);
  if (popDBFile) return true;
  engine::Debug::error("LoadXML: population file \"" + std::string(sourceName) + "\" rejected (" + error +
                       "); nothing applied, the scene's population settings stand");
  return false;
}

bool XMLLoader::readFile() {
  const std::optional<std::string> text = engine::Resources::loadText(kResourcePath);
  if (!text) {
    popDBFile.reset();
    engine::Debug::error("LoadXML: population file \"" + std::string(kResourcePath) +
                         "\" not found; the scene's population settings stand");
    return false;
  }
  return readText(*text);
}

bool XMLLoader::LoadItems(PopulationSink& sink) {
  if (!readFile()) return false;
  loadData(sink);
  return true;
}

void XMLLoader::loadData(PopulationSink& sink) const {
  if (!popDBFile || popDBFile->list.empty()) return;
  const std::vector<engine::AnimationClip> clips =
      clips_ ? clips_->loadedClips() : std::vector<engine::AnimationClip>{};
  for (const ActorData& entry : popDBFile->list) applyEntry(entry, sink, clips);
}

void XMLLoader::applyEntry(const ActorData& entry, PopulationSink& sink,
                           const std::vector<engine::AnimationClip>& clips) const {
  using engine::Debug;
  sink.setQuantity(entry.quantidade);
  Debug::log("LoadXML: quantity citizens " + std::to_string(entry.quantidade));
  sink.setAnchorRadius(static_cast<float>(entry.anchorRadius));
  Debug::log("LoadXML: anchorRadius " + std::to_string(entry.anchorRadius));

  std::vector<engine::Ref<engine::GameObject>> anchors;
  for (std::size_t j = 0; j < entry.anchors.size(); ++j)
    anchors.push_back(createMarker("WalkerAnchor" + std::to_string(j), entry.anchors[j]));
  const std::size_t anchorCount = anchors.size();
  sink.replaceAnchors(std::move(anchors));
  Debug::log("LoadXML:Carregou anchors " + std::to_string(anchorCount));

  auto addTemplates = [](const std::vector<std::string>& paths, auto add) {
    for (const std::string& path : paths) {
      if (!acceptedTemplatePath(path)) continue;
      if (engine::GameObject* t = engine::Resources::loadTemplate(path))
        add(t);
      else
        Debug::log("LoadXML: não foi encontrado o recurso especificado: " + path);
    }
  };
  addTemplates(entry.adults, [&](engine::GameObject* t) { sink.addAdultTemplate(t); });
  addTemplates(entry.children, [&](engine::GameObject* t) { sink.addChildTemplate(t); });
  Debug::log("LoadXML:Carregou templates Adult Citizens " + std::to_string(sink.adultTemplateCount()));
  Debug::log("LoadXML:Carregou templates Children " + std::to_string(sink.childTemplateCount()));

  for (std::size_t j = 0; j < entry.worker.size(); ++j) {
    const TrabalhadorData& w = entry.worker[j];
    // No character when nome names nothing: the factory reports that definition.
    engine::GameObject* boneco =
        !w.nome.empty() && acceptedTemplatePath(w.nome) ? engine::Resources::loadTemplate(w.nome) : nullptr;
    const std::string keyName = "KeyAnchor" + std::to_string(j);
    ClassWorkerProducao d;
    d.tipo = static_cast<Profession::ProfessionType>(w.tipo);
    d.count = w.count;
    d.boneco = boneco;
    d.posicaoInicial = createMarker(keyName, w.posicao);
    sink.addKey(d.posicaoInicial);
    // A clip named like the production clip is never the transaction clip.
    d.animacaoInicial = engine::lastClipNamed(clips, w.animacao);
    d.animacao2 = engine::lastClipNamed(clips, w.animacao2, w.animacao);
    // One-state definitions get a delivery marker too.
    d.posicaoDelivery = createMarker(keyName, w.delivery);
    sink.addKey(d.posicaoDelivery);
    d.raioAtracao = w.raioAtracao;
    d.freedom = w.freedom;
    sink.addWorkerDefinition(d);
  }
  Debug::log("LoadXML:Carregou workers ");
}

}  // namespace Crowd
