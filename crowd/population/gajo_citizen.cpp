/*
 * Runs a citizen's life: set-up, per-frame upkeep, exhaustion, rebirth and removal. init builds
 * the body and references first, then the genome, the behaviour and the metabolism. While the
 * citizen is VIVO, update watches its energy and looks after its interaction link; below zero
 * energy it becomes a ZOMBIE sent to its walker's cemiterio, and close enough to that target it is
 * reborn with a mixed genome. remove is the other way out: it asks for a successor, stops the
 * links of the listed citizens and takes this one apart.
 */
#include "crowd/population/gajo_citizen.h"

#include <algorithm>

#include "crowd/body/interaction_handler.h"
#include "crowd/body/look_at.h"
#include "crowd/body/navigation.h"
#include "crowd/body/walker_ai.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/mind/markov_gajo.h"
#include "crowd/mind/metabolism.h"
#include "crowd/mind/psychology.h"
#include "crowd/population/citizen_factory.h"
#include "crowd/population/dispatcher.h"
#include "crowd/population/gajo_worker.h"
#include "crowd/population/global.h"
#include "platform/animation/animator.h"
#include "platform/animation/animator_hash.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/nav/nav_mesh.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/random/random.h"
#include "platform/ui/text_mesh.h"

namespace Crowd {
namespace {

// Read and written by every citizen every frame: resolved when a controller is bound.
const engine::AnimatorParam kInteract{engine::animatorHash("interact")};
const engine::AnimatorParam kWalk{engine::animatorHash("walk")};

using LinkState = InteractionHandler::InteractionState;

}  // namespace

GajoCitizen::GajoCitizen() : emptyDNA(static_cast<std::size_t>(DNA::DNA_LENGHT), 0) {}

// Members missing from this list, such as iEstado, the counts and the references, take their
// defaults. A clone therefore starts in INITIALIZE, where update returns at once.
GajoCitizen::GajoCitizen(const GajoCitizen& o)
    : Gajo(o),
      proxemia(o.proxemia),
      hitDistance(o.hitDistance),
      reproductiveDistance(o.reproductiveDistance),
      joyfullness(o.joyfullness),
      priceBreathing(o.priceBreathing),
      priceJoy(o.priceJoy),
      priceCollision(o.priceCollision),
      priceRotation(o.priceRotation),
      priceSearchForFood(o.priceSearchForFood),
      priceMovement(o.priceMovement),
      priceAttack(o.priceAttack),
      priceOutOfBounds(o.priceOutOfBounds),
      pricePlay(o.pricePlay),
      priceMate(o.priceMate),
      priceReproduz(o.priceReproduz),
      priceMoveAway(o.priceMoveAway),
      priceWander(o.priceWander),
      priceAttemptToMate(o.priceAttemptToMate),
      priceFomeGajo(o.priceFomeGajo),
      priceFomeCarc(o.priceFomeCarc),
      priceComeGajo(o.priceComeGajo),
      priceRoda(o.priceRoda),
      deathRadius(o.deathRadius),
      emptyDNA(static_cast<std::size_t>(DNA::DNA_LENGHT), 0) {}

// Defined here because destroying the owned BehaviorAI needs its full type, which the header only
// declares.
GajoCitizen::~GajoCitizen() = default;

void GajoCitizen::awake() {
  if (!gameObject().getComponent<DNA>()) gameObject().addComponent<DNA>();
}

bool GajoCitizen::hasInteractionHandler() const { return behavior && behavior->Interacao() != nullptr; }

void GajoCitizen::init(int regNum, SharedGenes dnaMyParent) {
  // Read now, because the pointer is moved into initializeGType below.
  const bool hasParent = dnaMyParent != nullptr;
  // Known from the start, so nothing done during set-up can take this
  // citizen for the one whose id is still the default 0.
  id = regNum;
  // Must come before the lines below: it sets blueprint and metabolism, which they use without a
  // null test.
  myawake();
  blueprint->initializeGType(std::move(dnaMyParent));
  // Makes the citizen VIVO and starts its dispatcher, whose first step only
  // waits, so `behavior` is stored before anything reads it.
  behavior = std::make_unique<BehaviorAI>(this);
  // Needs the genome that initializeGType has prepared.
  metabolism->initialize(blueprint->dna);
  // Only a citizen born from a parent genome is moved to a random goal point; a fresh one stays
  // where it was placed.
  if (hasParent && Global::hasNurseries && walker.exists()) {
    const auto& points = walker->goalPoints;
    if (!points.empty()) {
      const int k = engine::Random::range(0, static_cast<int>(points.size()));
      transform().setPosition(points[static_cast<std::size_t>(k)]);
    }
  }
  id = regNum;
}

void GajoCitizen::myawake() {
  initializeGajo();
  engine::GameObject& go = gameObject();
  engine::TextMesh* label = go.getComponent<engine::TextMesh>();
  if (!label) label = go.addComponent<engine::TextMesh>();
  label->characterSize = 0.5f;
  label->offsetZ = 0.f;
  label->lineSpacing = 1.f;
  label->anchor = engine::TextAnchor::UpperCenter;
  label->alignment = engine::TextAlignment::Center;
  label->tabSize = 4;
  label->color = engine::Color::white();
  label->richText = true;

  LookAt* gaze = go.addComponent<LookAt>();
  orientation = gaze;
  gaze->head = transform().find("Head");

  go.addComponent<DNA>();
  go.addComponent<Metabolism>();
  // Takes the first DNA on the object, which can be the one awake ensured rather than the one just
  // added. Reach the genome through blueprint, not through the added component.
  blueprint = go.getComponent<DNA>();
  metabolism = go.getComponent<Metabolism>();

  if (WalkerAI* w = walker.get()) {
    w->init(this);
    w->initializeGoalPoints();
  }
}

void GajoCitizen::update() {
  switch (iEstado) {
    case GajoState::VIVO:
      // Energy of exactly 0 still counts as alive.
      if (Metabolism* m = metabolism.get(); m && m->energy < 0.f) turnToZombie();
      break;
    case GajoState::MORTO:
    case GajoState::ZOMBIE:
      // The test is nearness, not arrival: with the default deathRadius of 250, a zombie 249 units
      // from its walker's target is already reborn.
      if (WalkerAI* w = walker.get();
          w && engine::distance(transform().position(), w->target()) < deathRadius)
        die_e_renasce();
      break;
    case GajoState::INITIALIZE:
    case GajoState::DECOMPOS: return;
  }
  // iEstado is read again because the switch may have changed it: a citizen that has just become a
  // zombie stops here, while one just reborn goes on.
  if (iEstado != GajoState::VIVO || !walker.exists() || !hasInteractionHandler()) return;

  InteractionHandler& link = *behavior->Interacao();
  WalkerAI& w = *walker;
  engine::Animator* walkerAnim = w.Animacao().get();
  const bool interactSet = walkerAnim && walkerAnim->getBool(kInteract);
  // Idle means that both the link and the animator say so. If either flag is still set, the code
  // further down tends the link or stops it.
  if (!link.isInteracting && !interactSet) {
    link.resetInteractionAnimationVariables();
    if (walkerAnim) {
      const Navigation* nav = w.Navigation();
      const engine::NavMeshAgent* agent = nav ? nav->agent() : nullptr;
      // At 0.1 units from the destination the walk flag is cleared, at 0.2 it is set. Without an
      // agent the citizen counts as arrived.
      const bool far = agent && engine::distance(transform().position(), agent->destination()) > 0.15f;
      walkerAnim->setBool(kWalk, far);
    }
    return;
  }
  if (link.interactingPartner().exists()) {
    link.stepAwayYourBreathIsTooStinky();
    if (LookAt* gaze = orientation.get()) gaze->rotateBodyToPartner();
    link.breakIfFarAway();
    // A body standing on a mesh point has the mesh a metre below the point asked about.
    const Navigation* nav = w.Navigation();
    engine::NavMeshHit hit;
    // The mesh query runs only when navigation does not already report the body on the mesh.
    // Finding no mesh within 5 units of the raised point ends the link.
    if (!(nav && nav->standsOnMesh()) &&
        !engine::NavMesh::samplePosition(transform().position() + engine::kUp, hit, 5.f, engine::kAllAreas))
      link.stop();
  } else {
    // A flag is set but there is no partner to face or measure against, so the link is only told
    // to stop.
    link.stop();
  }
}

// Ignored before init has built the behaviour and after remove has dropped it. Unlike
// stopInteraction, it does not test iEstado.
void GajoCitizen::startInteraction(engine::Ref<GajoCitizen> g, float duracao) {
  if (hasInteractionHandler()) behavior->Interacao()->start(g, duracao);
}

void GajoCitizen::startInteraction(engine::Ref<GajoWorker> m, float duracao) {
  if (hasInteractionHandler()) behavior->Interacao()->start(m, duracao);
}

void GajoCitizen::stopInteraction() {
  if (iEstado == GajoState::VIVO && hasInteractionHandler()) behavior->Interacao()->stop();
}

void GajoCitizen::turnToZombie() {
  if (iEstado == GajoState::VIVO && hasInteractionHandler() &&
      behavior->Interacao()->interactionState != LinkState::NEPIA) {
    behavior->Interacao()->interactionState = LinkState::WANTS_TO_BREAK_LINK;
    stopInteraction();  // still VIVO here, so the link really stops
  }
  // Feeding at a producer or attacking engages a citizen without a link, so
  // the stop above leaves it engaged; a zombie engaged with no one would
  // never have its walk restarted or its halts released.
  if (hasInteractionHandler() && behavior->Interacao()->isInteracting) {
    behavior->Interacao()->isInteracting = false;
    behavior->Interacao()->resetInteractionAnimationVariables();
  }
  iEstado = GajoState::ZOMBIE;
  if (behavior) {
    if (behavior->psy) {
      behavior->psy->mood = behavior->psy->personality;
      behavior->psy->emotion = behavior->psy->personality;
    }
    if (behavior->myMarkov) behavior->myMarkov->currentState = 1;
    behavior->cleanMemoria();
  }
  // Ends the supervisor: no further decision cycle starts.
  stopAllRoutines();
  if (Metabolism* m = metabolism.get()) m->setEnabled(false);
  if (WalkerAI* w = walker.get()) {
    // update measures the distance to this target to decide on rebirth.
    w->setTarget(w->cemiterio);
    if (Global::hasCemetery) w->preferedPosition = w->cemiterio;
    // die_e_renasce fills the list again through initializeGoalPoints.
    w->goalPoints.clear();
    w->preferedPosition = w->cemiterio;
    if (Navigation* nav = w->Navigation()) nav->startWalking();
  }
}

// Each gene is averaged over the partners and the owner. Own 1 with partners 1 and 0 gives (1 + 1)
// / 3 = 0.67, so the gene becomes 1. Own 1 with a single partner 0 gives exactly 0.5 and goes to
// the coin flip; with genes of 0 and 1, a tie needs an odd number of partners.
void GajoCitizen::recombine(GeneArray& own, const std::vector<const GeneArray*>& partners) {
  std::vector<float> sums(own.size(), 0.f);
  int n = 0;
  for (const GeneArray* p : partners) {
    if (!p) continue;
    ++n;
    // Genes of a partner beyond the owner's length are ignored.
    const std::size_t len = std::min(p->size(), own.size());
    for (std::size_t k = 0; k < len; ++k)
      if ((*p)[k] == 1) sums[k] += 1.f;
  }
  // Without partners the genome stays as it is.
  if (n == 0) return;
  for (std::size_t k = 0; k < own.size(); ++k) {
    const float v = (sums[k] + static_cast<float>(own[k])) / static_cast<float>(n + 1);
    if (v > 0.5f)
      own[k] = 1;
    else if (v < 0.5f)
      own[k] = 0;
    else
      own[k] = engine::Random::value() > 0.5f ? 1 : 0;
  }
}

void GajoCitizen::die_e_renasce() {
  if (DNA* d = blueprint.get(); d && d->dna) {
    // Holds plain pointers into the remembered relations, so that list must stay untouched until
    // recombine returns.
    std::vector<const GeneArray*> partners;
    if (hasInteractionHandler()) {
      for (const auto& rel : behavior->Interacao()->Memoria.listOfInteractionPartners) {
        const GeneArray* genes = rel.dna.get();
        if (genes && *genes != emptyDNA) partners.push_back(genes);
      }
    }
    // Rewrites the genome in place, so the metabolism set-up below reads the new genes through the
    // same pointer.
    recombine(*d->dna, partners);
  }
  if (Metabolism* m = metabolism.get()) {
    if (DNA* d = blueprint.get()) m->initialize(d->dna);
  }
  if (behavior) behavior->restart();
  if (Metabolism* m = metabolism.get()) m->setEnabled(true);
  if (WalkerAI* w = walker.get()) {
    // Walker and goal points are set up again because turnToZombie emptied the list and aimed the
    // walker at cemiterio; a new goal can be chosen only after that.
    w->init(this);
    w->initializeGoalPoints();
    w->getNextGoalPoint();
  }
  iEstado = GajoState::VIVO;
}

void GajoCitizen::remove() {
  const int ownId = id;
  const engine::Vec3 here = transform().position();
  // Done first, while the genome is still at hand; whatever this adds to listaGajos is then in
  // place before the loop below walks the list.
  if (DNA* d = blueprint.get()) CitizenFactory::createGajo(d->dna);
  iEstado = GajoState::MORTO;
  stopAllRoutines();

  int ownPosition = -1;
  auto& registry = CitizenFactory::listaGajos;
  for (std::size_t k = 0; k < registry.size(); ++k) {
    GajoCitizen* e = registry[k].get();
    if (!e) continue;
    // The distance is squared, so 1e-10 means within 0.00001 units: only walkers aimed at this
    // very spot match, and they are told to stay where they are.
    if (WalkerAI* w = e->walker.get(); w && engine::sqrDistance(w->target(), here) < 1e-10f)
      w->setTarget(e->transform().position());
    if (e->behavior) {
      // Every link is stopped, not only links with this citizen.
      if (InteractionHandler* h = e->behavior->Interacao()) {
        // Called on the handler directly, because stopInteraction would do nothing for a citizen
        // that is not VIVO, as this one no longer is.
        h->stop();
        if (e->behavior->dispatcher.exists() && h->Memoria.idInteractionPartner == ownId)
          h->Memoria.idInteractionPartner = -1;
      }
      if (e == this) ownPosition = static_cast<int>(k);
    }
  }

  if (behavior) {
    if (Dispatcher* disp = behavior->dispatcher.get()) {
      // Destruction takes effect at the end of the frame, so the dispatcher is switched off and
      // loses its owner first.
      disp->disable();
      disp->setOwner(nullptr);
      world().destroy(disp);
    }
    behavior->dispatcher.reset();
    behavior->die();
    behavior.reset();
  }
  if (WalkerAI* w = walker.get()) {
    w->die();
    world().destroy(w);
    // With no walker, the MORTO branch of update cannot bring this citizen back while it awaits
    // destruction.
    walker.reset();
  }
  // The slot is emptied, not erased, so the other citizens keep their positions; the loop above
  // skips empty slots.
  if (ownPosition >= 0) registry[static_cast<std::size_t>(ownPosition)].reset();
  world().destroy(&gameObject());
}

}  // namespace Crowd
