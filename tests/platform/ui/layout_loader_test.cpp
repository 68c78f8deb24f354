// Interface layouts read from JSON: the tree they build, and the message a
// bad file gets (file, line:column and path in the tree), building nothing.
#include "platform/ui/layout_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/handler_registry.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_layout.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Covers a canvas root and its five children, with colours written both as hex and as a number
// list. PLAY carries text and a handler, and the slider's value of 20 lies above its max on
// purpose.
constexpr const char* kMenu = R"({
  "name": "MainMenu",
  "canvas": { "sortOrder": 2 },
  "children": [
    { "name": "Background", "anchor": "stretch", "color": "#102030" },
    { "name": "Title", "kind": "text", "anchor": "top", "size": [1200, 160], "position": [0, -40],
      "text": "TAXI CITY", "fontSize": 96, "align": "middle-center", "color": "#ffc21a", "bold": true },
    { "name": "PlayBtn", "kind": "button", "size": [420, 120], "position": [0, -100],
      "color": [1, 0.76, 0.1], "text": "PLAY", "fontSize": 56, "handler": "Tallo_MainMenu.PlayBtn" },
    { "name": "Coins", "kind": "image", "sprite": "circle", "picture": "Icons/coin",
      "fill": { "method": "radial", "amount": 0.25 } },
    { "name": "Store", "active": false, "group": { "alpha": 0.5, "blocksRaycasts": false },
      "children": [ { "kind": "slider", "min": 0, "max": 10, "value": 20 } ] }
  ]
})";

}  // namespace

TEST(LayoutLoader, BuildsTheTreeWithItsWidgetsAndHandlers) {
  World w;
  std::string error;
  // The name "menu.json" only labels messages, since the JSON itself is passed in as a string.
  GameObject* root = buildLayout(w, kMenu, "menu.json", &error);
  // The child lookups below dereference their results directly, so a failed build has to end the
  // test here.
  ASSERT_NE(root, nullptr) << error;
  EXPECT_EQ(root->getComponent<Canvas>()->sortOrder, 2);
  ASSERT_EQ(root->transform().childCount(), 5u);

  auto* title = root->transform().find("Title")->gameObject().getComponent<Text>();
  EXPECT_EQ(title->text, "TAXI CITY");
  EXPECT_EQ(title->alignment, TextAnchor::MiddleCenter);
  EXPECT_TRUE(title->bold);
  // The green byte of "#ffc21a" is 194, which becomes about 0.761 as a float.
  EXPECT_NEAR(title->color.g, 0xc2 / 255.f, 1e-6f);
  const Rect titleRect = title->gameObject().getComponent<RectTransform>()->screenRect();
  EXPECT_NEAR(titleRect.min.y, 40.f, 0.01f);  // 40 below the top edge at 1920x1080
  EXPECT_NEAR(titleRect.size().x, 1200.f, 0.01f);

  auto* background = root->transform().find("Background")->gameObject().getComponent<RectTransform>();
  EXPECT_NEAR(background->screenRect().size().x, 1920.f, 0.01f);  // stretched, no margin by default

  auto* coins = root->transform().find("Coins")->gameObject().getComponent<Image>();
  EXPECT_TRUE(coins->filled);
  EXPECT_EQ(coins->fillMethod, FillMethod::Radial360);
  EXPECT_FLOAT_EQ(coins->fillAmount, 0.25f);
  EXPECT_EQ(coins->picture, "Icons/coin");
  EXPECT_EQ(coins->sprite, "circle");  // what shows without the picture

  GameObject& store = root->transform().find("Store")->gameObject();
  EXPECT_FALSE(store.activeSelf());
  EXPECT_FLOAT_EQ(store.getComponent<CanvasGroup>()->alpha, 0.5f);
  EXPECT_FLOAT_EQ(store.transform().child(0).gameObject().getComponent<Slider>()->value, 10.f);  // clamped

  int played = 0;
  // The handler is bound after the tree is built, so a layout may name a function that does not
  // exist yet; the name is looked up when the button is pressed.
  w.system<HandlerRegistry>().bind("Tallo_MainMenu.PlayBtn", std::function<void()>([&] { ++played; }));
  // The click point comes from the computed rectangle, so it follows the button if its size or
  // position in the JSON changes.
  const Rect play =
      root->transform().find("PlayBtn")->gameObject().getComponent<RectTransform>()->screenRect();
  EXPECT_TRUE(w.system<EventSystem>().click(play.center()));
  EXPECT_EQ(played, 1);
  // A button's "text" becomes a separate child named "Text", which is why the path has two parts.
  EXPECT_EQ(root->transform().find("PlayBtn/Text")->gameObject().getComponent<Text>()->text, "PLAY");
}

// Runs malformed JSON and valid JSON with wrong content through the same checks: a null result, a
// message with the expected part, and an unchanged object count.
TEST(LayoutLoader, BadInputNamesFilePositionAndReasonAndBuildsNothing) {
  struct Case {
    const char* json;
    // Matched as a substring, so a case can leave out the position or the parser's own wording
    // where that is not what it tests.
    const char* expected;  // part of the message
  };
  const Case cases[] = {
      {"{ \"name\": \"x\",\n  \"children\": [ }", "bad.json:2:"},
      {"", "bad.json:1:1: not valid JSON"},
      {"[1, 2]", "bad.json:1:1 (/): expected a widget"},
      {"{\n  \"children\": [\n    { \"kind\": \"buton\" }\n  ]\n}",
       "bad.json:3:15 (/children/0/kind): unknown widget kind \"buton\""},
      {"{ \"children\": [ {}, { \"color\": \"#12345\" } ] }",
       "(/children/1/color): not a colour: \"#12345\""},
      {"{ \"colr\": \"#fff\" }", "bad.json:1:11 (/colr): unknown key \"colr\""},
      {"{ \"kind\": \"image\", \"fill\": { \"amount\": 1.5 } }", "(/fill/amount): out of range"},
      {"{ \"anchor\": \"middle\" }", "(/anchor): unknown anchor preset \"middle\""},
      {"{ \"kind\": \"image\", \"handler\": \"A.B\" }", "(/handler): only buttons have a handler"},
      {"{ \"children\": [ { \"canvas\": {} } ] }", "only the root of a layout can be a canvas"},
      {"{ \"kind\": \"slider\", \"min\": 2, \"max\": 1 }", "(/max): the slider's max must be above its min"},
      {"{ \"size\": [1, \"2\"] }", "(/size/1): expected a number"},
      {"{ \"fontSize\": 12.5, \"kind\": \"text\" }", "(/fontSize): expected a whole number"},
  };
  for (const Case& c : cases) {
    // A fresh world for each case keeps anything left behind by one input out of the next count.
    World w;
    // Counted before the build, because a new world need not be empty. Some cases fail deep in the
    // tree, after valid parents, and must still leave this number as it was.
    const std::size_t before = w.objectCount();
    std::string error;
    EXPECT_EQ(buildLayout(w, c.json, "bad.json", &error), nullptr) << c.json;
    EXPECT_NE(error.find(c.expected), std::string::npos) << "got: " << error;
    EXPECT_EQ(w.objectCount(), before) << c.json;
  }
}

TEST(LayoutLoader, AMissingFileIsReported) {
  World w;
  std::string error;
  // The full path is kept because the message has to repeat it, so that a user can tell which file
  // was looked for.
  const std::string path = (std::filesystem::temp_directory_path() / "no_such_layout.json").string();
  EXPECT_EQ(loadLayout(w, path, &error), nullptr);
  EXPECT_NE(error.find(path), std::string::npos);
}
