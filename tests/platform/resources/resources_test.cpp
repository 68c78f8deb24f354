// Resources by path: files found by extension inside the root only, and
// templates registered by content code.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine.h"
#include "platform/support/temp_folder.h"

using namespace engine;
using namespace testing_support;

namespace {
// Each test gets two separate temporary folders, one used as the resource root and one standing
// for the rest of the disk.
struct ResourceFiles : ::testing::Test {
  TempFolder root, outside;
  void SetUp() override {
    writeText(root / "Hivara/population.xml", "<population/>");
    // Two files share this name and differ only in extension, so the order of the extensions asked
    // for has to decide between them.
    writeText(root / "Hivara/Animators/Mercadeiro.json", "{}");
    writeText(root / "Hivara/Animators/Mercadeiro.xml", "<x/>");
    writeText(outside / "secret.txt", "secret");
    // The root is static, not part of the fixture, so SetUp points it at this test's own folder
    // every time.
    Resources::setRoot(root.path());
  }
};
}  // namespace

TEST(ResourcesRoot, DefaultsToTheContentFolder) {
  EXPECT_EQ(Resources::root(), fs::path(TAXI_CONTENT_DIR) / "Resources");
}

TEST_F(ResourceFiles, ResolvesByExtensionInTheGivenOrder) {
  const auto pop = Resources::resolve("Hivara/population", {".json", ".xml"});
  ASSERT_TRUE(pop);
  // resolve() returns the canonical path, so the expected one is made canonical too; otherwise a
  // temporary folder reached through a link would not compare equal.
  EXPECT_EQ(*pop, fs::canonical(root / "Hivara/population.xml"));
  EXPECT_EQ(Resources::resolve("Hivara/Animators/Mercadeiro", {".json", ".xml"})->extension(), ".json");
  EXPECT_EQ(Resources::resolve("Hivara/Animators/Mercadeiro", {".xml", ".json"})->extension(), ".xml");
  EXPECT_FALSE(Resources::resolve("Hivara/population", {".json"}));
  // The empty extension tries the name exactly as given, and that does match something on disk,
  // but it is a directory.
  EXPECT_FALSE(Resources::resolve("Hivara", {""})) << "folders are not resources";
  EXPECT_EQ(Resources::loadText("Hivara/population").value_or(""), "<population/>");
  EXPECT_FALSE(Resources::loadText("Hivara/absent"));
}

TEST_F(ResourceFiles, PathsThatWouldLeaveTheRootAreRejected) {
  // Files exist where each escape would land, so only the checks stop them.
  writeText(root.path().parent_path() / "x.txt", "outside");
  // Gives a path that climbs out with ".." and really reaches the secret file when joined to the
  // root.
  const fs::path outsideRel = fs::relative(outside / "secret.txt", root.path());
  // One path climbs out and comes back to a file that exists, and is refused all the same: any
  // ".." is enough. The explicit length of 22 keeps the embedded zero byte in the string; without
  // it the string would end after 17 characters and become the valid name "Hivara/population".
  for (const std::string& p : {std::string("../x"), std::string("/etc/passwd"), std::string("a/../../x"),
                               std::string("Hivara/../Hivara/population"), std::string("Hivara\\population"),
                               std::string("Hivara/population\0.xml", 22), std::string(""),
                               outsideRel.string(), (outside / "secret").string()}) {
    SCOPED_TRACE(p);
    // A new capture for each path, so every refusal must log its own message and cannot lean on an
    // earlier one.
    ScopedCapture log;
    EXPECT_FALSE(Resources::resolve(p, {".txt", ".xml", ""}));
    EXPECT_FALSE(Resources::isSafePath(p));
    EXPECT_TRUE(log->contains("rejected")) << "reported";
  }
  std::error_code ec;
  // This file lies beside the root folder, not in it, so the test removes it by hand. The error
  // code overload keeps a failed removal from throwing.
  fs::remove(root.path().parent_path() / "x.txt", ec);
}

TEST_F(ResourceFiles, SymlinksMayNotLeadOutsideTheRoot) {
  fs::create_symlink(outside / "secret.txt", root / "escape.txt");
  fs::create_directory_symlink(outside.path(), root / "Hivara/linked");
  fs::create_symlink(root / "Hivara/population.xml", root / "alias.xml");
  ScopedCapture log;
  EXPECT_FALSE(Resources::resolve("escape", {".txt"}));
  EXPECT_FALSE(Resources::resolve("Hivara/linked/secret", {".txt"}));
  // One warning for each refused link. The count is taken before loadText tries the same link
  // again.
  EXPECT_EQ(log->count(LogLevel::Warning), 2u);
  EXPECT_FALSE(Resources::loadText("escape"));
  const auto alias = Resources::resolve("alias", {".xml"});
  ASSERT_TRUE(alias) << "a link that stays inside is fine";
  EXPECT_EQ(*alias, fs::canonical(root / "Hivara/population.xml"));
}

