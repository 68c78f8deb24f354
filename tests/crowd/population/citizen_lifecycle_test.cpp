// A citizen's set-up and life: alive, zombie, rebirth with a recombined
// genome, removal.
#include <gtest/gtest.h>

#include "crowd/body/interaction_handler.h"
#include "crowd/body/look_at.h"
#include "crowd/body/navigation.h"
#include "crowd/body/walker_ai.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/mind/metabolism.h"
#include "crowd/population/dispatcher.h"
#include "crowd/population/gajo_worker.h"
#include "crowd/support/crowd_scene.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/ui/text_mesh.h"

namespace {

using Crowd::CitizenFactory;
using Crowd::GajoCitizen;
using Crowd::GeneArray;
using State = GajoCitizen::GajoState;
using crowd_test::CrowdScene;

TEST(Citizen, InitLeavesItAliveWithItsWholeBody) {
  CrowdScene scene;
  scene.configureFactory(0);
  GajoCitizen* c = scene.spawnCitizen({-12.f, 0.f, -12.f});
  engine::GameObject& g = c->gameObject();
  EXPECT_EQ(c->iEstado, State::VIVO);
  EXPECT_EQ(c->id, 0);
  EXPECT_EQ(g.layer(), engine::Layers::nameToLayer("Gajos"));
  EXPECT_NE(g.getComponent<engine::NavMeshAgent>(), nullptr);
  EXPECT_NE(g.getComponent<engine::TextMesh>(), nullptr);
  EXPECT_NE(g.getComponent<Crowd::Metabolism>(), nullptr);
  ASSERT_NE(g.getComponent<Crowd::LookAt>(), nullptr);
  EXPECT_EQ(g.getComponent<Crowd::LookAt>()->head, g.transform().find("Head"));
  ASSERT_TRUE(c->walker.exists());
  EXPECT_EQ(c->walker->goalPoints.size(), scene.anchors.size());
  ASSERT_TRUE(c->anim.exists());
  EXPECT_TRUE(c->anim->hasController());
  EXPECT_TRUE(c->anim->applyRootMotion());
  ASSERT_NE(c->behavior, nullptr);
  EXPECT_EQ(c->behavior->dispatcher.get(), g.getComponent<Crowd::Dispatcher>());
  EXPECT_EQ(c->behavior->dispatcher->owner().get(), c);
  EXPECT_EQ(c->blueprint->dna->size(), static_cast<std::size_t>(Crowd::DNA::DNA_LENGHT));
}

TEST(Citizen, ExhaustionTurnsItIntoAZombieWalkingToItsCemetery) {
  CrowdScene scene;
  scene.configureFactory(0);
  GajoCitizen* c = scene.spawnCitizen({-12.f, 0.f, -12.f});
  GajoCitizen* partner = scene.spawnCitizen({-12.f, 0.f, -10.f});
  scene.runFrames(2);

  // Energy exactly 0 does not kill.
  c->metabolism->energy = 0.f;
  scene.runFrames(1);
  EXPECT_EQ(c->iEstado, State::VIVO);

  c->startInteraction(partner, 2.f);
  ASSERT_TRUE(c->behavior->Interacao()->isInteracting);
  c->metabolism->energy = -0.01f;
  scene.runFrames(1);
  ASSERT_EQ(c->iEstado, State::ZOMBIE);
  Crowd::WalkerAI& w = *c->walker;
  EXPECT_FALSE(c->behavior->Interacao()->isInteracting);
  EXPECT_FALSE(partner->behavior->Interacao()->isInteracting);
  EXPECT_FALSE(c->metabolism->enabled());
  EXPECT_TRUE(w.goalPoints.empty());
  EXPECT_EQ(w.preferedPosition, w.cemiterio);
  EXPECT_LT(engine::distance(w.target(), w.cemiterio), 0.5f);
  EXPECT_EQ(c->behavior->psy->mood, c->behavior->psy->personality);
  EXPECT_EQ(c->behavior->psy->emotion, c->behavior->psy->personality);
  EXPECT_EQ(c->behavior->myMarkov->currentState, 1);

  // Its cemetery is within 250: reborn on the next frame, in its own slot.
  scene.runFrames(1);
  EXPECT_EQ(c->iEstado, State::VIVO);
  EXPECT_EQ(c->id, 0);
  EXPECT_EQ(CitizenFactory::listaGajos[0].get(), c);
  EXPECT_TRUE(c->metabolism->enabled());
  EXPECT_EQ(w.goalPoints.size(), scene.anchors.size());
  const std::int64_t cycles = c->behavior->dispatcher->cyclesRun();
  scene.runSeconds(1.2);
  EXPECT_GT(c->behavior->dispatcher->cyclesRun(), cycles);  // thinking again
}

TEST(Citizen, AZombieIsRebornOnlyWithinTheDeathRadius) {
  for (const float away : {249.9f, 250.f}) {
    CrowdScene scene;
    scene.configureFactory(0);
    GajoCitizen* c = scene.spawnCitizen({-12.f, 0.f, -12.f});
    scene.runFrames(1);
    c->turnToZombie();
    // Nothing may move the body while it stands off the mesh.
    c->walker->Navigation()->setEnabled(false);
    c->anim->setEnabled(false);
    c->transform().setPosition(c->walker->target() + engine::Vec3{away, 0.f, 0.f});
    scene.runFrames(1);
    EXPECT_EQ(c->iEstado, away < 250.f ? State::VIVO : State::ZOMBIE) << away;
  }
}

// The obstacle fan halts an agent whose three rays are all blocked; a living
// citizen's next decision cycle sets it walking again, a zombie has none.
TEST(Citizen, AZombieHaltedOnItsWayStillReachesItsCemetery) {
  crowd_test::SceneOptions options;
  options.halfSize = 150.f;
  options.anchorPositions = {{-140.f, 0.f, -140.f}};  // the only anchor: every cemetery
  CrowdScene scene(options);
  scene.configureFactory(0);
  // 269 m from the cemetery: a walk of about 19 m to within the death radius.
  GajoCitizen* c = scene.spawnCitizen({40.f, 0.f, 60.f});
  scene.runFrames(1);
  c->turnToZombie();
  scene.runFrames(30);
  ASSERT_EQ(c->iEstado, State::ZOMBIE);
  c->walker->Navigation()->agent()->setStopped(true);
  scene.runSeconds(40.0);  // about 14 s of walking after the first check releases it
  EXPECT_EQ(c->iEstado, State::VIVO);
}

// Feeding at a producer or attacking engages a citizen without a link; one
// that dies so engaged must still walk to its cemetery, halts and all.
TEST(Citizen, AZombieThatDiedEngagedWithoutALinkStillReachesItsCemetery) {
  enum class Engaged { Producer, Attack };
  for (const Engaged how : {Engaged::Producer, Engaged::Attack}) {
    crowd_test::SceneOptions options;
    options.halfSize = 150.f;
    options.anchorPositions = {{-140.f, 0.f, -140.f}};
    CrowdScene scene(options);
    scene.configureFactory(0);
    GajoCitizen* c = scene.spawnCitizen({40.f, 0.f, 60.f});
    scene.runFrames(1);
    Crowd::InteractionHandler& h = *c->behavior->Interacao();
    if (how == Engaged::Producer)
      h.start(engine::Ref<Crowd::GajoWorker>{}, 5.f);  // the worker's side plays no part here
    else
      h.isInteracting = true;  // as an attack leaves it
    ASSERT_EQ(h.interactionState, Crowd::InteractionHandler::InteractionState::NEPIA);
    c->metabolism->energy = -0.01f;
    scene.runFrames(1);
    ASSERT_EQ(c->iEstado, State::ZOMBIE);
    EXPECT_FALSE(h.isInteracting);
    EXPECT_FALSE(c->anim->getBool("interact"));
    scene.runFrames(30);
    c->walker->Navigation()->agent()->setStopped(true);
    scene.runSeconds(40.0);
    EXPECT_EQ(c->iEstado, State::VIVO) << (how == Engaged::Producer ? "producer" : "attack");
  }
}

TEST(Citizen, RecombinationFollowsTheMajorityWithFairTies) {
  // No partner: unchanged.
  GeneArray own{1, 0, 1, 0};
  GajoCitizen::recombine(own, {});
  EXPECT_EQ(own, (GeneArray{1, 0, 1, 0}));
  // Two partners: majority of three, no coin.
  const GeneArray p1{1, 1, 0, 0}, p2{0, 1, 1, 0};
  own = {1, 0, 0, 1};
  GajoCitizen::recombine(own, {&p1, &p2});
  EXPECT_EQ(own, (GeneArray{1, 1, 0, 0}));
  // One partner: agreeing genes stay, disagreeing ones are fair coin flips.
  engine::Random::seed(11);
  int ones = 0;
  constexpr int kTrials = 2000;
  const GeneArray partner{1, 0, 1, 1};
  for (int t = 0; t < kTrials; ++t) {
    GeneArray g{1, 0, 0, 0};
    GajoCitizen::recombine(g, {&partner});
    EXPECT_EQ(g[0], 1);
    EXPECT_EQ(g[1], 0);
    ones += g[2] + g[3];
  }
  EXPECT_NEAR(static_cast<double>(ones) / (2 * kTrials), 0.5, 0.04);
}

TEST(Citizen, RebirthRecombinesWithRememberedGenomesInPlace) {
  CrowdScene scene;
  scene.configureFactory(0);
  GajoCitizen* c = scene.spawnCitizen({-12.f, 0.f, -12.f});
  scene.runFrames(1);
  const auto genes = c->blueprint->dna;
  const auto n = genes->size();
  auto& partners = c->behavior->Interacao()->Memoria.listOfInteractionPartners;
  partners.clear();
  // Two partners of all ones outvote the citizen; the all-zero record is ignored.
  for (int k = 0; k < 3; ++k) {
    Crowd::IndividualRelatioship r;
    r.id = 10 + k;
    r.dna = std::make_shared<GeneArray>(n, k < 2 ? 1 : 0);
    partners.push_back(r);
  }
  c->turnToZombie();
  c->die_e_renasce();
  EXPECT_EQ(c->blueprint->dna, genes);  // the same array, changed in place
  EXPECT_EQ(*genes, GeneArray(n, 1));
  EXPECT_TRUE(c->behavior->Interacao()->Memoria.listOfInteractionPartners.empty());
  EXPECT_EQ(c->iEstado, State::VIVO);
}

TEST(Citizen, RemoveLeavesANoneEntryAndAReplacementWithTheNextId) {
  CrowdScene scene;
  scene.configureFactory(0);
  GajoCitizen* a = scene.spawnCitizen({-12.f, 0.f, -12.f});
  GajoCitizen* b = scene.spawnCitizen({12.f, 0.f, -12.f});
  GajoCitizen* d = scene.spawnCitizen({12.f, 0.f, -10.f});
  scene.runFrames(2);
  b->startInteraction(d, 2.f);  // a link that does not involve `a`
  b->behavior->Interacao()->Memoria.idInteractionPartner = a->id;
  const engine::Ref<engine::GameObject> body(&a->gameObject());

  a->remove();
  auto& registry = CitizenFactory::listaGajos;
  ASSERT_EQ(registry.size(), 4u);
  EXPECT_FALSE(registry[0].exists());
  ASSERT_TRUE(registry[3].exists());
  EXPECT_EQ(registry[3]->id, 3);
  EXPECT_EQ(registry[3]->iEstado, State::VIVO);
  // Every link is stopped by a removal; memories of the removed one are cleared.
  EXPECT_FALSE(b->behavior->Interacao()->isInteracting);
  EXPECT_EQ(b->behavior->Interacao()->Memoria.idInteractionPartner, -1);
  scene.runFrames(1);
  EXPECT_FALSE(body.exists());
  EXPECT_EQ(CitizenFactory::getIndexGajo(0), -1);
}

}  // namespace
