/*
 * Turns the population XML into calls on a PopulationSink, in two stages. Parsing checks the text
 * and builds a populationDB without touching the scene; applying then walks its entries, creates
 * marker objects, loads templates and hands everything to the sink. A malformed number rejects the
 * whole document, while a well-formed but unusable value drops or limits only its own part and
 * leaves a warning. The parsed result stays in popDBFile between the stages, so a read must
 * succeed before loading has any effect. Applying also needs a current world, because the markers
 * are created in it.
 */
#include "crowd/population/xml_loader.h"

#include <algorithm>
#include <cctype>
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

// The result is a view into the caller's text, so it lives no longer than that text. Input of
// nothing but white space gives an empty view.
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
  // A lone "+" is left in place and then fails the digit check of the caller.
  if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  return s;
}

// xs:int: optional sign and decimal digits, surrounding white space allowed.
std::optional<int> parseXsdInt(std::string_view text, std::string* why) {
  std::string_view s = withoutPlus(trimXmlSpace(text));
  // The sign is set aside for the check only; from_chars below still gets it. An empty text and a
  // lone "-" both fail here.
  const std::string_view digits = !s.empty() && s.front() == '-' ? s.substr(1) : s;
  if (!allDigits(digits)) {
    *why = "is not an integer";
    return std::nullopt;
  }
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // -2147483648 still fits, 2147483648 ends here. The separate message tells the reader of the log
  // that the form was right and only the size was wrong.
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
  // Without an exponent e is npos, and substr then takes the whole body as the mantissa.
  std::string_view mantissa = body.substr(0, e);
  if (e != std::string_view::npos) {
    std::string_view exponent = body.substr(e + 1);
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) exponent.remove_prefix(1);
    // A bad exponent empties the mantissa, so the single form check below also rejects "1e" and
    // "1e+x".
    if (!allDigits(exponent)) mantissa = {};
  }
  // "5." splits into "5" and nothing, ".5" into nothing and "5"; a lone "." leaves both empty and
  // is refused. In "1.2.3" the fraction is "2.3", which is not all digits.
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
    // The second reading as a double tells the two kinds of range error apart: 1e-50 is a valid
    // double and becomes 0 as a float, while 1e39 is above FLT_MAX and is refused.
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

// Three bytes are enough because decodeName() passes at most four hex digits, so cp never exceeds
// 0xFFFF. For example 0xE9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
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
    // An escape takes seven characters, so index i + 6 must exist. In "Position_x003A_" it starts
    // at 8, its digits are 10 to 13 and the closing underscore is 14, the last character.
    if (name[i] == '_' && i + 6 < name.size() && name[i + 1] == 'x' && name[i + 6] == '_') {
      unsigned cp = 0;
      const auto [end, ec] = std::from_chars(name.data() + i + 2, name.data() + i + 6, cp, 16);
      // All four characters must be hex digits: from_chars stops early at anything else, and the
      // text is then copied as it stands.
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

// Names are compared after decoding, so callers pass the plain form such as "Quantos:". A null
// node is not an element and never matches.
bool named(const pugi::xml_node& node, std::string_view name) {
  return node.type() == pugi::node_element && decodeName(node.name()) == name;
}

// Gives a null node when nothing matches. pugixml answers queries on a null node with empty
// results, so lookups can be chained without a check at each step.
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

// A null attribute, which tests as false, stands for a missing one.
pugi::xml_attribute attributeNamed(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_attribute a : node.attributes())
    if (decodeName(a.name()) == name) return a;
  return {};
}

bool hasControlCharacter(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    // Where char is signed, the bytes of accented UTF-8 letters are negative and would pass for
    // control characters without this cast.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

// Lines count from 1, and an offset past the end gives the last line.
int lineAt(std::string_view text, std::size_t offset) {
  const auto end = text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size()));
  return 1 + static_cast<int>(std::count(text.begin(), end, '\n'));
}

