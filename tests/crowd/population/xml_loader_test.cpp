// The population file: reading it into records and applying them to a sink.
#include "crowd/population/xml_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/support/temp_folder.h"

using namespace Crowd;
using engine::GameObject;
using engine::Ref;
using engine::ScopedCapture;

namespace {

std::string document(const std::string& actorData) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<populationDB>\n<Population>\n" + actorData +
         "</Population>\n</populationDB>\n";
}

// The coordinate strings are pasted in as they are, neither parsed nor escaped, so a caller can
// try forms such as " 3 ", "1,5" or an empty text. The same helper serves anchors, worker bases
// and delivery points, which differ just in the element name.
std::string vec(const char* name, const char* x, const char* y, const char* z) {
  return std::string("<") + name + "><x>" + x + "</x><y>" + y + "</y><z>" + z + "</z></" + name + ">";
}

// Positions, attraction radius and freedom are fixed here: base (10, 0, 20), delivery (30, 0.5,
// -40), radius 4, freedom 2.5. The tests compare against these numbers, so changing one means
// changing the expectations too. The result holds no newline of its own; a caller that wants a
// definition on a later line adds the break itself.
std::string workerXml(const char* tipo, const char* count, const char* nome, const char* anim,
                      const char* anim2) {
  return std::string("<Workers_x003A_><tipo>") + tipo + "</tipo><count>" + count + "</count><nome>" + nome +
         "</nome>" + vec("posicao", "10", "0", "20") + "<raioAtracao>4</raioAtracao><animacao>" + anim +
         "</animacao>" + vec("delivery", "30", "0.5", "-40") + "<freedom>2.5</freedom><animacao2>" + anim2 +
         "</animacao2></Workers_x003A_>";
}

// One entry with every element: 40 citizens, radius 12, three anchors, two
// adults, one child, a two-state and a one-state producer.
const std::string kComplete = document(
    "<ActorData Quantos:=\"40\" AnchorRadius:=\"12\">\n"
    "<Citizens><Adultos_x003A_>Hivara/Characters/CitizenA</Adultos_x003A_>"
    "<Adultos_x003A_>Hivara/Characters/CitizenB</Adultos_x003A_></Citizens>\n"
    "<Children><Criancas_x003A_>Hivara/Characters/Child</Criancas_x003A_></Children>\n"
    "<Position_x003A_>" +
    vec("Anchors_x003A_", "-170", "0.15", "134.5") + vec("Anchors_x003A_", "1e1", "+0", "-.5") +
    vec("Anchors_x003A_", " 3 ", "4.", "5E-1") + "</Position_x003A_>\n<Trabalhador_x003A_>" +
    workerXml("1", "2", "Hivara/Characters/Baker", "knead", "sell") +
    workerXml("0", "1", "Hivara/Characters/Nobody", "missing", "knead") +
    "</Trabalhador_x003A_>\n</ActorData>\n");

// Records what the loader hands the factory; starts with one template of each
// kind, as if the scene had configured them.
struct FakeFactory : PopulationSink {
  // Each method that changes the sink raises this through the comma operator, while the two const
  // count methods do not. A value of 0 therefore shows that the loader left the sink alone, even
  // if it asked for the template counts.
  int calls = 0;
  // -1 is not a value the loader applies, so it tells "not set" apart from an applied 0, which a
  // file with a zero quantity yields.
  int quantity = -1;
  float radius = -1.f;
  // The single null reference stands for an anchor configured in the scene. replaceAnchors drops
  // it, so afterwards the size equals the number of anchors taken from the file, down to 0.
  std::vector<Ref<GameObject>> anchors{Ref<GameObject>()};
  // Adult and child lists start with one placeholder and are appended to, so their expected size
  // is one more than the number of templates added, and the file's first template is at index 1.
  // Keys and workers start empty.
  std::vector<Ref<GameObject>> adults{Ref<GameObject>()}, children{Ref<GameObject>()}, keys;
  std::vector<ClassWorkerProducao> workers;

  void setQuantity(int q) override { ++calls, quantity = q; }
  void setAnchorRadius(float r) override { ++calls, radius = r; }
  void replaceAnchors(std::vector<Ref<GameObject>> a) override { ++calls, anchors = std::move(a); }
  void addAdultTemplate(Ref<GameObject> t) override { ++calls, adults.push_back(t); }
  void addChildTemplate(Ref<GameObject> t) override { ++calls, children.push_back(t); }
  void addKey(Ref<GameObject> k) override { ++calls, keys.push_back(k); }
  void addWorkerDefinition(const ClassWorkerProducao& d) override { ++calls, workers.push_back(d); }
  // The count includes the scene's placeholder, so it reads 3 after two adults have been added.
  int adultTemplateCount() const override { return static_cast<int>(adults.size()); }
  int childTemplateCount() const override { return static_cast<int>(children.size()); }
};

