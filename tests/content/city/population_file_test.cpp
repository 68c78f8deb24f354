// The population file "Hivara/population" against the city it populates:
// its structure is the one the crowd's loader reads, and its anchors and
// producers' places are the city's own.
#include <gtest/gtest.h>

#include <charconv>
#include <pugixml.hpp>

#include "content/city/city_layout.h"
#include "platform/resources/resources.h"

using engine::Vec3;

namespace {

// Numbers in the file use the invariant form: the whole text must be the number.
template <class T>
T numberOf(const pugi::xml_node& n) {
  // A missing or empty element gives an empty string here, which from_chars rejects as no number,
  // so absence is reported like any malformed value.
  const std::string s = n.text().get();
  T v{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars skips no leading blanks and stops at the first character it can't use, so the end
  // pointer has to be checked too: "3,5" read as a float yields 3 with no error code, but end
  // stays on the comma. This is an EXPECT because a fatal assertion can't be used in a function
  // that returns a value.
  EXPECT_TRUE(ec == std::errc() && end == s.data() + s.size())
      << "<" << n.name() << "> holds \"" << s << "\"";
  // After a failure the caller still gets a value, zero or the parsed prefix, and carries on.
  return v;
}

Vec3 pointOf(const pugi::xml_node& n) {
  std::vector<std::string> names;
  for (const pugi::xml_node& c : n.children()) names.push_back(c.name());
  // Comparing the whole list fixes the order of the coordinates and also catches a doubled or
  // extra child, which the lookups by name below would pass over.
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "z"})) << "in <" << n.name() << ">";
  return Vec3(numberOf<float>(n.child("x")), numberOf<float>(n.child("y")), numberOf<float>(n.child("z")));
}

std::vector<std::string> childNames(const pugi::xml_node& n) {
  std::vector<std::string> out;
  for (const pugi::xml_node& c : n.children())
    if (c.type() == pugi::node_element) out.push_back(c.name());
  return out;
}

// Parses the file and loads the layout afresh for each test. The entries of blocks are light
// handles into doc, so they are valid only as long as doc lives and isn't reloaded.
class PopulationFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto text = engine::Resources::loadText("Hivara/population");
    ASSERT_TRUE(text) << "no resource Hivara/population";
    const pugi::xml_parse_result r = doc.load_string(text->c_str());
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may rely on a
    // parsed document and a loaded city.
    ASSERT_TRUE(r) << r.description() << " at " << r.offset;
    std::string error;
    auto l = content::loadCityLayout(content::defaultCityLayoutPath(), error);
    ASSERT_TRUE(l) << error;
    city = *l;
    const pugi::xml_node population = doc.child("populationDB").child("Population");
    // child() on a null node gives another null node, so this one check covers both levels of the
    // lookup.
    ASSERT_TRUE(population);
    for (const pugi::xml_node& a : population.children("ActorData")) blocks.push_back(a);
    // With no blocks the loops in the tests would pass without checking anything, and
    // blocks.back() would be undefined.
    ASSERT_FALSE(blocks.empty());
  }
  pugi::xml_document doc;
  content::CityLayout city;
  std::vector<pugi::xml_node> blocks;
};

}  // namespace

