// Picture files on images: decoded once from under the resource root, drawn
// with the image's colour and fill, and a plain colour when the file fails.
#include "platform/ui/pictures.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <fstream>

#include "platform/engine.h"
#include "platform/support/temp_folder.h"
#include "platform/ui/canvas.h"
#include "platform/ui/draw_list.h"
#include "platform/ui/event_system.h"
#include "platform/ui/fonts.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_layout.h"

using namespace engine;
using namespace engine::ui;
using namespace testing_support;

namespace {

// A 4x2 picture: left half opaque red, right half opaque blue.
void writeRedBlue(const fs::path& file) {
  // The PNG writer does not create folders, so the parent has to exist first.
  fs::create_directories(file.parent_path());
  unsigned char px[4 * 2 * 4];
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      // Four bytes per pixel and four pixels per row: the fourth pixel of the top row starts at
      // byte 12, so its blue is byte 14, the one checked after decoding.
      unsigned char* p = px + (y * 4 + x) * 4;
      p[0] = x < 2 ? 255 : 0;
      p[1] = 0;
      p[2] = x < 2 ? 0 : 255;
      p[3] = 255;
    }
  // The last argument is the row stride in bytes. A failed ASSERT returns from this helper only,
  // not from the test that called it.
  ASSERT_TRUE(stbi_write_png(file.c_str(), 4, 2, 4, px, 4 * 4));
}

// Member order matters: the canvas is made from the world, so it must come after it, and the
// folder is declared first so that it is removed last, after the world is gone.
struct PictureScene : ::testing::Test {
  TempFolder root;
  World w;
  Transform* canvas = &w.createObject("Canvas")->addComponent<Canvas>()->transform();
  DrawList list;

  void SetUp() override {
    // Goes first because it creates the Icons folder that the broken file is then written into.
    writeRedBlue(root / "Icons/red_blue.png");
    std::ofstream(root / "Icons/broken.png") << "not a picture at all";
    Resources::setRoot(root.path());
  }
  // Size and position are in canvas units, with the position measured from the canvas centre,
  // since the default anchors are kept.
  Image* image(const std::string& picture, Vec2 size, Vec2 position = Vec2(0.f)) {
    GameObject* g = w.createObject("Image");
    g->transform().setParent(canvas, false);
    g->addComponent<RectTransform>()->sizeDelta = size;
    g->transform().setLocalPosition(Vec3(position, 0.f));
    auto* im = g->addComponent<Image>();
    im->picture = picture;
    return im;
  }
  const DrawList& build() {
    // At the reference resolution one canvas unit is one pixel, so the tests can compare vertex
    // positions with the sizes they asked for.
    w.system<UiLayout>().setScreenSize({1920, 1080});
    // The same list is passed on every call, and a second build must replace the first one's
    // vertices rather than add to them.
    buildDrawList(w.system<UiLayout>(), &w.system<EventSystem>(), w.system<Fonts>(), list,
                  &w.system<Pictures>());
    return list;
  }
};

}  // namespace

TEST_F(PictureScene, APictureIsDecodedOnceAndDrawnAsItsOwnTextureWithTheFill) {
  const Picture* p = w.system<Pictures>().get("Icons/red_blue");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->width, 4);
  EXPECT_EQ(p->height, 2);
  EXPECT_EQ(p->rgba[0], 255);   // top left red
  EXPECT_EQ(p->rgba[14], 255);  // fourth pixel blue
  EXPECT_EQ(w.system<Pictures>().get("Icons/red_blue.png"), w.system<Pictures>().get("Icons/red_blue.png"));

  // Named without its extension, as in the first lookup; the comparison below shows that it leads
  // to the same picture.
  Image* half = image("Icons/red_blue", {400, 200}, {-300, 0});
  half->filled = true;
  half->fillAmount = 0.5f;
  Image* square = image("Icons/red_blue", {300, 300}, {300, 0});
  square->preserveAspect = true;  // keeps the picture's 2:1
  build();
  ASSERT_EQ(list.pictures.size(), 1u) << "both images share one texture";
  EXPECT_EQ(list.pictures[0], p);
  // Sharing a texture also lets both images go into a single batch.
  ASSERT_EQ(list.batches.size(), 1u);
  EXPECT_EQ(list.batches[0].texture, -1);
  ASSERT_EQ(list.vertices.size(), 8u);
  // An image takes four vertices, so this visits the first vertex of both quads; 0 to 3 belong to
  // the half-filled image and 4 to 7 to the square one.
  for (std::size_t i = 0; i < 8; i += 4)
    EXPECT_EQ(static_cast<int>(list.vertices[i].shape.x), static_cast<int>(ShapeKind::Picture));
  // Half filled: half as wide on screen, and only the left half of the picture.
  EXPECT_FLOAT_EQ(list.vertices[1].pos.x - list.vertices[0].pos.x, 200.f);
  EXPECT_FLOAT_EQ(list.vertices[1].uv.x, 0.5f);
  // 300 wide, 150 high in its square.
  EXPECT_FLOAT_EQ(list.vertices[5].pos.x - list.vertices[4].pos.x, 300.f);
  EXPECT_FLOAT_EQ(list.vertices[7].pos.y - list.vertices[4].pos.y, 150.f);
}

TEST_F(PictureScene, AMissingBrokenOrOutsideFileIsReportedOnceAndDrawsThePlainColour) {
  fs::create_directories(root / "Icons");
  const struct {
    const char* path;
    const char* says;
  } cases[] = {
      {"Icons/absent", "not found"},
      {"Icons/broken", "not a picture"},
      {"../outside", "not found"},
      {"/etc/passwd", "not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A new capture for each path, so the error count below starts from zero.
    ScopedCapture log;
    Image* im = image(c.path, {100, 100});
    im->color = Color{0.f, 1.f, 0.f, 1.f};
    // Built twice, so that a failed file which was tried again on the next frame would show up as
    // a second error.
    build();
    build();
    EXPECT_TRUE(list.pictures.empty());
    ASSERT_EQ(list.vertices.size(), 4u);
    EXPECT_EQ(static_cast<int>(list.vertices[0].shape.x), static_cast<int>(ShapeKind::Rect));
    EXPECT_EQ(list.vertices[0].color, Vec4(0.f, 1.f, 0.f, 1.f));
    EXPECT_EQ(log->count(LogLevel::Error), 1u) << "reported once, not every frame";
    EXPECT_TRUE(log->contains(std::string("picture \"") + c.path + "\"")) << c.path;
    EXPECT_TRUE(log->contains(c.says));
    // The world is shared by all the cases; an image left active would add its four vertices to
    // the next case's count.
    im->gameObject().setActive(false);
  }
}

TEST(PictureDecode, RefusesWhatIsNotAPngOrTooLarge) {
  std::string why;
  // Empty input has to fail with a reason, not just with an empty result.
  EXPECT_FALSE(Pictures::decode("", &why));
  EXPECT_FALSE(why.empty());
  // A PNG header claiming 100000 x 1 pixels.
  const unsigned char header[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0,    0, 0,
                                  13,   'I', 'H', 'D', 'R',  0,    1,    0x86, 0xa0, 0, 0,
                                  0,    1,   8,   6,   0,    0,    0,    0,    0,    0, 0};
  // The length is passed explicitly because the header contains zero bytes, at which a plain C
  // string would end.
  EXPECT_FALSE(Pictures::decode(std::string(reinterpret_cast<const char*>(header), sizeof header), &why));
  // The refusal must name the size: the header has no pixel data after it, so any other message
  // would mean the limit was not what stopped it.
  EXPECT_NE(why.find("larger than"), std::string::npos) << why;
}
