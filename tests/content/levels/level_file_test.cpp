// The levels file: a good file read in full, and each kind of fault named with its line.
#include "content/levels/level_file.h"

#include <gtest/gtest.h>

using content::parseLevelFile;

namespace {

const char* kGood = R"(<levels playable="2">
  <level number="1">
    <spawn x="2" z="-120" heading="0"/>
    <reward coins="100"/>
    <objective instruction="Learn to drive">
      <step text="Steer with the arrows" x="2" z="-90" radius="8"/>
      <step text="Change the camera with C" action="NextCamera"/>
    </objective>
  </level>
  <level number="2" minutes="1" seconds="30">
    <spawn x="2" z="-120"/>
    <passenger x="6.5" z="-40" heading="-90"/>
    <getoff x="6.5" z="40"/>
    <reward coins="100"/><reward coins="50"/>
    <item kind="cone" x="2" z="-60"/>
    <objective instruction="Pick up">
      <bay role="pickup" x="2" z="-40" heading="0"/>
    </objective>
    <objective instruction="Drop off">
      <bay role="dropoff" x="-2" z="40" heading="180" entry="tail" width="3"/>
    </objective>
  </level>
</levels>
)";

}  // namespace

TEST(LevelFileTest, ReadsEveryPart) {
  std::string error;
  const auto f = parseLevelFile(kGood, "levels.xml", error);
  ASSERT_TRUE(f) << error;
  ASSERT_EQ(f->levels.size(), 2u);
  const auto& l1 = f->levels[0];
  // Level 1 gives neither minutes nor seconds and so reads as untimed; level 2 gives 1 and 30,
  // which makes 1 * 60 + 30 = 90 s.
  EXPECT_FALSE(l1.timed);
  // The size is asserted before indexing, so a short list ends the test instead of being read past
  // its end.
  ASSERT_EQ(l1.objectives[0].tutorial.size(), 2u);
  EXPECT_TRUE(l1.objectives[0].tutorial[0].at);
  EXPECT_EQ(l1.objectives[0].tutorial[1].action, "NextCamera");
  const auto& l2 = f->levels[1];
  EXPECT_TRUE(l2.timed);
  EXPECT_EQ(l2.minutes * 60 + l2.seconds, 90);
  ASSERT_EQ(l2.rewards.size(), 2u);
  EXPECT_EQ(l2.rewards[1].amount, 50);
  ASSERT_TRUE(l2.objectives[1].bay);
  EXPECT_EQ(l2.objectives[1].bay->entry, content::BayEntry::TailFirst);
  EXPECT_EQ(l2.objectives[1].bay->line, 20);
  EXPECT_FLOAT_EQ(l2.objectives[1].bay->width, 3.f);
  EXPECT_EQ(l2.items.size(), 1u);
}

TEST(LevelFileTest, FaultsNameTheirLine) {
  struct Case {
    std::string from, to;  // one edit of the good file
    std::string expected;  // the start of the error
  };
  const Case cases[] = {
      {"<reward coins=\"50\"/>", "<reward coins=\"50\">",
       "levels.xml:22: Start-end tags mismatch"},  // found where the next tag closes
      {"x=\"2\" z=\"-40\"", "x=\"two\" z=\"-40\"", "levels.xml:17: \"x\" is not a number"},
      {"heading=\"180\" entry=\"tail\"", "heading=\"180\" entry=\"sideways\"",
       "levels.xml:20: \"entry\" must be"},
      {"seconds=\"30\"", "seconds=\"75\"", "levels.xml:10: \"seconds\" must lie in [0, 59]"},
      {"<passenger x=\"6.5\" z=\"-40\" heading=\"-90\"/>", "",
       "levels.xml:10: level 2 has a pick-up bay but no <passenger>"},
      {"playable=\"2\"", "playable=\"6\"", "levels.xml:1: playable=\"6\" but the file holds 2"},
      {"<level number=\"2\"", "<level number=\"3\"", "levels.xml:10: levels must be numbered"},
      {"<item kind=\"cone\"", "<item kind=\"piano\"", "levels.xml:15: \"kind\" must be cone or barrier"},
      {"<step text=\"Change the camera with C\" action=\"NextCamera\"/>", "<step text=\"Nothing\"/>",
       "levels.xml:7: a <step> needs a point"},
      {"radius=\"8\"", "radius=\"8\" colour=\"red\"",
       "levels.xml:6: <step> has an unknown attribute \"colour\""},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that one fault never hides another.
    std::string text = kGood;
    const auto at = text.find(c.from);
    // Without a match, `at` is npos and replace would throw; this stops the test and names the
    // stale edit.
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    std::string error;
    EXPECT_FALSE(parseLevelFile(text, "levels.xml", error)) << c.to;
    // rfind from position 0 can match only at the very start, so this is a prefix test and the
    // rest of the message may change freely.
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << "got: " << error;
  }
}
