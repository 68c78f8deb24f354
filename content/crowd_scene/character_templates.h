#pragma once
// The crowd's characters as templates: citizens and children in several
// looks, and the producers of the market. A look is a coloured capsule body
// on the object itself and a sphere on its child "Head" (the gaze turns it).
// Templates are registered as resources under "Hivara/Characters/...", the
// paths the population file names.
#include <string>
#include <vector>

#include "crowd/population/gajo_worker.h"
#include "platform/core/handle.h"
#include "platform/math/color.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace content {

struct CharacterLook {
  std::string resourcePath;  // "Hivara/Characters/CitizenA"
  engine::Color body;
  engine::Color head;
  float height = 1.75f;  // metres, feet to crown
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

// The body and head of a look; the object's origin is at its feet.
void addCharacterLook(engine::GameObject& character, const CharacterLook& look);

// Makes and registers every template, or takes the ones already registered
// in this world (a second load of the scene).
CharacterTemplates registerCharacterTemplates(engine::World& world);

}  // namespace content