// XML has no NUL character, raw or as a reference; the parser would cut the
// text short at it and take the rest as if it were not there.
std::optional<std::size_t> nulCharacterAt(std::string_view text) {
  if (const std::size_t raw = text.find('\0'); raw != std::string_view::npos) return raw;
  // Character references are scanned by hand: "&#0;" and "&#x00;" count as NUL, "&#10;" does not
  // because one digit is not zero, and "&#;" is left to the parser because it has no digits.
  for (std::size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2)) {
    std::size_t i = at + 2;
    const bool hex = i < text.size() && text[i] == 'x';
    if (hex) ++i;
    const std::size_t digits = i;
    bool zero = true;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])) &&
           (hex || std::isdigit(static_cast<unsigned char>(text[i])));
         ++i)
      zero = zero && text[i] == '0';
    if (i > digits && i < text.size() && text[i] == ';' && zero) return at;
  }
  return std::nullopt;
}

// Reads the record tree; keeps the first fault with its line and goes on
// harmlessly, so the caller decides once whether the document stands. Values
// wrong on their own leave out only their part, with a warning.
class DocumentReader {
 public:
  // Text and report are kept by reference, so both must outlive the reader. The text serves only
  // to turn node offsets into line numbers.
  DocumentReader(std::string_view text, PopulationFileReport& report) : text_(text), report_(report) {}

  std::optional<populationDB> read(const pugi::xml_document& doc, std::string* error) {
    const pugi::xml_node root = doc.document_element();
    if (!named(root, "populationDB")) {
      *error = "the root element is <" + std::string(root.name()) + ">, not <populationDB>";
      return std::nullopt;
    }
    populationDB db;
    // Only the first <Population> is read. If there is none the result is an empty list, which is
    // still a valid document.
    forEachChildNamed(childNamed(root, "Population"), "ActorData", [&](const pugi::xml_node& n) {
      if (auto a = actor(n)) db.list.push_back(std::move(*a));
    });
    // Checked after the walk, because a fault may come from any depth; the entries gathered so far
    // are then discarded together.
    if (!fault_.empty()) {
      *error = fault_;
      return std::nullopt;
    }
    return db;
  }

 private:
  // Reads one <ActorData>. Unusable values are replaced and flagged here, whereas a malformed
  // number is recorded through fail() and reading goes on with 0 until read() rejects the
  // document.
  std::optional<ActorData> actor(const pugi::xml_node& n) {
    if (!n.first_attribute() &&
        !n.find_child([](const pugi::xml_node& c) { return c.type() == pugi::node_element; })) {
      warn(n, "<ActorData> is empty; skipped");
      return std::nullopt;
    }
    ActorData a;
    // Looked up before it is read, because intAttribute() gives 0 for a missing attribute and a
    // founding quantity of 0 is a legal setting.
    if (!attributeNamed(n, "Quantos:")) {
      a.hasQuantity = false;
      warn(n, "<ActorData> has no attribute \"Quantos:\"; the configured founding quantity stands");
    } else {
      a.quantidade = intAttribute(n, "Quantos:");
      if (a.quantidade < 0) {
        a.hasQuantity = false;
        warn(n, "attribute \"Quantos:\" of <ActorData> is negative (" + std::to_string(a.quantidade) +
                    "); the configured founding quantity stands");
        // Reset only after the warning, which quotes the value from the file.
        a.quantidade = 0;
      } else if (a.quantidade > kMaxFounders) {
        limit(n, "attribute \"Quantos:\" of <ActorData> is " + std::to_string(a.quantidade) + ", more than " +
                     std::to_string(kMaxFounders) + "; " + std::to_string(kMaxFounders) + " are founded");
        // Too large a quantity is cut down and still applied, unlike a negative one, which is not
        // applied at all.
        a.quantidade = kMaxFounders;
      }
    }
    a.anchorRadius = intAttribute(n, "AnchorRadius:");
    if (a.anchorRadius < 0) {
      a.hasAnchorRadius = false;
      warn(n, "attribute \"AnchorRadius:\" of <ActorData> is negative (" + std::to_string(a.anchorRadius) +
                  "); the configured radius stands");
      a.anchorRadius = 0;
    }
    // `list` is the wrapping element and `item` the repeated one inside it. A missing wrapper adds
    // no paths and gives no warning.
    auto paths = [&](const char* list, const char* item, std::vector<std::string>& out) {
      forEachChildNamed(childNamed(n, list), item, [&](const pugi::xml_node& c) {
        const std::string path = c.text().get();
        if (hasControlCharacter(path))
          warn(c, "the template path in <" + std::string(c.name()) + "> holds control characters; skipped");
        else
          out.push_back(path);
      });
    };
    paths("Citizens", "Adultos:", a.adults);
    paths("Children", "Criancas:", a.children);
    // Only absence skips an anchor. A coordinate that is present but empty, such as <x/>, is a
    // malformed number and rejects the document.
    forEachChildNamed(childNamed(n, "Position:"), "Anchors:", [&](const pugi::xml_node& c) {
      if (childNamed(c, "x") && childNamed(c, "y") && childNamed(c, "z"))
        a.anchors.push_back(vector(c));
      else
        warn(c, "an anchor lacks one of <x>, <y>, <z>; skipped");
    });
    forEachChildNamed(childNamed(n, "Trabalhador:"), "Workers:", [&](const pugi::xml_node& c) {
      if (auto w = worker(c)) a.worker.push_back(std::move(*w));
    });
    return a;
  }

