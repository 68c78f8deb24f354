// Producers: creation from definitions, resource code, stock, work cycles and
// serving a citizen.
#include <gtest/gtest.h>

#include "crowd/body/interaction_handler.h"
#include "crowd/body/navigation.h"
#include "crowd/body/walker_ai.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/population/gajo_worker.h"
#include "crowd/population/mercadeiro.h"
#include "crowd/support/crowd_scene.h"
#include "platform/debug/debug_draw.h"
#include "platform/log/log.h"
#include "platform/nav/nav_mesh_agent.h"

namespace {

using Crowd::CitizenFactory;
using Crowd::ClassWorkerProducao;
using Crowd::GajoWorker;
using Type = Crowd::Profession::ProfessionType;
using Work = GajoWorker::estado;
using crowd_test::CrowdScene;

// A bare object that only supplies a position, used as a base or a delivery place.
engine::GameObject* marker(CrowdScene& scene, const char* name, const engine::Vec3& at) {
  engine::GameObject* g = scene.world.createObject(name);
  g->transform().setPosition(at);
  return g;
}

// Base and delivery may be null, which the tests use to build incomplete definitions. The radius
// of 1.5 is the value later expected in freedomBasePosition.
ClassWorkerProducao definition(CrowdScene& scene, Type type, int count, engine::GameObject* base,
                               engine::GameObject* delivery) {
  ClassWorkerProducao d;
  d.tipo = type;
  d.count = count;
  d.boneco = scene.adultTemplate;
  d.posicaoInicial = base;
  d.posicaoDelivery = delivery;
  d.raioAtracao = 1.5f;
  return d;
}

TEST(Producers, DefinitionsBecomeConfiguredProducers) {
  CrowdScene scene;
  engine::GameObject* base = marker(scene, "Base", {-10.f, 0.f, 0.f});
  engine::GameObject* delivery = marker(scene, "Delivery", {0.f, 0.f, -10.f});
  // Counts of 2, 1 and 0 must give exactly three producers, in the order of the definitions:
  // indices 0 and 1 are two-state, index 2 is one-state, and the last definition adds none.
  CitizenFactory::listaDefinicaoWorkers = {definition(scene, Type::Two_States, 2, base, delivery),
                                           definition(scene, Type::One_State, 1, base, delivery),
                                           definition(scene, Type::One_State, 0, base, nullptr)};
  engine::ScopedCapture log;
  CitizenFactory::Instance()->GenerateWorkingPopulation();
  ASSERT_EQ(CitizenFactory::listaProdutores.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    const GajoWorker& w = *CitizenFactory::listaProdutores[k];
    const bool twoStates = k < 2;
    EXPECT_EQ(w.type, twoStates ? Type::Two_States : Type::One_State);
    EXPECT_EQ(w.isWalkingAgent, twoStates) << k;  // a one-state producer never walks, delivery or not
    // The one-state definition does name a delivery place, but the factory must leave it out of
    // the producer. makeProducer further down does not do this and stores whatever it is given.
    EXPECT_EQ(w.entregaPositionTr.get(), twoStates ? delivery : nullptr) << k;
    EXPECT_EQ(w.basePositionTr.get(), base);
    EXPECT_EQ(w.freedomBasePosition, 1.5f);
    EXPECT_EQ(w.classe_animacao, 1);
    EXPECT_TRUE(w.isReady);
    // Exactly one component per clone: a second GajoWorker on the same object would run the work
    // cycle twice.
    EXPECT_EQ(w.gameObject().getComponents<GajoWorker>().size(), 1u);
    // Producers may be scattered up to 5 units from their base; the extra 0.01 absorbs float
    // rounding.
    EXPECT_LE(engine::distance(w.transform().position(), base->transform().position()), 5.01f);
  }
  // The template is active while cloned and inactive afterwards, also for count 0.
  EXPECT_FALSE(scene.adultTemplate->activeSelf());
  EXPECT_TRUE(CitizenFactory::listaProdutores[0]->gameObject().activeSelf());
  EXPECT_EQ(log->count(engine::LogLevel::Error), 0u);
}

// On a 2 x 2 walkable patch two producers crowd every point: the search gives
// up once and the rest (of this definition and of the next at the same base)
// go to the base at once, instead of searching through an ever larger crowd for each.
TEST(Producers, ACrowdedBaseIsSearchedOnceNotOncePerProducer) {
  CrowdScene scene(crowd_test::SceneOptions{.halfSize = 1.5f, .building = false, .anchorPositions = {}});
  engine::GameObject* base = marker(scene, "Base", {0.f, 0.f, 0.f});
  // Both definitions share one base, 40 + 20 = 60 producers, so the second definition meets a
  // place that the first has already filled.
  CitizenFactory::listaDefinicaoWorkers = {definition(scene, Type::One_State, 40, base, nullptr),
                                           definition(scene, Type::One_State, 20, base, nullptr)};
  // The red debug lines are the measure of how much searching was done, so drawing has to be on
  // before the population is generated and the lines are counted before it is switched off again.
  engine::DebugDraw::setEnabled(true);
  CitizenFactory::Instance()->GenerateWorkingPopulation();
  std::size_t red = 0;
  for (const auto& l : engine::DebugDraw::lines()) red += l.color == engine::Color::red() ? 1 : 0;
  engine::DebugDraw::setEnabled(false);
  ASSERT_EQ(CitizenFactory::listaProdutores.size(), 60u);
  // Positions are compared exactly, because a producer that falls back to the base is put right on
  // it, without an offset.
  int atBase = 0;
  for (const auto& w : CitizenFactory::listaProdutores)
    atBase += w->transform().position() == base->transform().position();
  // At least 55 of the 60 must sit on the base, so no more than five may have found a point of
  // their own.
  EXPECT_GE(atBase, 55);
  // One failed search draws a line per try to each crowding producer (a few);
  // one per producer would draw over a hundred thousand.
  EXPECT_LT(red, 10u * CitizenFactory::kSearchAttempts);
}

TEST(Producers, DefinitionGapsAreReported) {
  CrowdScene scene;
  engine::GameObject* base = marker(scene, "Base", {-10.f, 0.f, 0.f});
  ClassWorkerProducao noCharacter = definition(scene, Type::One_State, 2, base, nullptr);
  noCharacter.boneco = nullptr;
  // Each definition lacks one thing: the first a character, the second a base, the third a
  // delivery place. Only the last gap still allows a producer, hence the single one expected at
  // the end.
  CitizenFactory::listaDefinicaoWorkers = {noCharacter,
                                           definition(scene, Type::One_State, 3, nullptr, nullptr),
                                           definition(scene, Type::Two_States, 1, base, nullptr)};
  engine::ScopedCapture log;
  CitizenFactory::Instance()->GenerateWorkingPopulation();
  // The missing character is reported once for the whole entry although its count is 2, whereas
  // the missing base below is reported three times, matching that entry's count of 3.
  EXPECT_EQ(log->countText("Please add a character to the list of workers!! Alternatively, please delete the "
                           "empty entry."),
            1u);
  EXPECT_EQ(log->countText("Please add a base object to the worker definition!"), 3u);
  EXPECT_EQ(log->countText("There is no Delivery Object defined in a two state indivivual - Worker section"),
            1u);
  // The two-state producer without a delivery place is still made.
  ASSERT_EQ(CitizenFactory::listaProdutores.size(), 1u);
  EXPECT_TRUE(CitizenFactory::listaProdutores[0]->isReady);
}

// Builds a producer without the factory, so tests can choose its fields freely. Walking follows
// from the type here; a test that wants another combination must overwrite isWalkingAgent
// afterwards.
GajoWorker* makeProducer(CrowdScene& scene, Type type, engine::GameObject* base, engine::GameObject* delivery,
                         GajoWorker::TipoResources resource = GajoWorker::TipoResources::a) {
  engine::GameObject* g =
      scene.world.instantiate(*scene.adultTemplate, base->transform().position(), engine::identityRotation());
  auto* w = g->addComponent<GajoWorker>();
  // All fields are filled in before init() is called, so that it finds a complete producer.
  w->type = type;
  w->basePositionTr = base;
  w->entregaPositionTr = delivery;
  w->isWalkingAgent = type == Type::Two_States;
  w->classe_animacao = 1;
  w->typeOfResourceProduced = resource;
  w->init();
  return w;
}

TEST(Producers, ResourceCodeGoesIntoTheChemistryGenesAndTheStockIsFilledOnce) {
  using R = GajoWorker::TipoResources;
  struct Case {
    R resource;
    int g10, g11, g12;
  };
  // From a to g the genes 10, 11 and 12 count upwards in binary, with gene 10 as the highest bit:
  // f is the fifth after a, so 1, 0, 1. The last letter, h, is expected to give the same zeros as
  // a.
  const Case cases[] = {{R::a, 0, 0, 0}, {R::b, 0, 0, 1}, {R::c, 0, 1, 0}, {R::d, 0, 1, 1},
                        {R::e, 1, 0, 0}, {R::f, 1, 0, 1}, {R::g, 1, 1, 0}, {R::h, 0, 0, 0}};
  CrowdScene scene;
  engine::GameObject* base = marker(scene, "Base", {-10.f, 0.f, 0.f});
  std::vector<GajoWorker*> producers;
  for (const Case& c : cases)
    producers.push_back(makeProducer(scene, Type::One_State, base, nullptr, c.resource));
  scene.runFrames(1);
  for (std::size_t k = 0; k < producers.size(); ++k) {
    const Crowd::GeneArray& genes = *producers[k]->dna();
    // The whole gene array is compared, so any gene outside 10 to 12 that is not zero fails the
    // test as well.
    Crowd::GeneArray expected(genes.size(), 0);
    expected[10] = cases[k].g10;
    expected[11] = cases[k].g11;
    expected[12] = cases[k].g12;
    EXPECT_EQ(genes, expected) << k;
    EXPECT_EQ(producers[k]->chemicals(), (std::array<float, 3>{100.f, 100.f, 100.f}));
  }
  // After a long run the stock must still read exactly 100 in each slot, neither used up nor
  // topped up further.
  scene.runSeconds(101.0);
  EXPECT_EQ(producers[0]->chemicals(), (std::array<float, 3>{100.f, 100.f, 100.f}));
}

// Every frame that ends in BASE is recorded with its time, which gives both the number of cycles
// and their length.
TEST(Producers, OneStateProducerRepeatsFiveSecondCyclesAtItsBase) {
  CrowdScene scene;
  engine::GameObject* base = marker(scene, "Base", {-10.f, 0.f, 0.f});
  GajoWorker* w = makeProducer(scene, Type::One_State, base, nullptr);
  engine::Animator* a = w->gameObject().getComponent<engine::Animator>();
  ASSERT_NE(a, nullptr);
  scene.runFrames(1);
  ASSERT_EQ(w->state, Work::PRODUCAO);
  EXPECT_EQ(a->getInteger("Animation_State"), 1);
  // The clock starts after the first frame, when production is already under way, so the first end
  // is measured from the start of the cycle.
  const double started = scene.now();
  std::vector<double> ends;  // frames that close a cycle in BASE with "Animation_State" 0
  // Two cycles close at about 5.0 and 10.02 seconds and a third would need about 15, so 10.5
  // leaves room for exactly two.
  while (scene.now() - started < 10.5) {
    scene.runFrames(1);
    // If BASE lasted longer than one frame, each extra frame would add an entry and the count of
    // two below would fail.
    if (w->state == Work::BASE) {
      EXPECT_EQ(a->getInteger("Animation_State"), 0);
      ends.push_back(scene.now() - started);
    }
  }
  ASSERT_EQ(ends.size(), 2u);  // one frame each
  // An end can only be seen on a frame boundary, so one frame of 1/60 second is allowed for, plus
  // rounding.
  EXPECT_NEAR(ends[0], 5.0, 1.0 / 60 + 1e-6);
  // The second interval also holds the frame spent in BASE, which is why it is expected to be one
  // frame longer than 5 seconds.
  EXPECT_NEAR(ends[1] - ends[0], 5.0 + 1.0 / 60, 1.0 / 60 + 1e-6);
}

// Where a production cycle sends the producer: the type decides the next
// state, walking and a delivery place decide whether it sets off.
TEST(Producers, ProductionCycleEndSendsWalkingProducersToTheirDeliveryPlace) {
  struct Case {
    Type type;
    bool walking;
    bool withDelivery;
    Work next;
    int animationState;
    bool toDelivery;  // otherwise the target is left as it was
  };
  // The second row separates the two decisions: a walking one-state producer gets the delivery
  // place as its target and yet goes to BASE, not ENTREGA. The last row shows the reverse, a
  // two-state producer that falls back to BASE because it has no place to deliver to.
  const Case cases[] = {
      {Type::Two_States, true, true, Work::ENTREGA, 2, true},
      {Type::One_State, true, true, Work::BASE, 0, true},
      {Type::One_State, false, true, Work::BASE, 0, false},
      {Type::Two_States, true, false, Work::BASE, 0, false},  // nowhere to deliver
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << static_cast<int>(c.type) << " walking " << c.walking
                                      << " delivery " << c.withDelivery);
    // Each row gets its own scene, so no producer, target or clock carries over from the row
    // before.
    CrowdScene scene;
    engine::GameObject* base = marker(scene, "Base", {-10.f, 0.f, 0.f});
    engine::GameObject* delivery = marker(scene, "Delivery", {0.f, 0.f, -10.f});
    GajoWorker* w = makeProducer(scene, c.type, base, c.withDelivery ? delivery : nullptr);
    // Replaces the value makeProducer derived from the type; without this the walking one-state
    // row could not be set up.
    w->isWalkingAgent = c.walking;
    scene.runFrames(1);
    ASSERT_EQ(w->state, Work::PRODUCAO);
    // Remembered while production is running, so that rows which must not set off can be checked
    // for an unchanged target.
    const engine::Vec3 before = w->walker->target();
    // The wait is capped at 6 seconds, one more than a cycle lasts, so a producer stuck in
    // PRODUCAO fails the state check instead of hanging the test.
    const double started = scene.now();
    while (w->state == Work::PRODUCAO && scene.now() - started < 6.0) scene.runFrames(1);
    EXPECT_EQ(w->state, c.next);
    EXPECT_EQ(w->gameObject().getComponent<engine::Animator>()->getInteger("Animation_State"),
              c.animationState);
    const engine::Vec3 expected = c.toDelivery ? delivery->transform().position() : before;
    // Half a unit of slack lets the walker's target differ slightly from the marker, while base
    // and delivery place lie about 14 units apart.
    EXPECT_LT(engine::distance(w->walker->target(), expected), 0.5f);
  }
}