// Hands the loader a clip list chosen by the test, so a test decides which clip names can be
// resolved and in what order they are found.
struct Clips : LoadedClips {
  std::vector<engine::AnimationClip> clips;
  std::vector<engine::AnimationClip> loadedClips() const override { return clips; }
};

// Googletest builds a new fixture for each test, so world, clips and factory start fresh. The
// template registry lies outside the fixture, which is why SetUp fills it and TearDown empties it.
class PopulationFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // "Hivara/Characters/Nobody" is left unregistered, so the second worker of kComplete names a
    // well-formed path that leads to no template.
    for (const char* path : {"Hivara/Characters/CitizenA", "Hivara/Characters/CitizenB",
                             "Hivara/Characters/Child", "Hivara/Characters/Baker"})
      engine::Resources::registerTemplate(path, world.createTemplate(path));
    // "knead" is listed twice with different lengths, 2 and 3, so a test can tell from the length
    // which of the two was picked. Reordering the list changes that result.
    clips.clips = {{"walk", 1.f, true}, {"knead", 2.f, true}, {"sell", 1.5f, false}, {"knead", 3.f, false}};
  }
  // The registered templates were created by the world member, which is destroyed after TearDown
  // has run. Clearing the registry first keeps it from holding pointers to destroyed objects and
  // keeps one test's paths out of the next.
  void TearDown() override { engine::Resources::clearTemplates(); }

  // A marker is an object with the exact name and position, whose renderer has the cylinder shape
  // but is switched off. A null reference or an object without a renderer gives false instead of
  // being dereferenced.
  static bool isMarker(const Ref<GameObject>& m, const std::string& name, engine::Vec3 at) {
    const GameObject* g = m.get();
    if (!g || g->name() != name || g->transform().position() != at) return false;
    const auto* visual = g->getComponent<engine::MeshRenderer>();
    return visual && visual->shape == engine::PrimitiveShape::Cylinder && !visual->enabled();
  }

  engine::World world;
  Clips clips;
  FakeFactory factory;
};

}  // namespace

TEST_F(PopulationFile, ReadsEveryElementAndAttribute) {
  // No clip source is passed: reading keeps clip names as plain strings, and they are turned into
  // clips later, in loadData.
  XMLLoader loader;
  ASSERT_TRUE(loader.readText(kComplete));
  ASSERT_TRUE(loader.popDBFile);
  ASSERT_EQ(loader.popDBFile->list.size(), 1u);
  const ActorData& a = loader.popDBFile->list[0];
  EXPECT_EQ(a.quantidade, 40);
  EXPECT_EQ(a.anchorRadius, 12);
  EXPECT_EQ(a.adults, (std::vector<std::string>{"Hivara/Characters/CitizenA", "Hivara/Characters/CitizenB"}));
  EXPECT_EQ(a.children, (std::vector<std::string>{"Hivara/Characters/Child"}));
  // Covers the accepted spellings of a number: "1e1" becomes 10, "+0" becomes 0, "-.5" becomes
  // -0.5, " 3 " loses its blanks, "4." needs no digits after the point, and "5E-1" becomes 0.5.
  EXPECT_EQ(a.anchors,
            (std::vector<engine::Vec3>{{-170.f, 0.15f, 134.5f}, {10.f, 0.f, -0.5f}, {3.f, 4.f, 0.5f}}));
  ASSERT_EQ(a.worker.size(), 2u);
  const TrabalhadorData& w = a.worker[0];
  EXPECT_EQ(w.tipo, 1);
  EXPECT_EQ(w.count, 2);
  EXPECT_EQ(w.nome, "Hivara/Characters/Baker");
  EXPECT_EQ(w.posicao, engine::Vec3(10.f, 0.f, 20.f));
  EXPECT_FLOAT_EQ(w.raioAtracao, 4.f);
  EXPECT_EQ(w.animacao, "knead");
  EXPECT_EQ(w.delivery, engine::Vec3(30.f, 0.5f, -40.f));
  EXPECT_FLOAT_EQ(w.freedom, 2.5f);
  EXPECT_EQ(w.animacao2, "sell");
  EXPECT_EQ(a.worker[1].tipo, 0);
}

