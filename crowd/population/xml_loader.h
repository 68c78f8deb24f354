#pragma once
// The population file: an XML text resource describing founding quantity,
// spawn radius, anchor positions, templates and producer definitions. Reading
// gives plain records; applying them creates invisible markers for the
// positions and hands everything to a PopulationSink (the factory).
//
// Format, outermost first (a colon in an element name is written "_x003A_",
// attribute names keep theirs):
//   populationDB > Population > ActorData* [Quantos:, AnchorRadius:]
//     ActorData > Citizens > Adultos:*      (template resource path)
//               > Children > Criancas:*     (template resource path)
//               > Position: > Anchors:*     (x, y, z)
//               > Trabalhador: > Workers:*  (tipo, count, nome, posicao{x,y,z},
//                                raioAtracao, animacao, delivery{x,y,z}, freedom, animacao2)
// Missing attributes, elements and lists take 0, "" and empty. A document that
// does not parse (a NUL character included), has another root, or holds a
// number that is not in the XML Schema form (or not finite) is rejected whole:
// nothing is applied. Values that are wrong on their own are reported with
// their line and only their part is left out: a missing or negative founding
// quantity or a negative radius (the scene's value stands), an anchor without
// one of its coordinates, an empty ActorData, a template path or clip name
// with control characters, and a producer definition with a type other than
// 0 or 1, a negative count, or a count beyond the limits. A founding quantity
// beyond its limit is lowered to it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crowd/population/worker_types.h"
#include "platform/animation/animation_clip.h"
#include "platform/core/handle.h"
#include "platform/math/math.h"

namespace engine {
class GameObject;
}

namespace Crowd {

struct TrabalhadorData {
  int tipo = 0;  // Profession::ProfessionType value: 0 one-state, 1 two-state
  int count = 0;
  std::string nome;  // character template resource path
  engine::Vec3 posicao{0.f};
  float raioAtracao = 0.f;
  std::string animacao;  // production clip name
  engine::Vec3 delivery{0.f};
  float freedom = 0.f;
  std::string animacao2;  // transaction clip name
};

struct ActorData {
  int quantidade = 0;
  bool hasQuantity = true;            // false: missing or refused, the configured quantity stands
  std::vector<std::string> adults;    // template resource paths
  std::vector<std::string> children;  // template resource paths
  std::vector<engine::Vec3> anchors;
  int anchorRadius = 0;
  bool hasAnchorRadius = true;  // false: refused, the configured radius stands
  std::vector<TrabalhadorData> worker;
};

struct populationDB {
  std::vector<ActorData> list;
};

// What applying the file changes: the factory's configuration. The factory
// implements it; the counts include templates the scene configured.
class PopulationSink {
 public:
  virtual ~PopulationSink() = default;
  virtual void setQuantity(int quantity) = 0;
  virtual void setAnchorRadius(float radius) = 0;
  virtual void replaceAnchors(std::vector<engine::Ref<engine::GameObject>> anchors) = 0;
  virtual void addAdultTemplate(engine::Ref<engine::GameObject> templ) = 0;
  virtual void addChildTemplate(engine::Ref<engine::GameObject> templ) = 0;
  virtual void addKey(engine::Ref<engine::GameObject> key) = 0;
  virtual void addWorkerDefinition(const ClassWorkerProducao& definition) = 0;
  virtual int adultTemplateCount() const = 0;
  virtual int childTemplateCount() const = 0;
};

// The animation clips currently loaded, in load order; producer clips are
// picked from them by name.
class LoadedClips {
 public:
  virtual ~LoadedClips() = default;
  virtual std::vector<engine::AnimationClip> loadedClips() const = 0;
};

// The engine's catalogue: every clip of the loaded controllers and clip libraries.
class EngineClips final : public LoadedClips {
 public:
  std::vector<engine::AnimationClip> loadedClips() const override;
};

class XMLManager {};

// Largest founding population, producers per definition and producers in all
// a file may ask for; the navigation agents of one scene top out near the first.
inline constexpr int kMaxFounders = 16383;
inline constexpr int kMaxProducersPerDefinition = 1000;
inline constexpr int kMaxProducers = 4000;

// What reading left out or changed, line-numbered.
struct PopulationFileReport {
  std::vector<std::string> warnings;
  std::string beyondLimits;  // the first warning about a count above its limit; empty when none
};

class XMLLoader : public XMLManager {
 public:
  static constexpr std::string_view kResourcePath = "Hivara/population";

  // Without a clip catalogue no clip name matches: producers keep their defaults.
  explicit XMLLoader(const LoadedClips* clips = nullptr) : clips_(clips) {}

  std::optional<populationDB> popDBFile;  // none until a document was read

  // readFile, then loadData. False when the file could not be read (logged);
  // the sink is then untouched.
  bool LoadItems(PopulationSink& sink);
  // The resource at kResourcePath into popDBFile.
  bool readFile();
  // A document given as text; sourceName names it in messages.
  bool readText(std::string_view text, std::string_view sourceName = kResourcePath);
  // Applies popDBFile entry by entry; nothing when it is none or empty.
  // Creates the markers in the current world.
  void loadData(PopulationSink& sink) const;

  // Parses without logging; on failure returns none and the reason in *error.
  // What was left out of a document that stands goes to *report when given.
  static std::optional<populationDB> parse(std::string_view text, std::string* error,
                                           PopulationFileReport* report = nullptr);

 private:
  void applyEntry(const ActorData& entry, PopulationSink& sink,
                  const std::vector<engine::AnimationClip>& clips) const;
  const LoadedClips* clips_;
};

}  // namespace Crowd