TEST(ResourceTemplates, RegisteredTemplatesAreFoundAndSurviveSceneLoads) {
  World w;
  w.scenes().setBuildList({{"A", nullptr}, {"B", nullptr}});
  w.scenes().loadNow(0);
  // Created while scene A is loaded, so without its registration it would go when B replaces A, as
  // the cone does.
  GameObject* taxi = w.createTemplate("Taxi");
  Resources::registerTemplate("Cars/Taxi", taxi);
  EXPECT_EQ(Resources::loadTemplate("Cars/Taxi"), taxi);
  EXPECT_EQ(Resources::loadTemplate("Cars/Bus"), nullptr);

  GameObject* sceneTemplate = w.createTemplate("Cone");  // not registered: goes with the scene
  // The Ref can be asked whether its object still exists, which the raw pointer cannot once the
  // object is destroyed.
  Ref<GameObject> coneRef(sceneTemplate);
  w.scenes().loadScene("B");
  // The requested scene change is carried out by a frame, so the results are checked only after
  // it.
  w.frame(0.02f);
  EXPECT_EQ(Resources::loadTemplate("Cars/Taxi"), taxi);
  EXPECT_FALSE(coneRef.exists());
  EXPECT_EQ(w.instantiate(*Resources::loadTemplate("Cars/Taxi"))->name(), "Taxi(Clone)");

  w.destroy(taxi);
  EXPECT_EQ(Resources::loadTemplate("Cars/Taxi"), nullptr) << "none as soon as it is being destroyed";
  w.frame(0.02f);
  EXPECT_EQ(Resources::loadTemplate("Cars/Taxi"), nullptr);

  Resources::registerTemplate("Cars/Van", w.createTemplate("Van"));
  // The registry is static and would outlast the local world; clearing it leaves no pointers to
  // that world's templates behind.
  Resources::clearTemplates();
  EXPECT_EQ(Resources::loadTemplate("Cars/Van"), nullptr);
}

// What resolve() checked is what is read: a folder on the way replaced by a
// link to somewhere else after the check is refused, not followed.
TEST_F(ResourceFiles, ALinkSwappedInAfterTheCheckIsNotRead) {
  // The same file name exists outside with different content, so following the swapped link would
  // succeed and be noticed.
  writeText(outside / "Animators/Mercadeiro.json", "{\"secret\": true}");
  // The checked path is kept and reused after each swap below, standing for the gap between
  // checking and reading.
  const auto checked = Resources::resolve("Hivara/Animators/Mercadeiro", {".json"});
  ASSERT_TRUE(checked);
  EXPECT_EQ(Resources::readBeneathRoot(*checked, nullptr).value_or(""), "{}");

  fs::rename(root / "Hivara/Animators", root / "Hivara/Animators.old");
  fs::create_directory_symlink(outside.path() / "Animators", root / "Hivara/Animators");
  std::string error;
  EXPECT_FALSE(Resources::readBeneathRoot(*checked, &error));
  EXPECT_NE(error.find("without following a link"), std::string::npos) << error;
  EXPECT_FALSE(Resources::readBeneathRoot(outside / "secret.txt", &error)) << "only files below the root";

  // The last part swapped for a link, and for a pipe that would block a plain open.
  fs::remove(root / "Hivara/Animators");
  // The real folder goes back first, so that in the next two cases only the last part of the path
  // is at fault.
  fs::rename(root / "Hivara/Animators.old", root / "Hivara/Animators");
  fs::remove(root / "Hivara/Animators/Mercadeiro.json");
  fs::create_symlink(outside / "Animators/Mercadeiro.json", root / "Hivara/Animators/Mercadeiro.json");
  EXPECT_FALSE(Resources::readBeneathRoot(*checked, &error));
  fs::remove(root / "Hivara/Animators/Mercadeiro.json");
  // Opening a pipe for reading normally waits until a writer appears, and there is none here, so
  // the read must refuse it without blocking or the test would hang.
  ASSERT_EQ(::mkfifo(checked->c_str(), 0644), 0);
  EXPECT_FALSE(Resources::readBeneathRoot(*checked, &error));
  EXPECT_NE(error.find("not a plain file"), std::string::npos) << error;

  // Through the loader: an in-root link still resolves to its target and reads.
  fs::create_symlink(root / "Hivara/population.xml", root / "alias.xml");
  // The link resolves to its target's canonical path, which has no link left in it, so the strict
  // read accepts it.
  EXPECT_EQ(Resources::loadText("alias").value_or(""), "<population/>");
}
