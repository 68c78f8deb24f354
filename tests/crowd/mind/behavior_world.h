#pragma once
// The social tests' world: the crowd test scene with open ground, and
// citizens and producers given chosen chemistry (10-12) and diet (13-15)
// genes, so who feeds on or mates with whom is fixed by the test.
#include <array>
#include <memory>

#include "crowd/body/interaction_handler.h"
#include "crowd/body/navigation.h"
#include "crowd/body/walker_ai.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/mind/dna.h"
#include "crowd/mind/metabolism.h"
#include "crowd/population/citizen_factory.h"
#include "crowd/population/gajo_citizen.h"
#include "crowd/population/gajo_worker.h"
#include "crowd/population/global.h"
#include "crowd/support/crowd_scene.h"
#include "platform/animation/animator.h"
#include "platform/core/game_object.h"
#include "platform/nav/nav_mesh_agent.h"

namespace social_test {

using Genes3 = std::array<int, 3>;
using Crowd::GajoCitizen;
using Crowd::GajoWorker;

class SocialWorld {
 public:
  crowd_test::CrowdScene scene;
  engine::World& world = scene.world;

  SocialWorld() : scene(openGround(), 20240611) {}

  // A living citizen made the factory's way; the animator is removed (one
  // frame passes) when it is not to have one.
  GajoCitizen* citizen(const engine::Vec3& pos, Genes3 chem, Genes3 diet, bool animated = true) {
    GajoCitizen* c = scene.spawnCitizen(pos);
    setGenes(*c->blueprint->dna, chem, diet);
    if (!animated) {
      if (engine::Animator* a = c->walker->Animacao().get()) world.destroy(a);
      c->anim.reset();
      scene.runFrames(1);
    }
    return c;
  }

  GajoWorker* producer(const engine::Vec3& pos, Genes3 chem, std::array<float, 3> stock) {
    engine::GameObject* go = world.createObject("Producer");
    go->transform().setPosition(pos);
    auto* w = go->addComponent<GajoWorker>();
    const int code = chem[0] * 4 + chem[1] * 2 + chem[2];
    if (code < 7) w->typeOfResourceProduced = static_cast<GajoWorker::TipoResources>(code);
    w->init();
    auto genes = std::make_shared<Crowd::GeneArray>(static_cast<std::size_t>(Crowd::DNA::DNA_LENGHT), 0);
    setGenes(*genes, chem, {0, 0, 0});
    w->setDna(genes);
    w->chemicals() = stock;
    Crowd::CitizenFactory::listaProdutores.emplace_back(w);
    return w;
  }

  void runSeconds(double seconds) { scene.runSeconds(seconds); }

  static crowd_test::SceneOptions openGround() {
    crowd_test::SceneOptions s;
    s.halfSize = 50.f;
    s.building = false;
    return s;
  }

  static void setGenes(Crowd::GeneArray& g, Genes3 chem, Genes3 diet) {
    for (std::size_t k = 0; k < 3; ++k) {
      g[10 + k] = chem[k];
      g[13 + k] = diet[k];
    }
  }
};

// Shorthands for the pieces of a citizen the tests read.
inline Crowd::BehaviorAI& mind(GajoCitizen* c) { return *c->behavior; }
inline Crowd::InteractionHandler& link(GajoCitizen* c) { return *c->behavior->Interacao(); }
inline Crowd::MemoryOfRelationships& memory(GajoCitizen* c) { return c->behavior->Interacao()->Memoria; }
inline Crowd::Metabolism& body(GajoCitizen* c) { return *c->metabolism; }
inline engine::Animator& animator(GajoCitizen* c) { return *c->walker->Animacao(); }

}  // namespace social_test