  // Missing elements read as 0 or as empty text, so a definition without <tipo> is a one-state
  // one. A definition is kept whole or left out whole; its count is never cut down.
  std::optional<TrabalhadorData> worker(const pugi::xml_node& n) {
    TrabalhadorData w;
    w.tipo = intElement(n, "tipo");
    w.count = intElement(n, "count");
    w.nome = childNamed(n, "nome").text().get();
    w.posicao = vector(childNamed(n, "posicao"));
    w.raioAtracao = floatElement(n, "raioAtracao");
    w.animacao = childNamed(n, "animacao").text().get();
    w.delivery = vector(childNamed(n, "delivery"));
    w.freedom = floatElement(n, "freedom");
    w.animacao2 = childNamed(n, "animacao2").text().get();
    if (!fault_.empty()) return std::nullopt;
    std::string why;
    bool overLimit = false;
    if (w.tipo != 0 && w.tipo != 1) {
      why = "<tipo> is " + std::to_string(w.tipo) + ", neither 0 (one state) nor 1 (two states)";
    } else if (w.count < 0) {
      why = "<count> is negative (" + std::to_string(w.count) + ")";
    } else if (w.count > kMaxProducersPerDefinition) {
      overLimit = true;
      why = "<count> is " + std::to_string(w.count) + ", more than " +
            std::to_string(kMaxProducersPerDefinition);
    } else if (w.count > kMaxProducers - producers_) {
      // The room left depends on the definitions kept before this one, over all entries. One that
      // is left out uses none of it, so a smaller one later in the file may still fit.
      overLimit = true;
      why = "its " + std::to_string(w.count) + " producers would make more than " +
            std::to_string(kMaxProducers) + " in the file";
    } else if (hasControlCharacter(w.nome) || hasControlCharacter(w.animacao) ||
               hasControlCharacter(w.animacao2)) {
      why = "<nome>, <animacao> or <animacao2> holds control characters";
    }
    if (!why.empty()) {
      if (overLimit)
        limit(n, "producer definition left out: " + why);
      else
        warn(n, "producer definition left out: " + why);
      return std::nullopt;
    }
    // Counted only once every check has passed, which keeps producers_ at or below kMaxProducers
    // and the subtraction above from going negative.
    producers_ += w.count;
    return w;
  }

  // Braces evaluate from left to right, so of several bad coordinates x is the one reported. A
  // null node gives the origin.
  engine::Vec3 vector(const pugi::xml_node& n) {
    return {floatElement(n, "x"), floatElement(n, "y"), floatElement(n, "z")};
  }

  // A missing attribute reads as 0 without a fault; one that is present must parse, even if it is
  // empty.
  int intAttribute(const pugi::xml_node& n, std::string_view name) {
    const pugi::xml_attribute a = attributeNamed(n, name);
    if (!a) return 0;
    std::string why;
    if (auto v = parseXsdInt(a.value(), &why)) return *v;
    fail(n, "attribute \"" + std::string(name) + "\" of <" + n.name() + ">", a.value(), why);
    return 0;
  }