TEST(Producers, TradingStartsOnlyStrictlyWithinThreeOfTheDeliveryPlace) {
  for (const float away : {2.9f, 3.0f}) {
    CrowdScene scene;
    engine::GameObject* base = marker(scene, "Base", {-10.f, 0.f, 0.f});
    engine::GameObject* delivery = marker(scene, "Delivery", {0.f, 0.f, -10.f});
    GajoWorker* w = makeProducer(scene, Type::Two_States, base, delivery);
    // Nothing moves the body during the frame.
    w->walker->Navigation()->setEnabled(false);
    w->gameObject().getComponent<engine::Animator>()->setEnabled(false);
    // The state is set directly to skip the production cycle and the walk, leaving only the
    // distance check to decide the outcome.
    w->state = Work::ENTREGA;
    // The offset is along x and the marker's x is 0, so the distance is exactly 2.9 or 3.0, with
    // no rounding to blur the limit. At 3.0 the producer must still be in ENTREGA.
    w->transform().setPosition(delivery->transform().position() + engine::Vec3{away, 0.f, 0.f});
    scene.runFrames(1);
    EXPECT_EQ(w->state, away < 3.f ? Work::TRANSACIONA : Work::ENTREGA) << away;
  }
}

TEST(Producers, TwoStateProducerWalksBetweenBaseAndDeliveryPlace) {
  CrowdScene scene;
  // The delivery place lies ahead of the producer as it is spawned.
  engine::GameObject* base = marker(scene, "Base", {-10.f, 0.f, -14.f});
  // The places are 8 units apart, well beyond the trading distance of 3, so the producer has to
  // walk before it can trade.
  engine::GameObject* delivery = marker(scene, "Delivery", {-10.f, 0.f, -6.f});
  GajoWorker* w = makeProducer(scene, Type::Two_States, base, delivery);
  // Begins with the state before the first frame and then records changes only, so a state that
  // lasts many frames appears once. The fifth entry, BASE again, completes the round and ends the
  // loop.
  std::vector<Work> visited{w->state};
  while (scene.now() < 60.0 && visited.size() < 5) {
    // Frames are run one at a time because a state may last a single frame, and larger steps could
    // miss it.
    scene.runFrames(1);
    if (w->state != visited.back()) visited.push_back(w->state);
  }
  EXPECT_EQ(visited,
            (std::vector<Work>{Work::BASE, Work::PRODUCAO, Work::ENTREGA, Work::TRANSACIONA, Work::BASE}));
}

