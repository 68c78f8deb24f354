// The catalogue of loaded clips: libraries and the controllers' own clips, in
// load order, with bad libraries reported once and adding nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "platform/animation/animation_clips.h"
#include "platform/animation/animator_controller.h"
#include "platform/log/log.h"
#include "platform/resources/resources.h"
#include "tests/platform/animation/animation_fixture.h"
#include "tests/platform/support/temp_folder.h"

namespace engine {
namespace {

// Reduces the catalogue to its names, duplicates included, so one comparison checks content and
// order together.
std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const AnimationClip& c : AnimationClips::loaded()) out.push_back(c.name);
  return out;
}

TEST(AnimationClipCatalogue, LibrariesAndControllersJoinInLoadOrder) {
  Debug::setConsoleEnabled(false);
  // Opened before the first load, so the zero errors expected at the end cover all the loading and
  // clearing in between.
  ScopedCapture log;
  testing_support::TempFolder root;
  std::filesystem::copy_file(testing::animationData() / "locomotion.json", root / "locomotion.json");
  std::ofstream(root / "work.json") << R"({"clips": [{"name": "Producao", "length": 3, "loop": true},
                                                    {"name": "Transacao"}]})";
  // Reuses a name that work.json already has, with length 5 instead of 3, to show that a second
  // clip of the same name is appended and replaces nothing.
  std::ofstream(root / "again.json") << R"({"clips": [{"name": "Producao", "length": 5}]})";
  Resources::setRoot(root.path());
  // The catalogue is shared by the whole process. Without this, clips loaded by an earlier test
  // would shift the indexes checked below.
  AnimationClips::clear();

  ASSERT_TRUE(AnimationClips::loadLibrary("work"));
  ASSERT_NE(AnimatorController::load("locomotion"), nullptr);
  ASSERT_TRUE(AnimationClips::loadLibrary("again"));
  EXPECT_FALSE(AnimationClips::loadLibrary("work")) << "a library is read once";

  const std::vector<AnimationClip> clips = AnimationClips::loaded();
  // Two clips from "work", at least one from the controller and one from "again" make four. The
  // ASSERT stops the test before the indexing below could run past the end.
  ASSERT_GE(clips.size(), 4u);
  EXPECT_EQ(clips[0].name, "Producao");
  EXPECT_FLOAT_EQ(clips[0].length, 3.f);
  EXPECT_TRUE(clips[0].loop);
  EXPECT_EQ(clips[1].name, "Transacao");
  EXPECT_FLOAT_EQ(clips[1].length, 1.f) << "default length";
  EXPECT_FALSE(clips[1].loop);
  EXPECT_EQ(clips[2].name, "walk") << "the controller's state clips come next, by slot name";
  EXPECT_EQ(clips.back().name, "Producao");
  EXPECT_FLOAT_EQ(clips.back().length, 5.f);

  // Clearing the controller cache takes their clips with it; libraries stay.
  AnimatorController::clearCache();
  // What is left is the two clips of "work" and the one of "again", still in load order, with the
  // controller's clips gone from between them.
  EXPECT_EQ(names(), (std::vector<std::string>{"Producao", "Transacao", "Producao"}));
  EXPECT_EQ(log->count(LogLevel::Error), 0u);
}

TEST(AnimationClipCatalogue, ABadLibraryIsReportedOnceAndAddsNothing) {
  Debug::setConsoleEnabled(false);
  testing_support::TempFolder root;
  // Each row is one broken library and a fragment of its error. The last row puts a good clip
  // before the bad one, so a loader that added clips as it went would leave "ok" behind and fail
  // the empty check. Its message counts clips from 1.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"{", "not valid JSON"},
      {R"([1])", "\"clips\" array"},
      {R"({"clips": [], "extra": 1})", "unknown key \"extra\""},
      {R"({"clips": [{"length": 2}]})", "non-empty \"name\""},
      {R"({"clips": [{"name": "a", "length": -1}]})", "above 0"},
      {R"({"clips": [{"name": "a", "loop": "yes"}]})", "true or false"},
      {R"({"clips": [{"name": "ok"}, {"name": "a", "speed": 2}]})", "unknown key \"speed\" in clip 2"},
  };
  Resources::setRoot(root.path());
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    AnimationClips::clear();
    const std::string name = "bad" + std::to_string(i++);
    std::ofstream(root / (name + ".json")) << c.text;
    // A new capture for each case keeps the errors of earlier cases out of the count.
    ScopedCapture log;
    EXPECT_FALSE(AnimationClips::loadLibrary(name));
    // The second call must fail too, but silently: the single error expected below covers both
    // calls.
    EXPECT_FALSE(AnimationClips::loadLibrary(name));
    ASSERT_EQ(log->count(LogLevel::Error), 1u);
    EXPECT_TRUE(log->contains(c.message)) << log->entries.front().text;
    EXPECT_TRUE(AnimationClips::loaded().empty());
  }
  ScopedCapture log;
  EXPECT_FALSE(AnimationClips::loadLibrary("absent"));
  EXPECT_EQ(log->count(LogLevel::Error), 0u) << "a missing library is not an error";
}

// A folder on the way swapped back and forth with a link to outside the root
// while both loaders run: what they read is always what was checked, never
// the file behind the link.
TEST(AnimationClipCatalogue, AFolderSwappedForALinkWhileLoadingIsNeverReadThrough) {
  Debug::setConsoleEnabled(false);
  ScopedCapture log;
  testing_support::TempFolder root, outside;
  // Both folders get files with the same names and shape. Only the name stored inside, "Inside" or
  // "Outside", tells which one was read.
  const auto write = [](const std::filesystem::path& dir, const std::string& who) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "Walker.json")
        << R"({"name": ")" + who + R"(", "layers": [{"name": "Base Layer", "states": [{"name": "Idle"}]}]})";
    std::ofstream(dir / "work.json") << R"({"clips": [{"name": ")" + who + R"("}]})";
  };
  write(root / "Animators", "Inside");
  write(outside / "Animators", "Outside");
  std::filesystem::create_directory_symlink(outside / "Animators", root / "swap");
  Resources::setRoot(root.path());

  const std::string a = (root / "Animators").string(), b = (root / "swap").string();
  std::atomic<bool> done{false};
  std::atomic<int> swaps{0};
  // RENAME_EXCHANGE swaps the two names in one atomic step, so "Animators" is at every moment
  // either the real folder or the link, and is never missing. Only exchanges that succeed are
  // counted.
  std::thread swapper([&] {
    while (!done)
      if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
  });
  int readInside = 0, readOutside = 0;
  for (int i = 0; i < 3000; ++i) {
    // Both caches are emptied in each round, otherwise later rounds would be answered from memory
    // and never meet a swap. A load that fails counts on neither side.
    AnimatorController::clearCache();
    AnimationClips::clear();
    if (const auto c = AnimatorController::load("Animators/Walker"))
      ++(c->name() == "Outside" ? readOutside : readInside);
    if (AnimationClips::loadLibrary("Animators/work"))
      ++(AnimationClips::loaded().front().name == "Outside" ? readOutside : readInside);
  }
  done = true;
  // The thread uses local variables by reference, so it must end before they do. Nothing between
  // its start and this join may return early, as an ASSERT would: destroying a joinable
  // std::thread terminates the program.
  swapper.join();
  EXPECT_EQ(readOutside, 0) << "read through the swapped-in link";
  EXPECT_GT(readInside, 0) << "the swaps left no read to check";
  EXPECT_GT(swaps, 0) << "this file system cannot exchange the folder and the link";
}

}  // namespace
}  // namespace engine