TEST_F(PopulationFile, AppliesAnEntryToTheFactory) {
  ScopedCapture log;
  XMLLoader loader(&clips);
  ASSERT_TRUE(loader.readText(kComplete));
  loader.loadData(factory);

  EXPECT_EQ(factory.quantity, 40);
  EXPECT_FLOAT_EQ(factory.radius, 12.f);
  ASSERT_EQ(factory.anchors.size(), 3u) << "the scene's anchors are replaced";
  // Marker names carry the anchor's index within its entry, so the order of the anchors in the
  // file must be kept for these three checks to hold.
  EXPECT_TRUE(isMarker(factory.anchors[0], "WalkerAnchor0", {-170.f, 0.15f, 134.5f}));
  EXPECT_TRUE(isMarker(factory.anchors[1], "WalkerAnchor1", {10.f, 0.f, -0.5f}));
  EXPECT_TRUE(isMarker(factory.anchors[2], "WalkerAnchor2", {3.f, 4.f, 0.5f}));
  ASSERT_EQ(factory.adults.size(), 3u) << "templates are added to the scene's";
  // Index 0 is still the scene's placeholder; the file's two adults follow it in file order, which
  // gives the size of 3.
  EXPECT_EQ(factory.adults[1].get(), engine::Resources::loadTemplate("Hivara/Characters/CitizenA"));
  EXPECT_EQ(factory.adults[2].get(), engine::Resources::loadTemplate("Hivara/Characters/CitizenB"));
  ASSERT_EQ(factory.children.size(), 2u);

  // Base and delivery marker per definition, both named after its index.
  ASSERT_EQ(factory.keys.size(), 4u);
  EXPECT_TRUE(isMarker(factory.keys[0], "KeyAnchor0", {10.f, 0.f, 20.f}));
  EXPECT_TRUE(isMarker(factory.keys[1], "KeyAnchor0", {30.f, 0.5f, -40.f}));
  EXPECT_TRUE(isMarker(factory.keys[2], "KeyAnchor1", {10.f, 0.f, 20.f}));
  EXPECT_TRUE(isMarker(factory.keys[3], "KeyAnchor1", {30.f, 0.5f, -40.f})) << "one-state definitions too";

  ASSERT_EQ(factory.workers.size(), 2u);
  const ClassWorkerProducao& baker = factory.workers[0];
  EXPECT_EQ(baker.tipo, Profession::ProfessionType::Two_States);
  EXPECT_EQ(baker.count, 2);
  EXPECT_EQ(baker.boneco.get(), engine::Resources::loadTemplate("Hivara/Characters/Baker"));
  // The definition must refer to the same objects that were handed over as keys, not to
  // equal-looking copies. Keys arrive in pairs, base before delivery, so definition k owns keys 2k
  // and 2k + 1.
  EXPECT_TRUE(baker.posicaoInicial == factory.keys[0]);
  EXPECT_TRUE(baker.posicaoDelivery == factory.keys[1]);
  EXPECT_FLOAT_EQ(baker.raioAtracao, 4.f);
  EXPECT_FLOAT_EQ(baker.freedom, 2.5f);
  ASSERT_TRUE(baker.animacaoInicial && baker.animacao2);
  EXPECT_FLOAT_EQ(baker.animacaoInicial->length, 3.f) << "the last loaded clip of that name";
  EXPECT_EQ(baker.animacao2->name, "sell");
  // No such template or clip; and the production clip's name is never taken as the transaction clip.
  const ClassWorkerProducao& other = factory.workers[1];
  EXPECT_EQ(other.tipo, Profession::ProfessionType::One_State);
  EXPECT_FALSE(other.boneco.exists());
  EXPECT_FALSE(other.animacaoInicial);
  EXPECT_TRUE(other.animacao2.has_value()) << "named \"knead\" while its production clip is \"missing\"";

  // The template totals include what the scene already had: 1 + 2 adults make 3 and 1 + 1 children
  // make 2. The anchor total is just the file's 3, since those replace the scene's.
  for (const char* line : {"LoadXML: quantity citizens 40", "LoadXML: anchorRadius 12",
                           "LoadXML:Carregou anchors 3", "LoadXML:Carregou templates Adult Citizens 3",
                           "LoadXML:Carregou templates Children 2", "LoadXML:Carregou workers "})
    EXPECT_EQ(log->countText(line), 1u) << line;
  // The second worker's character does not exist, yet the loader raises no warning for it. A
  // missing citizen template is treated differently: it does produce a warning.
  EXPECT_EQ(log->count(engine::LogLevel::Error) + log->count(engine::LogLevel::Warning), 0u);
}

