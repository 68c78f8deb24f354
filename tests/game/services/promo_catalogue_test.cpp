/*
 * Feeds small hand-written catalogues to the loader and checks which games come back and what is
 * logged about the others. The resource root points at a temporary folder, so a test controls
 * exactly which catalogue and icon files exist. The last test needs no files: it checks how an id
 * is escaped when it is appended to a store address.
 */
#include "game/services/promo_catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/menus/menu_fixture.h"
#include "platform/log/log.h"
#include "platform/resources/resources.h"

namespace {

namespace fs = std::filesystem;

class PromoResources : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tempFolder("taxi_promo_test");
    ASSERT_FALSE(root.empty());
    engine::Resources::setRoot(root);
  }
  void TearDown() override {
    // With an error code, remove_all reports a failed clean-up instead of throwing out of
    // TearDown.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void write(const std::string& relative, const std::string& text) {
    fs::create_directories((root / relative).parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // loader reads it.
    std::ofstream(root / relative) << text;
  }
  // The content is no real picture; the loader accepts such a game, so at this stage only the
  // file's presence counts.
  void icon(const std::string& bundle) { write("CrossPromotion/Icons/Dev/" + bundle + ".png", "png"); }

  fs::path root;
  engine::ScopedCapture log;
};

TEST_F(PromoResources, GamesComeInDocumentOrderAndThoseWithoutIconsAreLeftOut) {
  write("CrossPromotion/Developers/Dev.xml",
        "<games><game><name>Bus</name><bundleid>com.dev.bus</bundleid><appid>11</appid></game>"
        "<game><name>Tram</name><bundleid>com.dev.tram</bundleid><appid>12</appid></game>"
        "<game><name>Boat</name><bundleid>com.dev.boat</bundleid><appid>13</appid></game></games>");
  icon("com.dev.bus");
  icon("com.dev.boat");
  const std::vector<Games> games = loadPromoCatalogue("Dev");
  // Bus and Boat remain, and Boat moves up to index 1 because Tram has no icon.
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0].Name, "Bus");
  EXPECT_EQ(games[0].AppID, "11");
  EXPECT_EQ(games[1].BundleID, "com.dev.boat");
  EXPECT_TRUE(fs::exists(games[1].Icon));
  EXPECT_TRUE(log->contains("no icon CrossPromotion/Icons/Dev/com.dev.tram.png for Tram"));
}

TEST_F(PromoResources, MissingOrMalformedCatalogueGivesNoGames) {
  EXPECT_TRUE(loadPromoCatalogue("Nobody").empty());
  EXPECT_TRUE(log->contains("no catalogue at CrossPromotion/Developers/Nobody"));

  // The game element is never closed, which makes the whole document invalid, so not even the
  // readable name yields a game.
  write("CrossPromotion/Developers/Dev.xml", "<games><game><name>Bus</name></games>");
  EXPECT_TRUE(loadPromoCatalogue("Dev").empty());
  EXPECT_TRUE(log->contains("catalogue CrossPromotion/Developers/Dev is not valid XML"));

  // A bundle id pointing outside the icon folder never resolves.
  write("CrossPromotion/Developers/Dev.xml",
        "<games><game><name>X</name><bundleid>../../x</bundleid></game></games>");
  EXPECT_TRUE(loadPromoCatalogue("Dev").empty());
}

TEST(StorePage, IdsFromFilesCannotAddToTheAddress) {
  EXPECT_EQ(storePageFor("https://store.example/app?id=", "com.dev.bus_2-x"),
            "https://store.example/app?id=com.dev.bus_2-x");
  // Reserved characters become percent codes: & is %26, = is %3D, a space is %20, / is %2F and #
  // is %23. The dots, underscore and hyphen of the id above stay as they are.
  EXPECT_EQ(storePageFor("https://store.example/app?id=", "a&b=c d/#"),
            "https://store.example/app?id=a%26b%3Dc%20d%2F%23");
}

}  // namespace
