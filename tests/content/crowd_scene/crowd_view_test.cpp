// The viewer's headless half on a few citizens of the city: a click picks
// the citizen under it, the inspector reads its snapshot, and the colours
// follow diet class, life state and kind of character.
#include "content/crowd_scene/crowd_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "content/crowd_scene/crowd_run.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/mind/population_log.h"
#include "crowd/population/citizen_factory.h"
#include "crowd/population/gajo_worker.h"
#include "platform/engine.h"
#include "platform/graphics/figure.h"
#include "platform/physics/box_collider.h"

using Crowd::CitizenFactory;
using engine::Vec3;

namespace {

// The console is silenced and the random generator seeded before start, so the set-up draws from
// the same sequence on every call. The 3 s run is already over when this returns. The caller holds
// the returned run for the whole test, because the citizens are then read from CitizenFactory's
// static lists rather than through the run.
std::unique_ptr<content::CrowdRun> smallRun() {
  engine::Debug::setConsoleEnabled(false);
  engine::Random::seed(11);
  auto run = std::make_unique<content::CrowdRun>();
  content::CrowdRunOptions o;
  o.citizens = 5;
  o.seconds = 3.0;
  std::string error;
  EXPECT_TRUE(run->start(o, error)) << error;
  run->runHeadless();
  return run;
}

// Reads only the figure's top colour and uses the component unchecked, so the character must carry
// a FigureRenderer.
engine::Color bodyColour(const Crowd::Gajo& g) {
  return g.gameObject().getComponent<engine::FigureRenderer>()->top;
}

}  // namespace

TEST(CrowdView, AClickPicksTheCitizenUnderItAndTheInspectorReadsIt) {
  auto run = smallRun();
  ASSERT_EQ(CitizenFactory::listaGajos.size(), 5u);
  Crowd::GajoCitizen& c = *CitizenFactory::listaGajos[3];
  const Vec3 p = c.transform().position();

  const engine::ViewRay down{p + Vec3(0.f, 30.f, 0.f), Vec3(0.f, -1.f, 0.f)};
  EXPECT_EQ(content::pickCitizen(down).get(), &c);
  // Shifted 3 m along z, the ray may meet another citizen or nobody, so the test only rules out
  // this one.
  const engine::ViewRay beside{p + Vec3(0.f, 30.f, 3.f), Vec3(0.f, -1.f, 0.f)};
  const Crowd::GajoCitizen* other = content::pickCitizen(beside).get();
  EXPECT_NE(other, &c) << "three metres away is not this citizen";

  // Behind something solid of the city it is hidden: the click lands on the roof.
  engine::GameObject* roof = run->world().createObject("Roof");
  // Centred 15 m up and 1 m thick, the box fills 14.5 to 15.5 m above the citizen, between the
  // ray's start at 30 m and its target. Its 6 m sides reach 3 m out from the vertical ray.
  roof->transform().setPosition(p + Vec3(0.f, 15.f, 0.f));
  roof->addComponent<engine::BoxCollider>()->size = Vec3(6.f, 1.f, 6.f);
  // The position p was read before this frame, and the rays keep aiming at it; a single 1/60 s
  // step leaves a walker little time to move away.
  run->world().frame(1.f / 60.f);
  EXPECT_EQ(content::pickCitizen(down).get(), nullptr);
  // Starts 8 m to the side, clear of the roof's 3 m half width, and runs level at 1 m, far below
  // its underside at 14.5 m.
  const engine::ViewRay underTheRoof{p + Vec3(8.f, 1.f, 0.f), Vec3(-1.f, 0.f, 0.f)};
  EXPECT_EQ(content::pickCitizen(underTheRoof).get(), &c) << "seen from the side, under the roof";
  run->world().destroy(roof);

  const std::vector<std::string> lines = content::inspectLines(c);
  const auto has = [&](const std::string& fragment) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
  };
  EXPECT_TRUE(has("citizen " + std::to_string(c.id)));
  EXPECT_TRUE(has("life state: VIVO"));
  EXPECT_TRUE(has("action: " + c.behavior->snapshot.action));
  for (const char* label :
       {"energy: ", "chemicals: ", "mood: ", "emotion: ", "personality: ", "interactions: "})
    EXPECT_TRUE(has(label)) << label;
  EXPECT_TRUE(has("mood: pleasure ")) << "the parts of the mood are named";
  EXPECT_TRUE(has(" arousal ") && has(" dominance "));
  EXPECT_TRUE(has("chemicals: chemical 0 "));
  // Rebuilds the genome as a string of 0s and 1s, any nonzero gene counting as 1. The shown text
  // loses its 8-character label and its spaces, so the grouping of the digits does not matter but
  // their order and number do.
  std::string genes;
  for (int g : *c.blueprint->dna) genes += g ? '1' : '0';
  std::string shown;
  for (const std::string& l : lines)
    if (l.rfind("genome: ", 0) == 0)
      for (char ch : l.substr(8))
        if (ch != ' ') shown += ch;
  EXPECT_EQ(shown, genes);
}