TEST(Producers, ServingACitizenReleasesItAfterOneSecondAtTheOriginalPose) {
  CrowdScene scene;
  scene.configureFactory(0);
  engine::GameObject* base = marker(scene, "Base", {-10.f, 0.f, 0.f});
  GajoWorker* w = makeProducer(scene, Type::One_State, base, nullptr);
  Crowd::GajoCitizen* client = scene.spawnCitizen({-10.f, 0.f, 2.f});
  scene.runFrames(1);
  // Read after the first frame, as this is the pose the producer must return to once it has served
  // the citizen.
  const engine::Vec3 origin = w->transform().position();
  w->transform().setPosition(origin + engine::Vec3{2.f, 0.f, 0.f});  // it had wandered off
  // The citizen's own upkeep would end a partnerless link at once; here only
  // the producer may release it.
  client->setEnabled(false);
  // Raised by hand, since the test calls startInteraction directly. Clearing this flag is the
  // release being waited for.
  client->behavior->Interacao()->isInteracting = true;

  w->startInteraction(client);
  EXPECT_EQ(w->client().get(), client);
  // The checks at 0.9 and 1.1 seconds enclose the release at one second: the citizen must still be
  // held at the first and be free at the second.
  scene.runSeconds(0.9);
  EXPECT_TRUE(client->behavior->Interacao()->isInteracting);
  scene.runSeconds(0.2);
  EXPECT_FALSE(client->behavior->Interacao()->isInteracting);
  EXPECT_FALSE(w->client().exists());
  // The producer was pushed 2 units away, so ending within 0.05 of the origin means that it was
  // really put back.
  EXPECT_LT(engine::distance(w->transform().position(), origin), 0.05f);
}