TEST_F(PopulationFile, TransactionClipNamedLikeTheProductionClipIsNone) {
  XMLLoader loader(&clips);
  // Both clip names are "knead", a clip that is loaded, so the missing second clip below comes
  // from the equal names and not from a failed lookup.
  ASSERT_TRUE(loader.readText(document("<ActorData><Trabalhador_x003A_>" +
                                       workerXml("1", "1", "Hivara/Characters/Baker", "knead", "knead") +
                                       "</Trabalhador_x003A_></ActorData>")));
  loader.loadData(factory);
  ASSERT_EQ(factory.workers.size(), 1u);
  EXPECT_TRUE(factory.workers[0].animacaoInicial);
  EXPECT_FALSE(factory.workers[0].animacao2);
}

TEST_F(PopulationFile, MissingAttributesAndElementsTakeDefaults) {
  XMLLoader loader;
  // The quantity is an explicit 0, which is a valid value and gets applied, while radius, lists
  // and most worker elements are absent and fall back to zero or empty.
  ASSERT_TRUE(loader.readText(document(
      "<ActorData Quantos:=\"0\"><Trabalhador_x003A_><Workers_x003A_><count>2</count></Workers_x003A_>"
      "</Trabalhador_x003A_></ActorData>")));
  const ActorData& a = loader.popDBFile->list.at(0);
  EXPECT_EQ(a.quantidade, 0);
  EXPECT_EQ(a.anchorRadius, 0);
  EXPECT_TRUE(a.adults.empty() && a.children.empty() && a.anchors.empty());
  ASSERT_EQ(a.worker.size(), 1u);
  EXPECT_EQ(a.worker[0].count, 2);
  EXPECT_EQ(a.worker[0].tipo, 0);
  EXPECT_TRUE(a.worker[0].nome.empty());
  EXPECT_EQ(a.worker[0].delivery, engine::Vec3(0.f));

  // The capture starts after reading, so the warning count below covers just what loadData logs.
  ScopedCapture log;
  loader.loadData(factory);
  EXPECT_EQ(factory.quantity, 0);
  // An entry without anchors still replaces the scene's list, here with an empty one, so the
  // placeholder is gone.
  EXPECT_TRUE(factory.anchors.empty());
  ASSERT_EQ(factory.workers.size(), 1u) << "kept without character, for the factory to report";
  EXPECT_FALSE(factory.workers[0].boneco.exists());
  // Both markers are made even though the worker gives neither a base nor a delivery position; the
  // positions are then the default ones.
  EXPECT_EQ(factory.keys.size(), 2u);
  EXPECT_EQ(log->count(engine::LogLevel::Warning), 0u) << "an absent name is not a bad path";
}

TEST_F(PopulationFile, NoEntryLeavesTheSceneConfiguration) {
  // Three ways to have no entry: an empty population, a bare root element, and an unknown element
  // in place of an entry. Each is a valid document, so reading succeeds and the sink must stay
  // untouched.
  for (const std::string& text :
       {document(""), std::string("<populationDB/>"), document("<Other Quantos:=\"5\"/>")}) {
    SCOPED_TRACE(text);
    XMLLoader loader;
    ASSERT_TRUE(loader.readText(text));
    loader.loadData(factory);
    EXPECT_EQ(factory.calls, 0);
  }
}

TEST_F(PopulationFile, LastEntrySetsQuantityRadiusAnchorsAndEveryEntryAdds) {
  XMLLoader loader;
  // Cuts kComplete just before its closing Population tag and appends a second entry plus the
  // closing tags, which gives one document with two entries applied in order.
  ASSERT_TRUE(loader.readText(kComplete.substr(0, kComplete.find("</Population>")) +
                              "<ActorData Quantos:=\"7\" AnchorRadius:=\"3\"><Citizens><Adultos_x003A_>"
                              "Hivara/Characters/CitizenA</Adultos_x003A_></Citizens><Position_x003A_>" +
                              vec("Anchors_x003A_", "1", "2", "3") +
                              "</Position_x003A_><Trabalhador_x003A_>" +
                              workerXml("0", "1", "Hivara/Characters/Baker", "", "") +
                              "</Trabalhador_x003A_></ActorData></Population></populationDB>"));
  loader.loadData(factory);
  EXPECT_EQ(factory.quantity, 7);
  EXPECT_FLOAT_EQ(factory.radius, 3.f);
  ASSERT_EQ(factory.anchors.size(), 1u);
  EXPECT_TRUE(isMarker(factory.anchors[0], "WalkerAnchor0", {1.f, 2.f, 3.f}));
  // Templates and workers add up over the entries: 1 placeholder + 2 + 1 adults make 4, and 2 + 1
  // workers make 3 with two keys each. Quantity, radius and anchors above hold just the second
  // entry's values.
  EXPECT_EQ(factory.adults.size(), 4u);
  EXPECT_EQ(factory.workers.size(), 3u);
  ASSERT_EQ(factory.keys.size(), 6u);
  // Keys 0 to 3 belong to the first entry's two workers, so key 4 is the first of the second
  // entry. The index in the name restarts there, which means that marker names are not unique
  // across entries.
  EXPECT_EQ(factory.keys[4]->name(), "KeyAnchor0") << "numbered per entry";
}