TEST(CrowdView, ColoursFollowDietLifeAndKind) {
  auto run = smallRun();
  Crowd::GajoCitizen& c = *CitizenFactory::listaGajos[0];
  // Taken before the first painting, since later calls overwrite the figure's colour.
  const engine::Color look = bodyColour(c);
  content::paintCrowd(content::CrowdColouring::DietAndLife);
  EXPECT_EQ(bodyColour(c), content::dietClassColour(Crowd::Log::dietClass(*c.blueprint->dna)));
  ASSERT_FALSE(CitizenFactory::listaProdutores.empty());
  EXPECT_EQ(bodyColour(*CitizenFactory::listaProdutores[0]), content::kProducerColour);
  // The state is set by hand with no simulation step, so the new colour can only come from the
  // next paintCrowd call.
  c.iEstado = Crowd::GajoCitizen::GajoState::ZOMBIE;
  content::paintCrowd(content::CrowdColouring::DietAndLife);
  EXPECT_EQ(bodyColour(c), content::kZombieColour);
  // The citizen is still a ZOMBIE here: this colouring ignores life state as well as diet.
  content::paintCrowd(content::CrowdColouring::Looks);
  EXPECT_EQ(bodyColour(c), look) << "the template's own colour comes back";

  // A set drops duplicates, so a size of 8 proves that classes 0 to 7 have eight different
  // colours.
  std::set<std::tuple<float, float, float>> classes;
  for (int k = 0; k < 8; ++k) {
    const engine::Color d = content::dietClassColour(k);
    classes.insert({d.r, d.g, d.b});
  }
  EXPECT_EQ(classes.size(), 8u);
}

namespace {

// Empty contents mean that no file may exist, so a leftover one is removed. The process id in the
// folder name keeps simultaneous test processes apart. Only that folder is created, not subfolders
// within name.
std::string tempSettings(const std::string& name, const std::string& contents) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("crowd_view_settings_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / name).string();
  if (!contents.empty()) {
    std::ofstream(path) << contents;
  } else {
    std::filesystem::remove(path);
  }
  return path;
}

}  // namespace

TEST(CrowdViewSettings, SpeedCameraAndColouringSurviveASessionAndBadFilesFallBack) {
  content::ViewerSettings s;
  s.speed = 16;
  s.colouring = content::CrowdColouring::Looks;
  s.distance = 22.f;
  s.yaw = 210.f;
  s.pitch = 18.f;
  // The helper does not create "nested", so saving has to make the missing folder itself.
  const std::string path = tempSettings("nested/viewer.json", "");
  std::string error;
  ASSERT_TRUE(content::saveViewerSettings(path, s, &error)) << error;
  std::string problem;
  const content::ViewerSettings back = content::loadViewerSettings(path, &problem);
  EXPECT_TRUE(problem.empty()) << problem;
  EXPECT_EQ(back.speed, 16);
  EXPECT_EQ(back.colouring, content::CrowdColouring::Looks);
  EXPECT_EQ(back.distance, 22.f);
  EXPECT_EQ(back.yaw, 210.f);
  EXPECT_EQ(back.pitch, 18.f);

  struct Bad {
    const char* contents;
    const char* complaint;
  };
  // Each text is wrong in one way, and the reported problem must name the offending key, or say
  // that the text is not a JSON object. Every case rewrites the same bad.json.
  for (const Bad& b : {Bad{"not json", "not a JSON object"}, Bad{R"({"speed": 5})", "speed"},
                       Bad{R"({"colouring": "plaid"})", "colouring"},
                       Bad{R"({"camera": {"pitch": 140, "distance": 30}})", "pitch"}}) {
    SCOPED_TRACE(b.contents);
    std::string p;
    const content::ViewerSettings v = content::loadViewerSettings(tempSettings("bad.json", b.contents), &p);
    EXPECT_NE(p.find(b.complaint), std::string::npos) << p;
    EXPECT_EQ(v.speed, 1);
    EXPECT_EQ(v.colouring, content::CrowdColouring::DietAndLife);
    EXPECT_FALSE(v.pitch);
  }
  // What was good in a partly bad file is kept.
  std::string p;
  // The same text as the last bad case: pitch 140 is refused, yet distance 30 beside it is still
  // loaded.
  EXPECT_EQ(content::loadViewerSettings(
                tempSettings("part.json", R"({"camera": {"pitch": 140, "distance": 30}})"), &p)
                .distance,
            30.f);
  EXPECT_FALSE(content::loadViewerSettings(tempSettings("none.json", ""), &p).pitch)
      << "no file: the defaults";
}
