/*
 * Drives two consent components through their answers and checks what gets stored and whether the
 * splash scene loads. Both hand over to the same scene, whose loader only counts, so splashLoads
 * tells whether and how often the game went on. The first component keeps its answer in
 * ConsentShown, the second in IsFirsttime. Starting a component again within one test stands for
 * the next launch of the game, since stored settings outlive the component.
 */
#include <gtest/gtest.h>

#include "game/menus/menu_fixture.h"
#include "game/services/get_consent.h"

namespace {

class Consent : public MenuWorld {
 protected:
  void SetUp() override {
    MenuWorld::SetUp();
    // The list order sets the scene indices: Consent is 0 and SplashScreen is 1, the index
    // expected after a hand-over.
    world->scenes().setBuildList(
        {{"Consent", [](engine::World&) {}}, {"SplashScreen", [this](engine::World&) { ++splashLoads; }}});
    engine::Application::clearQuit();
  }
  // Builds the component with its panel hidden, so a panel found active later must have been
  // opened by the component itself.
  GetConsent* build() {
    engine::GameObject* ui = world->createObject("ConsentUI");
    world->dontDestroyOnLoad(ui);  // kept so the test can look at it after the hand-over
    auto* c = world->createObject("GetConsent")->addComponent<GetConsent>();
    c->ConsentPanel = world->createObject("ConsentPanel");
    c->ConsentPanel->transform().setParent(&ui->transform());
    c->ConsentPanel->setActive(false);
    c->BG = world->createObject("BG");
    c->BG->transform().setParent(&ui->transform());
    return c;
  }
  int splashLoads = 0;
};

TEST_F(Consent, TheQuestionStaysUntilYesThenTheGameGoesOn) {
  consent->dialogNeeded = true;
  GetConsent* c = build();
  run(1.2);
  ASSERT_TRUE(c->ConsentPanel->activeSelf());
  EXPECT_EQ(splashLoads, 0);
  // Nothing is passed on before the player answers.
  EXPECT_TRUE(ads->requests.empty());
  ASSERT_TRUE(press("GetConsent.Yes"));
  // The fallback of -1 can't be mistaken for a stored answer, so 1 here means a value was really
  // written.
  EXPECT_EQ(engine::StoredSettings::getInt("ConsentShown", -1), 1);
  EXPECT_EQ(ads->requests, std::vector<std::string>{"setConsent true"});
  frame();
  EXPECT_EQ(splashLoads, 1);
  EXPECT_EQ(world->scenes().activeSceneIndex(), 1);
  // Settled: the next start passes straight on.
  engine::StoredSettings::reload();
  EXPECT_EQ(engine::StoredSettings::getInt("ConsentShown", -1), 1);
}

TEST_F(Consent, NoQuitsAndTheQuestionComesBackNextTime) {
  consent->dialogNeeded = true;
  GetConsent* c = build();
  run(1.2);
  ASSERT_TRUE(press("GetConsent.No"));
  EXPECT_TRUE(engine::Application::quitRequested());
  // Refusing writes an explicit 0; a missing entry would read back as -1.
  EXPECT_EQ(engine::StoredSettings::getInt("ConsentShown", -1), 0);
  EXPECT_EQ(splashLoads, 0);
  (void)c;

  // The next start asks again.
  engine::Application::clearQuit();
  // The refused component goes first, and the frame lets its removal finish before a second one is
  // built.
  world->destroy(&c->gameObject());
  frame();
  GetConsent* again = build();
  run(1.2);
  EXPECT_TRUE(again->ConsentPanel->activeSelf());
}

TEST_F(Consent, WhenNoDialogIsNeededTheNextSceneLoadsWithoutAQuestion) {
  consent->dialogNeeded = false;
  GetConsent* c = build();
  // These references are taken before the run because the GetConsent object, unlike the UI, isn't
  // kept across the scene load, so c must not be used afterwards.
  engine::Ref<engine::GameObject> panel = c->ConsentPanel;
  engine::Ref<engine::GameObject> bg = c->BG;
  run(1.2);
  EXPECT_EQ(engine::StoredSettings::getInt("ConsentShown", -1), 1);
  EXPECT_EQ(splashLoads, 1);
  EXPECT_FALSE(panel->activeSelf());
  // The service's answer arriving later changes nothing.
  consent->deliverConsentInfo({true, engine::ConsentZone::None, false});
  run(0.6);
  EXPECT_EQ(splashLoads, 1);
}

TEST_F(Consent, TheSimpleDialogIsAskedUntilAccepted) {
  auto open = [&] {
    engine::GameObject* g = world->createObject("Consent");
    world->createObject("Dialog")->transform().setParent(&g->transform());
    return g->addComponent<Tallo_ConsentScript>();
  };
  Tallo_ConsentScript* first = open();
  frame();
  // The test never assigns dialog; the component has filled it in by the end of its first frame.
  ASSERT_TRUE(first->dialog);
  EXPECT_TRUE(first->dialog->activeSelf());
  EXPECT_EQ(splashLoads, 0);
  ASSERT_TRUE(press("Tallo_ConsentScript.No"));
  frame();
  EXPECT_EQ(splashLoads, 1);
  // Refusing still moves on to the splash scene but leaves the flag at 0, which is why the second
  // start asks again.
  EXPECT_EQ(engine::StoredSettings::getInt("IsFirsttime", 0), 0);

  Tallo_ConsentScript* second = open();
  frame();
  EXPECT_TRUE(second->dialog->activeSelf());
  ASSERT_TRUE(press("Tallo_ConsentScript.Yes"));
  frame();
  EXPECT_EQ(splashLoads, 2);
  EXPECT_EQ(engine::StoredSettings::getInt("IsFirsttime", 0), 1);

  open();
  frame();
  EXPECT_EQ(splashLoads, 3);  // straight on
}

}  // namespace