TEST_F(PopulationFile, MalformedDocumentsAreRejectedWhole) {
  // In order: empty text, no markup, unclosed elements, a wrong closing tag, an attribute value
  // without quotes, and well-formed XML whose root element has another name.
  const std::string cases[] = {
      "",
      "not xml at all",
      "<populationDB><Population>",
      "<populationDB><Population><ActorData Quantos:=\"4\"></Population></populationDB>",
      "<populationDB><Population><ActorData Quantos:=4/></Population></populationDB>",
      "<people><Population><ActorData Quantos:=\"4\"/></Population></people>",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    XMLLoader loader;
    // A good document is read first, so the checks below can show that a failed read clears the
    // earlier records instead of leaving them to be applied. The capture opens after it and sees
    // just the failed read.
    ASSERT_TRUE(loader.readText(kComplete));
    ScopedCapture log;
    EXPECT_FALSE(loader.readText(text, "test file"));
    EXPECT_FALSE(loader.popDBFile) << "an earlier document does not linger";
    ASSERT_EQ(log->count(engine::LogLevel::Error), 1u);
    EXPECT_TRUE(log->contains("LoadXML: population file \"test file\" rejected ("));
    // Applying after a failed read is allowed and does nothing.
    loader.loadData(factory);
    EXPECT_EQ(factory.calls, 0);
  }
}

TEST_F(PopulationFile, NumbersMustBeInTheXmlSchemaForm) {
  // A number that cannot be parsed rejects the whole document, unlike a well-formed number with an
  // unusable value, such as a negative quantity, which costs just the part it belongs to.
  struct Case {
    std::string attribute;  // value of "Quantos:"
    std::string element;    // text of the first anchor's x
    std::string reason;     // empty: accepted, as quantity and x
    int quantity = 0;
    float x = 0.f;
  };
  // Rejected rows spoil either the attribute or the element, never both. "INF" and "NaN" are
  // recognised as numbers but refused for not being finite, while lower-case "inf" is no number at
  // all. "1e39" exceeds the float range, whereas "1e-50" is too small and is accepted as 0.
  // Surrounding blanks and newlines are dropped.
  const Case cases[] = {
      {"abc", "0", "\"abc\" in attribute \"Quantos:\" of <ActorData> is not an integer"},
      {"4.5", "0", "is not an integer"},
      {"", "0", "is not an integer"},
      {"0x10", "0", "is not an integer"},
      {"+-4", "0", "is not an integer"},
      {"99999999999", "0", "is out of range for a 32-bit integer"},
      {"4", "1,5", "\"1,5\" in <x> is not a number"},
      {"4", "", "is not a number"},
      {"4", "-", "is not a number"},
      {"4", "1e", "is not a number"},
      {"4", "+-1", "is not a number"},
      {"4", "inf", "is not a number"},
      {"4", "INF", "is not a finite number"},
      {"4", "NaN", "is not a finite number"},
      {"4", "1e39", "is out of range for a float"},
      {" +7 ", "-2.5e1", "", 7, -25.f},
      {"-0", "1e-50", "", 0, 0.f},
      {"16383", "\n 5. ", "", 16383, 5.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute + " / " + c.element);
    ScopedCapture log;
    XMLLoader loader;
    const bool read = loader.readText(
        document("<ActorData Quantos:=\"" + c.attribute + "\">\n<Position_x003A_>" +
                 vec("Anchors_x003A_", c.element.c_str(), "0", "0") + "</Position_x003A_></ActorData>"));
    if (c.reason.empty()) {
      ASSERT_TRUE(read);
      EXPECT_EQ(loader.popDBFile->list[0].quantidade, c.quantity);
      EXPECT_FLOAT_EQ(loader.popDBFile->list[0].anchors[0].x, c.x);
      continue;
    }
    EXPECT_FALSE(read);
    EXPECT_TRUE(log->contains(c.reason)) << log->entries.at(0).text;
    // Rejected rows with the attribute "4" are those where the element is at fault. The accepted
    // rows have left the loop body by now.
    EXPECT_TRUE(log->contains(c.attribute == "4" ? "(line 5:" : "(line 4:")) << "points at the element";
  }
}