  // As for attributes, absence gives 0 quietly, while an element with empty text is a fault.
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
    // Only the first fault is kept. The same string also serves as the flag that the document must
    // be rejected.
    if (!fault_.empty()) return;
    fault_ =
        "line " + std::to_string(lineOf(at)) + ": \"" + std::string(value) + "\" in " + where + " " + why;
  }

  void warn(const pugi::xml_node& at, const std::string& what) {
    report_.warnings.push_back("line " + std::to_string(lineOf(at)) + ": " + what);
  }

  // warn() must run first, since the line is then copied back out of the warnings. beyondLimits
  // keeps just the first such message, while the list holds them all.
  void limit(const pugi::xml_node& at, const std::string& what) {
    warn(at, what);
    if (report_.beyondLimits.empty()) report_.beyondLimits = report_.warnings.back();
  }

  int lineOf(const pugi::xml_node& n) const {
    const std::ptrdiff_t offset = n.offset_debug();
    return offset < 0 ? 0 : lineAt(text_, static_cast<std::size_t>(offset));
  }

  std::string_view text_;
  PopulationFileReport& report_;
  std::string fault_;
  int producers_ = 0;  // kept so far, over every entry
};

// The marker carries a cylinder whose renderer is switched off, so it holds a position without
// being drawn.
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

// `error` must point to a string and is written only on failure; `report` may be null. Nothing in
// the scene changes here, so a text can be checked without being applied.
std::optional<populationDB> XMLLoader::parse(std::string_view text, std::string* error,
                                             PopulationFileReport* report) {
  if (const auto nul = nulCharacterAt(text)) {
    *error = "line " + std::to_string(lineAt(text, *nul)) + ": a NUL character, which XML does not allow";
    return std::nullopt;
  }
  pugi::xml_document doc;
  // With the encoding fixed to UTF-8 the parser neither guesses nor converts, so its offsets are
  // byte offsets into `text`, as the line numbers require.
  const pugi::xml_parse_result parsed =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    *error =
        "line " +
        std::to_string(lineAt(text, static_cast<std::size_t>(std::max<std::ptrdiff_t>(parsed.offset, 0)))) +
        ": " + parsed.description();
    return std::nullopt;
  }
  PopulationFileReport own;
  // The records hold their own strings, so the result stays valid after doc and the reader are
  // gone.
  auto db = DocumentReader(text, report ? *report : own).read(doc, error);
  // Warnings speak of parts left out of an accepted file. For a rejected one the report is emptied
  // and the error alone remains.
  if (!db && report) *report = {};
  return db;
}

bool XMLLoader::readText(std::string_view text, std::string_view sourceName) {
  std::string error;
  PopulationFileReport report;
  // Assigned on failure too: a rejected text also drops the result of an earlier successful read.
  popDBFile = parse(text, &error, &report);
  if (popDBFile) {
    // A file wrong throughout would otherwise bury the log.
    constexpr std::size_t kShown = 20;
    // With 25 warnings, 20 are logged one by one and the line after the loop reports the other 5.
    for (std::size_t i = 0; i < report.warnings.size() && i < kShown; ++i)
      engine::Debug::warning("LoadXML: population file \"" + std::string(sourceName) + "\", " +
                             report.warnings[i]);
    if (report.warnings.size() > kShown)
      engine::Debug::warning("LoadXML: population file \"" + std::string(sourceName) + "\": " +
                             std::to_string(report.warnings.size() - kShown) + " more parts left out");
    return true;
  }
  engine::Debug::error("LoadXML: population file \"" + std::string(sourceName) + "\" rejected (" + error +
                       "); nothing applied, the scene's population settings stand");
  return false;
}

