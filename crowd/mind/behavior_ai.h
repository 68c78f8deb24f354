#pragma once
// A citizen's mind: it owns the psychology, appraisal, behaviour chain, action
// catalogue and interaction link, and runs one decision cycle each time the
// citizen's dispatcher fires: metabolism, perception, sensor flags, choice,
// action, appraisal, learning and emotional update.
#include <memory>
#include <string>

#include "crowd/body/actions.h"
#include "crowd/body/interaction_animations.h"
#include "crowd/body/interaction_handler.h"
#include "crowd/mind/appraisal_subject.h"
#include "crowd/mind/dna.h"
#include "crowd/mind/markov_gajo.h"
#include "crowd/mind/psychology.h"
#include "crowd/mind/rewards.h"
#include "crowd/mind/sensor_flags.h"
#include "crowd/population/gajo_citizen.h"
#include "platform/core/handle.h"
#include "platform/math/math.h"
#include "platform/routines/routine.h"

namespace Crowd {

class Dispatcher;
class GajoWorker;

class BehaviorAI : public SensorSource, public AppraisalSubject {
 public:
  // A flat copy of the citizen's situation after each cycle, for observers;
  // the system never reads it back.
  struct Snapshot {
    engine::Vec3 position{0.f};
    GajoCitizen::GajoState iEstado = GajoCitizen::GajoState::INITIALIZE;
    engine::Vec3 mood{0.f};
    float duracaoMediaInteracoes = 0.f;
    std::string action;
    engine::Vec3 emotion{0.f};
    engine::Vec3 personality{0.f};
    float energy = 0.f;
    float connectedness = 0.f;
    engine::Vec3 chemicals{0.f};
    SharedGenes blueprint;  // the citizen's own gene array, not a copy
    int numeroInteracoes = 0;
    int totalCooperativeInteractionsW = 0;
    int totalInteractionsN = 0;
    MemoryOfRelationships::TypeRelationship typeOfInteraction = MemoryOfRelationships::TypeRelationship::VOID;
    float energyTolerance = 0.f;  // 0 to 3
    int actionPerformed = 0;
    char sucessoInteracao = 0;  // never filled
  };

  engine::Ref<GajoCitizen> _owner;
  int currentTimeT = 0;
  int lastActionPerformed = 255;
  std::unique_ptr<Psychology> psy;
  std::unique_ptr<MarkovGajo> myMarkov;
  std::unique_ptr<Rewards> rewards;
  std::unique_ptr<Actions> actions;
  float dispatcherSpeed = 0.09f;  // seconds before the next cycle
  engine::Ref<Dispatcher> dispatcher;
  engine::RoutineHandle dispatcherRoutine;  // the supervisor, hosted by the citizen
  std::unique_ptr<InteractionHandler> _interacaoHandler;
  std::string debugString;
  bool bFome = false;
  bool bHeat = false;
  bool bPertoProdutor = false;
  bool bProdutorExists = false;
  bool bPertoPrey = false;
  bool bPreyExists = false;
  bool bPertoMate = false;
  bool bMateExists = false;
  bool bConhecido = false;
  bool bDesconhecido = false;
  bool bInteract = false;
  bool bNInteract = false;
  bool bEmergency = false;
  engine::Ref<GajoCitizen> closestPrey;
  engine::Ref<GajoCitizen> closestMate;
  engine::Ref<GajoWorker> closestProdutor;
  float distanceToClosestPrey = 999999.f;
  float distanceToClosestMate = 999999.f;
  float distanceToClosestProdutor = 999999.f;
  float distanciaObjectivo = 0.f;  // distance to the current goal, read by the appraisal
  float levelOfResources = 0.f;    // sum of the three chemicals
  float sucessoAccaoAnterior = 0.f;
  float exuberance = 0.f;
  float relaxation = 0.f;
  Snapshot snapshot;
  float reward = 0.f;
  int actionPerformed = -1;
  float valueRet = 0.f;
  int previousPartnerID = -1;
  int qtInteractionsWithThisPartner = 0;
  engine::Vec3 v3Aux{0.f};
  float x = 0.f, y = 0.f, z = 0.f;  // the last emotion
  int time = 0;                     // cycles counted by the emotional update

  // The owner's genome must be initialised and the behaviour template built.
  // Leaves the citizen VIVO, active, with its dispatcher's supervisor running.
  explicit BehaviorAI(engine::Ref<GajoCitizen> owner);
  ~BehaviorAI() override;
  BehaviorAI(const BehaviorAI&) = delete;
  BehaviorAI& operator=(const BehaviorAI&) = delete;

  engine::Ref<GajoCitizen> owner() const { return _owner; }
  InteractionHandler* Interacao() const { return _interacaoHandler.get(); }

  void processBehavior();
  void scanNeighbourhood();
  void accessesSituation();
  void performAction(int actionPerformed);
  void emotionalUpdate();
  void registaMemoria();
  void cleanMemoria();
  void setDistanciaObjectivo(float dist) { distanciaObjectivo = dist; }
  void seEstaEmInteracaoFinalizaPoruqeEstaLonge();
  void restart();
  void die();

  // SensorSource
  SensorFlags sensorFlags() const override;
  // AppraisalSubject
  AppraisalInputs appraisalInputs() const override;
  float& carriedSuccess() override { return sucessoAccaoAnterior; }
  ActionQueries* appraisalActions() override { return actions.get(); }

 private:
  bool ownerIsAlive() const;
  void fillSnapshot(bool neutral);
  // The repeat limit: a third consecutive turn with one partner wanders instead.
  int limitRepeats(int s, const engine::Ref<GajoCitizen>& partner);
  void closeInteraction();
  void engage(InteractionAnimations::MyState animationState);
  void logMissingPartner(const char* text);
};

}  // namespace Crowd
