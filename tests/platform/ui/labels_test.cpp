/*
 * Checks how label text is prepared for display and which labels the registry reports. The plain
 * string functions are tried first, then the text mesh that applies both of them, markup before
 * tabs. The last test walks one world through disabling, deactivating, destroying and cloning, so
 * its expected counts build on the steps before them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/engine.h"
#include "platform/ui/rich_text.h"
#include "platform/ui/screen_text.h"
#include "platform/ui/text_mesh.h"
#include "platform/ui/ui_registry.h"

using namespace engine;

TEST(RichText, MarkupIsRemovedAndOtherBracketsKept) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"<b>bold</b> and <i>it</i>", "bold and it"},
      {"<color=#ff0000>red</color>", "red"},
      {"<color=yellow><size=20>big</size></color>", "big"},
      {"a < b > c", "a < b > c"},
      {"<unknown>x</unknown>", "<unknown>x</unknown>"},
      {"<color=>x", "<color=>x"},
      {"open <b", "open <b"},
      {"</color=red>", "</color=red>"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(stripRichText(in), out) << in;
}

TEST(RichText, TabsExpandToTheNextStop) {
  // Stops are columns, not a fixed run of spaces: "a" ends at column 1, so three spaces reach
  // column 4.
  EXPECT_EQ(expandTabs("a\tb", 4), "a   b");
  // Text that already ends on a stop moves on to the next one, here from column 4 to 8.
  EXPECT_EQ(expandTabs("abcd\te", 4), "abcd    e");
  // A newline starts the column count again.
  EXPECT_EQ(expandTabs("ab\n\tc", 2), "ab\n  c");
  EXPECT_EQ(expandTabs("a\tb", 0), "a\tb");
}

TEST(Labels, TextMeshShowsItsMarkupOnlyWithoutRichText) {
  World w;
  TextMesh* t = w.createObject("citizen")->addComponent<TextMesh>();
  EXPECT_FLOAT_EQ(t->characterSize, 1.f);
  EXPECT_EQ(t->anchor, TextAnchor::UpperLeft);
  EXPECT_TRUE(t->richText);
  t->text = "<b>Hi</b>\tthere";
  t->tabSize = 4.f;
  // Tabs are measured on the stripped text: "Hi" needs two spaces to column 4, while the nine
  // characters of "<b>Hi</b>" below need three to column 12.
  EXPECT_EQ(t->displayText(), "Hi  there");
  t->richText = false;
  EXPECT_EQ(t->displayText(), "<b>Hi</b>   there");

  ScreenText* s = w.createObject("caption")->addComponent<ScreenText>();
  s->setAlpha(1.5f);
  EXPECT_FLOAT_EQ(s->alpha(), 1.f);
  s->setAlpha(-1.f);
  EXPECT_FLOAT_EQ(s->color.a, 0.f);
}

TEST(Labels, RegistryListsTheEnabledLabelsOfActiveObjects) {
  World w;
  auto contains = [](auto span, auto* item) {
    return std::find(span.begin(), span.end(), item) != span.end();
  };
  GameObject* a = w.createObject("a");
  GameObject* b = w.createObject("b");
  TextMesh* ta = a->addComponent<TextMesh>();
  TextMesh* tb = b->addComponent<TextMesh>();
  ScreenText* sa = a->addComponent<ScreenText>();
  UiRegistry& r = w.system<UiRegistry>();
  EXPECT_EQ(r.textMeshes().size(), 2u);
  EXPECT_EQ(r.screenTexts().size(), 1u);

  ta->setEnabled(false);
  EXPECT_FALSE(contains(r.textMeshes(), ta));
  EXPECT_TRUE(contains(r.textMeshes(), tb));
  // The label's own enabled flag stays set, so reactivating the object is enough to list it again.
  b->setActive(false);
  EXPECT_TRUE(r.textMeshes().empty());
  b->setActive(true);
  ta->setEnabled(true);
  EXPECT_EQ(r.textMeshes().size(), 2u);

  w.destroy(a);
  w.frame(1.f / 60);
  EXPECT_EQ(r.textMeshes().size(), 1u);
  EXPECT_TRUE(contains(r.textMeshes(), tb));
  EXPECT_TRUE(r.screenTexts().empty());
  (void)sa;

  // A clone is listed on its own, with the template's configuration.
  GameObject* templ = w.createTemplate("Label");
  templ->addComponent<TextMesh>()->text = "hello";
  EXPECT_EQ(r.textMeshes().size(), 1u);  // templates are not shown
  GameObject* c = w.instantiate(*templ);
  ASSERT_EQ(r.textMeshes().size(), 2u);
  EXPECT_EQ(c->getComponent<TextMesh>()->text, "hello");
}