TEST(Producers, MerchantSharesStockCodeAndServing) {
  CrowdScene scene;
  scene.configureFactory(0);
  engine::GameObject* g = scene.world.createObject("Merchant");
  g->setActive(false);  // configured before its creation step
  auto* m = g->addComponent<Crowd::Mercadeiro>();
  // Resource d must give genes 0, 1, 1, the same code as for GajoWorker in the table above.
  m->typeOfResourceProduced = Crowd::Mercadeiro::Resources::d;
  g->setActive(true);
  Crowd::GajoCitizen* client = scene.spawnCitizen({-10.f, 0.f, 2.f});
  scene.runFrames(1);
  EXPECT_EQ((*m->dna())[10], 0);
  EXPECT_EQ((*m->dna())[11], 1);
  EXPECT_EQ((*m->dna())[12], 1);
  EXPECT_EQ(m->chemicals(), (std::array<float, 3>{100.f, 100.f, 100.f}));
  client->setEnabled(false);
  client->behavior->Interacao()->isInteracting = true;
  m->startInteraction(client);
  // Slightly more than the one second of service, so the citizen must have been released by now.
  scene.runSeconds(1.1);
  EXPECT_FALSE(client->behavior->Interacao()->isInteracting);
  // A merchant serves like a producer but must not be entered in the factory's list of producers.
  EXPECT_TRUE(CitizenFactory::listaProdutores.empty());
}

}  // namespace
