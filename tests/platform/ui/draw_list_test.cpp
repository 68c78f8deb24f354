// The quads of the interface: text rasterised at the size it is drawn,
// wrapping, fills, opacity, the focus ring, and few batches.
#include "platform/ui/draw_list.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine.h"
#include "platform/graphics/camera.h"
#include "platform/input/input_actions.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/fonts.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_layout.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Lays out small canvases in a World, turns them into a DrawList and checks the resulting
// vertices, batches and render targets. build() refills the same list each time, so a reference
// taken from an earlier call shows the newest result. A quad is four vertices in the order top
// left, top right, bottom right, bottom left, and the tests index them on that basis. At the
// default 1920x1080 screen one canvas unit is one pixel, which lets them compare sizes directly.
struct Scene {
  World w;
  Transform* root = &w.createObject("Canvas")->addComponent<Canvas>()->transform();
  DrawList list;

  // Without a position the widget is centred on its parent: on the default screen a 400 by 40 bar
  // covers y from 520 to 560.
  GameObject* add(const char* name, Vec2 size, Vec2 position = Vec2(0.f), Transform* parent = nullptr) {
    GameObject* g = w.createObject(name);
    g->transform().setParent(parent ? parent : root, false);
    g->addComponent<RectTransform>()->sizeDelta = size;
    g->transform().setLocalPosition(Vec3(position, 0.f));
    return g;
  }
  const DrawList& build(Vec2 screen = {1920, 1080}) {
    w.system<UiLayout>().setScreenSize(screen);
    // The event system is passed in because the focus ring and the pressed look depend on its
    // state.
    buildDrawList(w.system<UiLayout>(), &w.system<EventSystem>(), w.system<Fonts>(), list);
    return list;
  }
  int quadsOfKind(ShapeKind k) const {
    int n = 0;
    // Steps one quad at a time and reads the kind from the first vertex, where it is stored as a
    // float in shape.x.
    for (std::size_t i = 0; i < list.vertices.size(); i += 4)
      n += static_cast<int>(list.vertices[i].shape.x) == static_cast<int>(k);
    return n;
  }
};

}  // namespace

TEST(TextDrawing, GlyphsAreMadeAtTheDrawnPixelSizeAndSitOnWholePixels) {
  Scene s;
  ASSERT_TRUE(s.w.system<Fonts>().hasFace(FontFace::Regular)) << "fonts-dejavu-core is not installed";
  Text* t = s.add("Label", {600, 100})->addComponent<Text>();
  t->text = "Hg";
  t->fontSize = 36;
  float heights[2] = {};
  int i = 0;
  for (const Vec2 screen : {Vec2(1280, 720), Vec2(1920, 1080)}) {
    const DrawList& d = s.build(screen);
    ASSERT_EQ(d.quads, 2);
    const UiVertex& tl = d.vertices[0];
    const UiVertex& br = d.vertices[2];
    // A corner on a whole pixel keeps the texels of the glyph in line with the pixels of the
    // screen, so sampling does not blur it.
    EXPECT_EQ(tl.pos, glm::round(tl.pos));
    // One texel per pixel: the quad is exactly as large as its patch of the atlas.
    const Vec2 texels = (br.uv - tl.uv) * static_cast<float>(Fonts::kAtlasSize);
    EXPECT_NEAR(br.pos.x - tl.pos.x, texels.x, 1e-3f);
    EXPECT_NEAR(br.pos.y - tl.pos.y, texels.y, 1e-3f);
    heights[i++] = br.pos.y - tl.pos.y;
  }
  // 24 px at 720 lines against 36 px at 1080: the glyph is made again, not stretched.
  EXPECT_NEAR(heights[1] / heights[0], 1.5f, 0.1f);
}

TEST(TextDrawing, LongTextWrapsAtSpacesWithinTheRectangle) {
  Scene s;
  Text* t = s.add("Info", {300, 400})->addComponent<Text>();
  t->text = "Reach the finish point before the timer runs out\nAnexceptionallylongwordthatcannotfit";
  t->fontSize = 30;
  const auto lines = wrapText(s.w.system<Fonts>(), *t, 30, 300.f);
  ASSERT_GE(lines.size(), 5u);
  // Joining the lines puts the pieces of a cut word side by side again, so its opening letters can
  // be searched for as one string.
  std::u32string joined;
  for (const TextLine& l : lines) {
    EXPECT_LE(l.width, 300.f + 1e-3f);
    EXPECT_FALSE(l.text.empty());
    EXPECT_NE(l.text.front(), U' ');
    EXPECT_NE(l.text.back(), U' ');
    joined += l.text;
  }
  EXPECT_EQ(joined.find(U"Anexceptionally"), joined.find(U"Anexc"));  // the long word is cut, not lost
  t->wrap = false;
  // With wrapping off and no width limit, only the newline in the text splits it.
  EXPECT_EQ(wrapText(s.w.system<Fonts>(), *t, 30, INFINITY).size(), 2u);
}

