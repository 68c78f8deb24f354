#pragma once
// A citizen: one autonomous pedestrian. This component is its record:
// identity, life state, its genome, metabolism and behaviour, its social
// distances and the price list of its actions.
#include <cstdint>
#include <memory>

#include "crowd/body/actions.h"
#include "crowd/mind/dna.h"
#include "crowd/population/gajo.h"
#include "platform/core/handle.h"

namespace Crowd {

class BehaviorAI;
class GajoWorker;
class LookAt;
class Metabolism;

class GajoCitizen : public Gajo {
 public:
  enum class GajoState : std::int32_t { INITIALIZE = 0, VIVO = 1, MORTO = 2, DECOMPOS = 3, ZOMBIE = 4 };

  int id = 0;  // creation order across the process, never reused
  GajoState iEstado = GajoState::INITIALIZE;
  engine::Ref<DNA> blueprint;               // first DNA on the object
  engine::Ref<Metabolism> metabolism;       // first Metabolism on the object
  std::unique_ptr<BehaviorAI> behavior;     // owned; none before init and after remove
  float proxemia = 5.25f;                   // personal-space radius
  std::uint8_t bNumNeighbours = 0;          // others within proxemia; wraps at 256
  float hitDistance = 3.1f;                 // contact distance
  float reproductiveDistance = 3.1f;        // a mate closer than this is near enough
  std::uint8_t bInteractingNeighbours = 0;  // others within hitDistance + 1; wraps at 256
  float joyfullness = 0.f;
  // Energy prices of actions; only movement and attack are charged.
  float priceBreathing = 0.1f;
  float priceJoy = 1.f;
  float priceCollision = 1.f;
  float priceRotation = 0.001f;
  float priceSearchForFood = 0.01f;
  float priceMovement = 0.01f;
  float priceAttack = 5.f;
  float priceOutOfBounds = 1.f;
  float pricePlay = 1.f;
  float priceMate = 0.5f;
  float priceReproduz = 11.f;
  float priceMoveAway = 0.01f;
  float priceWander = 0.01f;
  float priceAttemptToMate = 2.5f;
  float priceFomeGajo = 0.001f;
  float priceFomeCarc = 0.001f;
  float priceComeGajo = 0.001f;
  float priceRoda = 0.001f;
  Actions::TypeOfActionBeingPerformed whatAmIDoing = Actions::TypeOfActionBeingPerformed::NEPIA;

  GajoCitizen();
  // A clone of a configured template keeps the record's settings; the
  // behaviour, references and id are made by init.
  GajoCitizen(const GajoCitizen& o);
  ~GajoCitizen() override;

  // Adds the DNA the record requires when the object has none.
  void awake() override;

  // A new citizen with id regNum, from a parent genome or (none) a fresh one.
  // Leaves it alive with its timed loop running.
  void init(int regNum, SharedGenes dnaMyParent);
  void myawake();
  int getId() const { return id; }

  // Life-state checks and interaction upkeep.
  void update() override;

  void startInteraction(engine::Ref<GajoCitizen> g, float duracao);
  void startInteraction(engine::Ref<GajoWorker> m, float duracao);
  // Stops the link, only while VIVO.
  void stopInteraction();
  // Death by exhaustion: stops thinking and walks to the cemetery.
  void turnToZombie();
  // Rebirth with the gene-wise majority of itself and the partners it remembers.
  void die_e_renasce();
  // Takes the citizen out of the world and spawns a replacement from its genome.
  void remove();

  // Rebirth's recombination: `own` becomes the gene-wise majority of itself
  // and the partner genomes (missing genes count as 0); ties by a coin flip.
  static void recombine(GeneArray& own, const std::vector<const GeneArray*>& partners);
  float DeathRadius() const { return deathRadius; }

 private:
  bool hasInteractionHandler() const;

  engine::Ref<LookAt> orientation;  // gaze component on the same object
  int indexLayer = 0;
  float deathRadius = 250.f;  // a dead or zombie citizen this close to its walker's target is reborn
  GeneArray emptyDNA;         // all zeros; partners remembered with it are ignored at rebirth
};

}  // namespace Crowd