TEST_F(PopulationFile, TemplatePathsStayInsideTheResourceRoot) {
  // Registered under the escaping names, so only the path check keeps them out.
  const std::vector<std::string> unsafe = {"../secret", "/etc/passwd", "Hivara/../../x",
                                           "Hivara\\Characters"};
  std::string adults;
  for (const std::string& p : unsafe) {
    // Since each path would resolve if it were looked up, an adult count that stays at 1 shows
    // that the lookup was not reached.
    engine::Resources::registerTemplate(p, world.createTemplate("escaped"));
    adults += "<Adultos_x003A_>" + p + "</Adultos_x003A_>";
  }
  // This path has an allowed form but names nothing, so it gets the not-found message rather than
  // the one about the resource root.
  adults += "<Adultos_x003A_>Hivara/Characters/Nobody</Adultos_x003A_>";
  engine::Resources::registerTemplate("../baker", world.createTemplate("escaped"));
  XMLLoader loader;
  ASSERT_TRUE(loader.readText(document("<ActorData><Citizens>" + adults + "</Citizens><Trabalhador_x003A_>" +
                                       workerXml("0", "1", "../baker", "", "") +
                                       "</Trabalhador_x003A_></ActorData>")));
  ScopedCapture log;
  loader.loadData(factory);
  EXPECT_EQ(factory.adults.size(), 1u) << "nothing added, not even a none entry";
  // A refused path drops a citizen template entirely, but a worker definition stays in the list
  // without its character.
  ASSERT_EQ(factory.workers.size(), 1u);
  EXPECT_FALSE(factory.workers[0].boneco.exists());
  for (const std::string& p : unsafe)
    EXPECT_EQ(log->countText("LoadXML: template path \"" + p +
                             "\" is not a resource path inside the resource root; skipped"),
              1u)
        << p;
  EXPECT_EQ(log->countText("LoadXML: template path \"../baker\" is not a resource path inside the resource "
                           "root; skipped"),
            1u)
      << "the worker's character too";
  EXPECT_EQ(log->countText("LoadXML: não foi encontrado o recurso especificado: Hivara/Characters/Nobody"),
            1u);
}

TEST_F(PopulationFile, LoadItemsReadsTheResourceFile) {
  testing_support::TempFolder root;
  // The folder is still empty, so the first LoadItems call finds no file. That call returns false
  // and must leave the sink as it was.
  engine::Resources::setRoot(root.path());
  {
    ScopedCapture log;
    XMLLoader loader;
    EXPECT_FALSE(loader.LoadItems(factory));
    EXPECT_TRUE(log->contains("LoadXML: population file \"Hivara/population\" not found"));
    EXPECT_EQ(factory.calls, 0);
  }
  // The loader asks for "Hivara/population" without an extension, and the file on disk carries
  // ".xml". The three bytes in front are the UTF-8 byte-order mark, which must be skipped before
  // the XML declaration.
  testing_support::writeText(root / "Hivara/population.xml",
                             "\xEF\xBB\xBF" + kComplete);  // with a byte-order mark
  XMLLoader loader;
  // LoadItems reads and applies in one call, so no separate loadData is needed.
  EXPECT_TRUE(loader.LoadItems(factory));
  EXPECT_EQ(factory.quantity, 40);
  EXPECT_EQ(factory.anchors.size(), 3u);
  EXPECT_EQ(factory.workers.size(), 2u);
}