bool XMLLoader::readFile() {
  const std::optional<std::string> text = engine::Resources::loadText(kResourcePath);
  if (!text) {
    // Cleared so that a later loadData() cannot apply what an earlier read left behind.
    popDBFile.reset();
    engine::Debug::error("LoadXML: population file \"" + std::string(kResourcePath) +
                         "\" not found; the scene's population settings stand");
    return false;
  }
  return readText(*text);
}

// True means that the file was found and accepted, not that anything was applied: a document
// without entries also returns true.
bool XMLLoader::LoadItems(PopulationSink& sink) {
  if (!readFile()) return false;
  loadData(sink);
  return true;
}

// The clip list is fetched once and shared by all entries. Without a clip source the lookups
// search an empty list.
void XMLLoader::loadData(PopulationSink& sink) const {
  if (!popDBFile || popDBFile->list.empty()) return;
  const std::vector<engine::AnimationClip> clips =
      clips_ ? clips_->loadedClips() : std::vector<engine::AnimationClip>{};
  for (const ActorData& entry : popDBFile->list) applyEntry(entry, sink, clips);
}

// Applies one entry in a fixed order: quantity and radius, anchors, templates, then producer
// definitions. A template that cannot be loaded is reported and the rest goes on, so an entry may
// take effect in part.
void XMLLoader::applyEntry(const ActorData& entry, PopulationSink& sink,
                           const std::vector<engine::AnimationClip>& clips) const {
  using engine::Debug;
  if (entry.hasQuantity) {
    sink.setQuantity(entry.quantidade);
    Debug::log("LoadXML: quantity citizens " + std::to_string(entry.quantidade));
  }
  if (entry.hasAnchorRadius) {
    sink.setAnchorRadius(static_cast<float>(entry.anchorRadius));
    Debug::log("LoadXML: anchorRadius " + std::to_string(entry.anchorRadius));
  }

  std::vector<engine::Ref<engine::GameObject>> anchors;
  for (std::size_t j = 0; j < entry.anchors.size(); ++j)
    anchors.push_back(createMarker("WalkerAnchor" + std::to_string(j), entry.anchors[j]));
  // Taken before the move below, after which the vector's size can no longer be relied on.
  const std::size_t anchorCount = anchors.size();
  // Called even when the entry has no anchors, so the sink then receives an empty list.
  sink.replaceAnchors(std::move(anchors));
  Debug::log("LoadXML:Carregou anchors " + std::to_string(anchorCount));

  auto addTemplates = [](const std::vector<std::string>& paths, auto add) {
    for (const std::string& path : paths) {
      // The path is checked before the resource system sees it, and the check writes its own
      // warning.
      if (!acceptedTemplatePath(path)) continue;
      if (engine::GameObject* t = engine::Resources::loadTemplate(path))
        add(t);
      else
        Debug::warning("LoadXML: não foi encontrado o recurso especificado: " + path);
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
    // Names are not unique: both markers of a definition share one, and the numbering starts again
    // at 0 with each entry.
    const std::string keyName = "KeyAnchor" + std::to_string(j);
    ClassWorkerProducao d;
    // The cast needs no range check here, because the reader leaves out definitions whose tipo is
    // neither 0 nor 1.
    d.tipo = static_cast<Profession::ProfessionType>(w.tipo);
    d.count = w.count;
    d.boneco = boneco;
    d.posicaoInicial = createMarker(keyName, w.posicao);
    // Keys go in pairs, base first: definition j of an entry makes that entry's calls 2j and 2j +
    // 1, counted from 0.
    sink.addKey(d.posicaoInicial);
    // A clip named like the production clip is never the transaction clip.
    d.animacaoInicial = engine::lastClipNamed(clips, w.animacao);
    d.animacao2 = engine::lastClipNamed(clips, w.animacao2, w.animacao);
    // One-state definitions get a delivery marker too.
    d.posicaoDelivery = createMarker(keyName, w.delivery);
    sink.addKey(d.posicaoDelivery);
    d.raioAtracao = w.raioAtracao;
    d.freedom = w.freedom;
    // Handed over last, when both markers exist and the clips have been looked up.
    sink.addWorkerDefinition(d);
  }
  Debug::log("LoadXML:Carregou workers ");
}

}  // namespace Crowd