TEST(ImageDrawing, FillsClipOrMaskTheShape) {
  Scene s;
  Image* bar = s.add("Speed_Bar", {400, 40})->addComponent<Image>();
  bar->filled = true;
  bar->fillAmount = 0.25f;
  const DrawList& d = s.build();
  ASSERT_EQ(d.quads, 1);
  // A quarter of 400 is 100 pixels. The texture coordinate stops at 0.25 as well, so the picture
  // is clipped and not squeezed.
  EXPECT_NEAR(d.vertices[1].pos.x - d.vertices[0].pos.x, 100.f, 1e-3f);
  EXPECT_NEAR(d.vertices[1].uv.x, 0.25f, 1e-6f);
  bar->fillMethod = FillMethod::Vertical;
  s.build();
  EXPECT_NEAR(d.vertices[3].pos.y - d.vertices[0].pos.y, 10.f, 1e-3f);
  EXPECT_NEAR(d.vertices[3].pos.y, 540.f + 20.f, 1e-3f);  // it grows from the bottom edge
  bar->fillMethod = FillMethod::Radial360;
  s.build();
  // A radial fill is not a smaller rectangle, so the amount travels with the vertices in extra.y.
  EXPECT_FLOAT_EQ(d.vertices[0].extra.y, 0.25f);
  bar->fillAmount = 0.f;
  EXPECT_EQ(s.build().quads, 0);
}

TEST(ImageDrawing, GroupsFadeWhatIsBelowThem) {
  Scene s;
  GameObject* panel = s.add("Panel", {400, 400});
  panel->addComponent<Image>()->color = Color{1, 1, 1, 0.8f};
  panel->addComponent<CanvasGroup>()->alpha = 0.5f;
  GameObject* inner = s.add("Inner", {100, 100}, {}, &panel->transform());
  inner->addComponent<Image>();
  inner->addComponent<CanvasGroup>()->alpha = 0.5f;
  const DrawList& d = s.build();
  ASSERT_EQ(d.quads, 2);
  // The panel gets 0.8 x 0.5 = 0.4. The inner image gets 1 x 0.5 x 0.5 = 0.25: the opacities of
  // nested groups multiply, but the panel's own image colour does not pass down. Vertex 4 starts
  // the second quad, as a parent is drawn before its child.
  EXPECT_NEAR(d.vertices[0].color.a, 0.4f, 1e-6f);
  EXPECT_NEAR(d.vertices[4].color.a, 0.25f, 1e-6f);
  panel->getComponent<CanvasGroup>()->alpha = 0.f;
  // A group at zero removes the inner image too, although that has an opacity of its own.
  EXPECT_EQ(s.build().quads, 0);
}

TEST(ButtonDrawing, KeyboardFocusDrawsARingAndStatesTint) {
  Scene s;
  GameObject* g = s.add("Play", {300, 100});
  g->addComponent<Image>()->color = Color{0.5f, 0.5f, 0.5f, 1.f};
  Button* b = g->addComponent<Button>();
  s.build();
  EXPECT_EQ(s.quadsOfKind(ShapeKind::Frame), 0);
  auto& events = s.w.system<EventSystem>();
  events.navigate(Action::FocusNext);
  s.build();
  EXPECT_EQ(s.quadsOfKind(ShapeKind::Frame), 1);
  // The point is the middle of the 1920x1080 screen, where the button sits.
  events.pointerDown({960, 540});  // focus by pointer: no ring, the pressed look
  const DrawList& d = s.build();
  EXPECT_EQ(s.quadsOfKind(ShapeKind::Frame), 0);
  EXPECT_NEAR(d.vertices[0].color.r, 0.5f * b->pressedColor.r, 1e-6f);
  events.pointerUp({960, 540});
  b->interactable = false;
  s.build();
  // The image's own alpha is 1, so the tinted alpha equals that of the disabled colour.
  EXPECT_NEAR(d.vertices[0].color.a, b->disabledColor.a, 1e-6f);
}

TEST(Batching, ManyWidgetsShareOneBatchAndACameraPictureAddsOne) {
  Scene s;
  for (int i = 0; i < 50; ++i) {
    // Items are 120 wide but only 10 apart, so they overlap and their drawing order matters.
    // Sprites and letters must therefore share one batch while they alternate.
    GameObject* g = s.add("Item", {120, 60}, {static_cast<float>(i * 10 - 250), 0.f});
    g->addComponent<Image>()->sprite = i % 2 ? "rounded" : "star";
    g->addComponent<Text>()->text = "Item " + std::to_string(i);
  }
  const DrawList& d = s.build();
  EXPECT_EQ(d.batches.size(), 1u);
  // 50 images and at least five visible letters in each label make 300 quads or more.
  EXPECT_GT(d.quads, 250);
  GameObject* cam = s.w.createObject("MapCam");
  Camera* camera = cam->addComponent<Camera>();
  RenderTextureImage* map = s.add("Map", {300, 300}, {700, 300})->addComponent<RenderTextureImage>();
  map->camera = camera;
  s.build();
  // The camera's picture has a texture of its own, so it cannot join the shared batch.
  EXPECT_EQ(d.batches.size(), 2u);
  ASSERT_EQ(d.renderTargets.size(), 1u);
  EXPECT_EQ(d.batches.back().texture, 1);
  // What the picture covers on screen bounds the texture it is drawn into.
  s.build({1280, 720});
  ASSERT_EQ(d.renderTargets.size(), 1u);
  // The map is 300 units wide, and at 1280 pixels across instead of 1920 that is 300 x 2/3 = 200.
  EXPECT_NEAR(d.renderTargets[0].shownPixels.x, 200.f, 1.f);
  EXPECT_NEAR(d.renderTargets[0].shownPixels.y, 200.f, 1.f);
  // A switched-off camera shows a dark face and asks for no picture.
  cam->setActive(false);
  s.build();
  EXPECT_EQ(d.renderTargets.size(), 0u);
  // The dark face needs no texture of its own, so it goes back into the shared batch.
  EXPECT_EQ(d.batches.size(), 1u);
}