// Values wrong on their own leave out their part with a line-numbered
// warning; the rest of the file stands.
TEST_F(PopulationFile, WrongValuesLeaveOutTheirPartWithTheirLine) {
  struct Case {
    const char* what;
    std::string entry;  // the only ActorData, on line 4 of the document
    std::string warning;
    int line;
    // A missing or negative quantity leaves the sink's -1 in place while the rest of the entry is
    // applied. One above the limit is lowered instead: 16384 becomes 16383.
    int quantity;  // applied, -1: the configured one stands
    // An absent radius is applied as 0 without a warning; just a negative one is held back, which
    // leaves the sink's -1.
    float radius;  // applied, -1: the configured one stands
    // Expected sizes after loading. Anchors drop to 0 when the entry has none because the list is
    // replaced, and adults stay at 1 because no row adds a usable template.
    std::size_t anchors, adults, workers;
  };
  const std::string anchor = vec("Anchors_x003A_", "1", "2", "3");
  // The element is left open on purpose, so a row can append another worker before closing it. The
  // first worker is valid and must survive when the second is left out.
  const std::string producers =
      "<Trabalhador_x003A_>" + workerXml("1", "2", "Hivara/Characters/Baker", "knead", "sell");
  const Case cases[] = {
      {"quantity missing",
       "<ActorData AnchorRadius:=\"3\"><Position_x003A_>" + anchor + "</Position_x003A_></ActorData>",
       "line 4: <ActorData> has no attribute \"Quantos:\"", 4, -1, 3.f, 1, 1, 0},
      {"quantity negative",
       "<ActorData Quantos:=\"-5\"><Position_x003A_>" + anchor + "</Position_x003A_></ActorData>",
       "line 4: attribute \"Quantos:\" of <ActorData> is negative (-5)", 4, -1, 0.f, 1, 1, 0},
      {"quantity beyond the limit", "<ActorData Quantos:=\"16384\"/>", "is 16384, more than 16383", 4, 16383,
       0.f, 0, 1, 0},
      {"radius negative", "<ActorData Quantos:=\"2\" AnchorRadius:=\"-1\"/>",
       "\"AnchorRadius:\" of <ActorData> is negative", 4, 2, -1.f, 0, 1, 0},
      {"anchor without z",
       "<ActorData Quantos:=\"2\"><Position_x003A_>" + anchor +
           "\n<Anchors_x003A_><x>1</x><y>2</y></Anchors_x003A_></Position_x003A_></ActorData>",
       "line 5: an anchor lacks one of <x>, <y>, <z>", 5, 2, 0.f, 1, 1, 0},
      {"producer type outside its values",
       "<ActorData Quantos:=\"1\"><Trabalhador_x003A_>\n" +
           workerXml("2", "1", "Hivara/Characters/Baker", "", "") + "</Trabalhador_x003A_></ActorData>",
       "line 5: producer definition left out: <tipo> is 2", 5, 1, 0.f, 0, 1, 0},
      {"producer count negative",
       "<ActorData Quantos:=\"1\"><Trabalhador_x003A_>\n" +
           workerXml("0", "-3", "Hivara/Characters/Baker", "", "") + "</Trabalhador_x003A_></ActorData>",
       "<count> is negative (-3)", 5, 1, 0.f, 0, 1, 0},
      {"producer count beyond the limit",
       "<ActorData Quantos:=\"1\">" + producers + workerXml("0", "1001", "Hivara/Characters/Baker", "", "") +
           "</Trabalhador_x003A_></ActorData>",
       "<count> is 1001, more than 1000", 4, 1, 0.f, 0, 1, 1},
      {"control character in a path",
       "<ActorData Quantos:=\"1\"><Citizens><Adultos_x003A_>Hivara/Characters/CitizenA"
       "&#10;warning: forged</Adultos_x003A_></Citizens></ActorData>",
       "the template path in <Adultos_x003A_> holds control characters", 4, 1, 0.f, 0, 1, 0},
      {"control character in a clip name",
       "<ActorData Quantos:=\"1\"><Trabalhador_x003A_>" +
           workerXml("0", "1", "Hivara/Characters/Baker", "kn&#9;ead", "") +
           "</Trabalhador_x003A_></ActorData>",
       "holds control characters", 4, 1, 0.f, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A sink per row is needed because templates and workers accumulate; the fixture's factory
    // would carry them from one row to the next.
    FakeFactory sink;
    XMLLoader loader;
    ScopedCapture log;
    ASSERT_TRUE(loader.readText(document(c.entry), "test file"));
    ASSERT_EQ(log->count(engine::LogLevel::Warning), 1u);
    // A find result of 0 means that the message begins with this text, so file name and line must
    // come first.
    EXPECT_EQ(log->entries[0].text.find("LoadXML: population file \"test file\", line " +
                                        std::to_string(c.line) + ": "),
              0u)
        << log->entries[0].text;
    EXPECT_TRUE(log->contains(c.warning)) << log->entries[0].text;
    loader.loadData(sink);
    EXPECT_EQ(sink.quantity, c.quantity);
    EXPECT_FLOAT_EQ(sink.radius, c.radius);
    EXPECT_EQ(sink.anchors.size(), c.anchors);
    EXPECT_EQ(sink.adults.size(), c.adults);
    EXPECT_EQ(sink.workers.size(), c.workers);
  }
}

TEST_F(PopulationFile, EmptyEntryIsSkippedAndProducersAreCappedInAll) {
  std::string definitions;
  for (int k = 0; k < 5; ++k) definitions += workerXml("0", "1000", "Hivara/Characters/Baker", "", "") + "\n";
  XMLLoader loader;
  ScopedCapture log;
  ASSERT_TRUE(loader.readText(document("<ActorData/>\n<ActorData Quantos:=\"3\"><Trabalhador_x003A_>\n" +
                                       definitions + "</Trabalhador_x003A_></ActorData>")));
  ASSERT_EQ(loader.popDBFile->list.size(), 1u) << "the empty entry would wipe the configured anchors";
  EXPECT_EQ(loader.popDBFile->list[0].worker.size(), 4u);
  EXPECT_EQ(log->count(engine::LogLevel::Warning), 2u);
  EXPECT_TRUE(log->contains("line 4: <ActorData> is empty; skipped"));
  EXPECT_TRUE(
      log->contains("line 10: producer definition left out: its 1000 producers would make more than 4000"));

  std::string anchors;
  // Each anchor lacks two coordinates, so all 50 are left out. That gives twenty single warnings
  // and one that sums up the other 30, 21 in total.
  for (int k = 0; k < 50; ++k) anchors += "<Anchors_x003A_><x>1</x></Anchors_x003A_>";
  ScopedCapture many;
  ASSERT_TRUE(loader.readText(document("<ActorData Quantos:=\"3\"><Position_x003A_>" + anchors +
                                       "</Position_x003A_></ActorData>")));
  EXPECT_EQ(many->count(engine::LogLevel::Warning), 21u) << "twenty shown, the rest counted";
  EXPECT_TRUE(many->contains("30 more parts left out"));

  // parse can be called without a loader and returns its findings through the report. A quantity
  // over the limit still parses, but it is noted in beyondLimits, so a caller can tell a lowered
  // value from an ordinary one.
  PopulationFileReport report;
  std::string error;
  ASSERT_TRUE(XMLLoader::parse(document("<ActorData Quantos:=\"3\"/>"), &error, &report));
  EXPECT_TRUE(report.warnings.empty() && report.beyondLimits.empty());
  ASSERT_TRUE(XMLLoader::parse(document("<ActorData Quantos:=\"99999\"/>"), &error, &report));
  EXPECT_NE(report.beyondLimits.find("more than 16383"), std::string::npos);
}

// A NUL would cut a name short and let the rest through unseen.
TEST_F(PopulationFile, NulCharactersRejectTheDocument) {
  // Up to here the path is that of a registered template. If the text were cut at the NUL added
  // below, it would look like a valid citizen and hide the "/../../Secret" that follows.
  const std::string path = "<Citizens><Adultos_x003A_>Hivara/Characters/CitizenA";
  // The same character written as a raw byte, a decimal reference and a hexadecimal reference. The
  // raw one is built with an explicit length, because a plain string literal would end at the NUL
  // and come out empty.
  for (const std::string& nul : {std::string(1, '\0'), std::string("&#0;"), std::string("&#x00;")}) {
    SCOPED_TRACE(nul);
    XMLLoader loader;
    ScopedCapture log;
    EXPECT_FALSE(loader.readText(document("<ActorData Quantos:=\"1\">\n" + path + nul +
                                          "/../../Secret</Adultos_x003A_></Citizens></ActorData>")));
    EXPECT_TRUE(log->contains("line 5: a NUL character")) << log->entries.at(0).text;
  }
  XMLLoader loader;
  // These references stand for a newline and the digit 0. Both contain a zero in their spelling,
  // so the check must go by the character's value, not by finding a 0 in the reference.
  EXPECT_TRUE(loader.readText(document("<ActorData Quantos:=\"1\">&#10;&#x30;</ActorData>")))
      << "other references are fine";
}

TEST_F(PopulationFile, TemplatePathThatNamesNothingIsAWarning) {
  XMLLoader loader;
  ASSERT_TRUE(
      loader.readText(document("<ActorData Quantos:=\"1\"><Citizens><Adultos_x003A_>Hivara/Characters/Nobody"
                               "</Adultos_x003A_></Citizens></ActorData>")));
  // Opened after reading, so the one warning counted must come from loadData, where the path is
  // looked up. Reading alone does not check that a template exists.
  ScopedCapture log;
  loader.loadData(factory);
  EXPECT_EQ(log->count(engine::LogLevel::Warning), 1u);
  EXPECT_TRUE(log->contains("LoadXML: não foi encontrado o recurso especificado: Hivara/Characters/Nobody"));
}
