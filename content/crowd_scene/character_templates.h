#pragma once
// The crowd's characters as templates: citizens and children in several
// looks, and the producers of the market. A look is a figure with limbs (the
// object's FigureRenderer, posed from the character's gait and encounters)
// and a child "Head" at the height of its head (the gaze turns it).
// Templates are registered as resources under "Hivara/Characters/...", the
// paths the population file names.
#include <string>
#include <vector>

#include "crowd/population/gajo_worker.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/graphics/figure.h"
#include "platform/math/color.h"

namespace Crowd {
class GajoCitizen;
}  // namespace Crowd

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace content {

struct CharacterLook {
  std::string resourcePath;                      // "Hivara/Characters/CitizenA"
  engine::Color body;                            // shirt or dress
  engine::Color head;                            // skin
  float height = 1.75f;                          // metres, feet to crown
  engine::Color legs{0.22f, 0.24f, 0.32f, 1.f};  // trousers
  engine::Color hair{0.16f, 0.11f, 0.08f, 1.f};  // hair and shoes
};

// Adults first; children are about two thirds of their size.
const std::vector<CharacterLook>& adultLooks();
const std::vector<CharacterLook>& childLooks();

// The producers' templates and the kind of goods each one makes.
struct ProducerLook {
  CharacterLook look;
  Crowd::GajoWorker::TipoResources goods = Crowd::GajoWorker::TipoResources::a;
};
// "Hivara/Characters/Worker" (the population file's), "Stallholder", "Porter".
const std::vector<ProducerLook>& producerLooks();

struct CharacterTemplates {
  std::vector<engine::Ref<engine::GameObject>> adults;
  std::vector<engine::Ref<engine::GameObject>> children;
  std::vector<engine::Ref<engine::GameObject>> producers;  // in producerLooks() order
};

// The figure and head of a look; the object's origin is at its feet.
void addCharacterLook(engine::GameObject& character, const CharacterLook& look);

// What a crowd character's figure shows: its encounters (from the animator's
// "action", "ataca" and "mate" while a link is active), dying and lying dead,
// the zombie's walk; otherwise its gait.
engine::FigureActivity crowdActivity(const Crowd::Gajo& gajo);
engine::FigureActivity crowdActivity(const Crowd::GajoCitizen& citizen);

// Keeps a crowd character's figure showing crowdActivity, every frame.
class CrowdFigure : public engine::Component {
 public:
  void start() override;
  void update() override;

 private:
  void findGajo();

  engine::Ref<Crowd::Gajo> gajo_;
  engine::Ref<Crowd::GajoCitizen> citizen_;  // gajo_ when it is a citizen
  engine::Ref<engine::FigureRenderer> figure_;
};

// Makes and registers every template, or takes the ones already registered
// in this world (a second load of the scene).
CharacterTemplates registerCharacterTemplates(engine::World& world);

}  // namespace content