TEST_F(PopulationFileTest, FollowsTheFileFormat) {
  EXPECT_EQ(childNames(doc), std::vector<std::string>{"populationDB"});
  EXPECT_EQ(childNames(doc.child("populationDB")), std::vector<std::string>{"Population"});
  for (const pugi::xml_node& a : blocks) {
    // Attribute names keep their colon; element names escape it.
    EXPECT_GT(a.attribute("Quantos:").as_int(), 0);
    // as_int gives 0 for an absent attribute, so demanding more than zero also proves that the
    // attribute is there.
    EXPECT_GT(a.attribute("AnchorRadius:").as_int(), 0);
    EXPECT_EQ(childNames(a),
              (std::vector<std::string>{"Citizens", "Children", "Position_x003A_", "Trabalhador_x003A_"}));
    for (const auto& [list, item] :
         {std::pair{"Citizens", "Adultos_x003A_"}, std::pair{"Children", "Criancas_x003A_"}}) {
      const auto items = childNames(a.child(list));
      EXPECT_FALSE(items.empty()) << list;
      // A misnamed item must be caught here, since the loop below selects by name and would skip
      // it silently.
      for (const std::string& name : items) EXPECT_EQ(name, item);
      for (const pugi::xml_node& p : a.child(list).children(item)) {
        const std::string path = p.text().get();
        EXPECT_FALSE(path.empty());
        // rfind with start position 0 can match only at the very beginning, which makes this a
        // prefix test.
        EXPECT_EQ(path.rfind("Hivara/", 0), 0u) << path;
      }
    }
    for (const std::string& name : childNames(a.child("Position_x003A_"))) EXPECT_EQ(name, "Anchors_x003A_");
    for (const pugi::xml_node& w : a.child("Trabalhador_x003A_").children()) {
      EXPECT_STREQ(w.name(), "Workers_x003A_");
      EXPECT_EQ(childNames(w), (std::vector<std::string>{"tipo", "count", "nome", "posicao", "raioAtracao",
                                                         "animacao", "delivery", "freedom", "animacao2"}));
      // The results are dropped on purpose: these calls run for the format checks inside pointOf
      // and numberOf.
      pointOf(w.child("posicao"));
      pointOf(w.child("delivery"));
      EXPECT_GE(numberOf<int>(w.child("count")), 1);
      numberOf<float>(w.child("raioAtracao"));
      numberOf<float>(w.child("freedom"));
    }
  }
}

TEST_F(PopulationFileTest, AnchorsAreTheCitysAnchorsInTourOrder) {
  // The last block's anchors are the ones the loader keeps.
  std::vector<Vec3> anchors;
  for (const pugi::xml_node& n : blocks.back().child("Position_x003A_").children("Anchors_x003A_"))
    anchors.push_back(pointOf(n));
  // Fatal, because the loop below indexes both lists with the same i.
  ASSERT_EQ(anchors.size(), city.anchors.size());
  for (std::size_t i = 0; i < anchors.size(); ++i)
    EXPECT_LT(engine::distance(anchors[i], city.anchors[i]), 0.01f)
        << "anchor " << i << ": the file has (" << anchors[i].x << ", " << anchors[i].y << ", " << anchors[i].z
        << "), the city (" << city.anchors[i].x << ", " << city.anchors[i].y << ", " << city.anchors[i].z << ")";
  // Together with the format test, which wants a radius above zero, this allows 1 to 15.
  const int radius = blocks.back().attribute("AnchorRadius:").as_int();
  EXPECT_LE(radius, 15) << "spawn points around an anchor should stay near its streets";
}

TEST_F(PopulationFileTest, ProducersWorkAtTheMarketPlaces) {
  int oneState = 0, twoStates = 0;
  for (const pugi::xml_node& a : blocks) {
    for (const pugi::xml_node& w : a.child("Trabalhador_x003A_").children("Workers_x003A_")) {
      // Text without a leading number comes back as 0 and takes the one-state branch, but numberOf
      // has by then failed the test.
      const int tipo = numberOf<int>(w.child("tipo"));
      const Vec3 base = pointOf(w.child("posicao")), delivery = pointOf(w.child("delivery"));
      // Matched by nearness, not equality, as decimal text need not give back the city's exact
      // floats.
      const auto market =
          std::find_if(city.marketPlaces.begin(), city.marketPlaces.end(),
                       [&](const auto& m) { return engine::distance(m.position, base) < 0.01f; });
      // Must stop the test here: the two-state branch dereferences market.
      ASSERT_NE(market, city.marketPlaces.end()) << "a producer's base is no market place";
      if (tipo == 0) {
        ++oneState;
        // After each cycle a one-state producer heads for its delivery place and
        // only produces again within 5 m of its base: the two must coincide.
        EXPECT_LT(engine::distance(base, delivery), 5.f);
      } else {
        ASSERT_EQ(tipo, 1);
        ++twoStates;
        EXPECT_LT(engine::distance(market->delivery, delivery), 0.01f);
        // Its return point is offset in the plane of x and y: any offset would lift it off the ground.
        EXPECT_EQ(numberOf<float>(w.child("raioAtracao")), 0.f);
      }
    }
  }
  // Both counters must have moved, or one of the branches above was never exercised.
  EXPECT_GT(oneState, 0);
  EXPECT_GT(twoStates, 0);
}
