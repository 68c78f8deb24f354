/*
 * Builds the crowd's character templates from fixed tables of looks and keeps each figure's
 * activity in step with its crowd mind. registerCharacterTemplates walks the tables, reuses a
 * template already registered for the same world or builds and registers a new one, and hands them
 * back grouped by role. addCharacterLook puts the coloured figure, a CrowdFigure and a head on an
 * object. From then on CrowdFigure::update reads the citizen's state, interaction and animator
 * through crowdActivity and writes the result to the figure renderer.
 */
#include "content/crowd_scene/character_templates.h"

#include "crowd/body/interaction_handler.h"
#include "crowd/body/walker_ai.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/population/gajo_citizen.h"
#include "platform/animation/animator.h"
#include "platform/animation/animator_hash.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/resources/resources.h"

namespace content {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Vec3;
using Goods = Crowd::GajoWorker::TipoResources;

// Read by every linked citizen's figure every frame: resolved when a controller is bound.
const engine::AnimatorParam kAction{engine::animatorHash("action")};
// These two flags count only when the action number settles nothing.
const engine::AnimatorParam kAttacks{engine::animatorHash("ataca")};
const engine::AnimatorParam kMates{engine::animatorHash("mate")};

// Channels run from 0 to 255 and are not clamped: 52 becomes 52 / 255.f, about 0.204. Alpha is
// always 1.
constexpr Color rgb(int r, int g, int b) { return {r / 255.f, g / 255.f, b / 255.f, 1.f}; }

GameObject* makeTemplate(engine::World& world, const CharacterLook& look) {
  // The part after the last '/' names the template, so clones read "CitizenA(Clone)12".
  const std::size_t slash = look.resourcePath.rfind('/');
  GameObject* t = world.createTemplate(look.resourcePath.substr(slash == std::string::npos ? 0 : slash + 1));
  addCharacterLook(*t, look);
  return t;
}

// The template registered under `path` if it belongs to this world.
GameObject* registered(engine::World& world, const std::string& path) {
  GameObject* g = engine::Resources::loadTemplate(path);
  // A template from another world counts as absent, so the caller builds one here and registers it
  // under the same path.
  return g && &g->world() == &world ? g : nullptr;
}

GameObject* obtain(engine::World& world, const CharacterLook& look) {
  if (GameObject* g = registered(world, look.resourcePath)) return g;
  GameObject* t = makeTemplate(world, look);
  // Registered only once the look is complete, so a lookup by path finds a finished figure.
  engine::Resources::registerTemplate(look.resourcePath, t);
  return t;
}

}  // namespace

const std::vector<CharacterLook>& adultLooks() {
  static const std::vector<CharacterLook> looks{
      {"Hivara/Characters/CitizenA", rgb(52, 101, 164), rgb(241, 194, 160), 1.78f, rgb(60, 60, 66),
       rgb(70, 45, 25)},
      {"Hivara/Characters/CitizenB", rgb(164, 52, 72), rgb(198, 134, 90), 1.70f, rgb(40, 48, 90),
       rgb(25, 20, 18)},
      {"Hivara/Characters/CitizenC", rgb(78, 140, 82), rgb(141, 85, 54), 1.82f, rgb(120, 100, 70),
       rgb(15, 12, 10)},
  };
  return looks;
}

const std::vector<CharacterLook>& childLooks() {
  static const std::vector<CharacterLook> looks{
      {"Hivara/Characters/Child", rgb(236, 178, 46), rgb(241, 194, 160), 1.15f, rgb(50, 80, 150),
       rgb(180, 130, 60)},
      {"Hivara/Characters/ChildB", rgb(118, 198, 210), rgb(198, 134, 90), 1.05f, rgb(90, 60, 110),
       rgb(40, 25, 15)},
      {"Hivara/Characters/ChildC", rgb(214, 120, 190), rgb(141, 85, 54), 1.20f, rgb(70, 70, 80),
       rgb(20, 15, 12)},
  };
  return looks;
}

// The rows give no legs or hair, so those keep the defaults of CharacterLook.
const std::vector<ProducerLook>& producerLooks() {
  // Three kinds of goods whose codes (000, 011, 100) leave no diet class
  // without a producer it can feed at.
  static const std::vector<ProducerLook> looks{
      {{"Hivara/Characters/Worker", rgb(230, 126, 34), rgb(241, 194, 160), 1.80f}, Goods::a},
      {{"Hivara/Characters/Stallholder", rgb(243, 156, 18), rgb(198, 134, 90), 1.74f}, Goods::d},
      {{"Hivara/Characters/Porter", rgb(160, 100, 40), rgb(141, 85, 54), 1.84f}, Goods::e},
  };
  return looks;
}

// The renderer and CrowdFigure are reused when present, but every call creates another Head child,
// so call this once per character.
void addCharacterLook(GameObject& character, const CharacterLook& look) {
  const float h = look.height;
  auto* figure = character.getComponent<engine::FigureRenderer>();
  if (!figure) figure = character.addComponent<engine::FigureRenderer>();
  figure->top = look.body;
  figure->skin = look.head;
  figure->legs = look.legs;
  figure->shoes = look.hair;
  figure->height = h;
  if (!character.getComponent<CrowdFigure>()) character.addComponent<CrowdFigure>();

  // Children of a template are templates too, so they stay out of the live scene.
  GameObject* head = character.isTemplate() ? character.world().createTemplate("Head")
                                            : character.world().createObject("Head");
  head->transform().setParent(&character.transform(), false);
  // The head sits at 92.5 % of the height: a 1.80 m figure gets it at 1.665 m above its origin.
  head->transform().setLocalPosition(Vec3(0.f, h * 0.925f, 0.f));
}

engine::FigureActivity crowdActivity(const Crowd::Gajo& gajo) {
  const auto* c = dynamic_cast<const Crowd::GajoCitizen*>(&gajo);
  return c ? crowdActivity(*c) : engine::FigureActivity::Locomotion;
}

// The first match wins: life state, then whether an interaction is running, then the animator's
// action number, then its flags. A citizen with action 5 and the attack flag set therefore shows
// Trade, and a zombie stays Zombie whatever it is doing.
engine::FigureActivity crowdActivity(const Crowd::GajoCitizen& citizen) {
  using A = engine::FigureActivity;
  const Crowd::GajoCitizen* c = &citizen;
  using State = Crowd::GajoCitizen::GajoState;
  switch (c->iEstado) {
    case State::ZOMBIE: return A::Zombie;
    case State::MORTO:
    case State::DECOMPOS: return A::Dying;
    case State::INITIALIZE:
    case State::VIVO: break;
  }
  const Crowd::InteractionHandler* h = c->behavior ? c->behavior->Interacao() : nullptr;
  if (!h || !h->isInteracting) return A::Locomotion;
  const Crowd::WalkerAI* w = c->walker.get();
  const engine::Animator* anim = w ? w->Animacao().get() : nullptr;
  // An interaction is running but nothing tells which kind, so the neutral gesture stands in.
  if (!anim) return A::Greeting;
  // A controller without the action parameter reads as 0, which matches no case and falls through
  // to the flags.
  switch (anim->hasParameter(kAction) ? anim->getInteger(kAction) : 0) {
    case 2:
    case 3: return A::Greeting;
    case 4: return A::Courtship;
    case 5:
    case 6: return A::Trade;
    case 7: return A::Attack;
    case 8: return A::Feeding;
    default: break;
  }
  if (anim->hasParameter(kAttacks) && anim->getBool(kAttacks)) return A::Attack;
  if (anim->hasParameter(kMates) && anim->getBool(kMates)) return A::Courtship;
  return A::Greeting;
}

// The renderer is looked up only here, while update retries a missing Gajo. addCharacterLook adds
// the renderer before CrowdFigure, so it is there in time.
void CrowdFigure::start() {
  findGajo();
  figure_ = gameObject().getComponent<engine::FigureRenderer>();
}

void CrowdFigure::findGajo() {
  Crowd::Gajo* g = gameObject().getComponent<Crowd::Gajo>();
  gajo_ = g;
  // Null for a worker or when no Gajo was found; update tells the two apart through gajo_.
  citizen_ = dynamic_cast<Crowd::GajoCitizen*>(g);
}

void CrowdFigure::update() {
  // The crowd's components may come after the figure's first frame.
  if (!gajo_) findGajo();
  // With neither a citizen nor another Gajo, the activity set from elsewhere is left alone.
  engine::FigureRenderer* f = figure_.get();
  if (!f) return;
  // The citizen is told apart once, not cast again every frame.
  if (const Crowd::GajoCitizen* c = citizen_.get())
    f->activity = crowdActivity(*c);
  else if (gajo_.exists())
    f->activity = engine::FigureActivity::Locomotion;
}

// Each list keeps the order of its table, so index i in the result matches row i of the looks.
CharacterTemplates registerCharacterTemplates(engine::World& world) {
  CharacterTemplates out;
  for (const CharacterLook& l : adultLooks()) out.adults.emplace_back(obtain(world, l));
  for (const CharacterLook& l : childLooks()) out.children.emplace_back(obtain(world, l));
  for (const ProducerLook& p : producerLooks()) {
    GameObject* t = registered(world, p.look.resourcePath);
    // Producers bypass obtain because the worker must be on the template before it is registered.
    // One already registered is taken as it is, goods included.
    if (!t) {
      t = makeTemplate(world, p.look);
      // A configured worker on the template carries the goods into every clone.
      t->addComponent<Crowd::GajoWorker>()->typeOfResourceProduced = p.goods;
      engine::Resources::registerTemplate(p.look.resourcePath, t);
    }
    out.producers.emplace_back(t);
  }
  return out;
}

}  // namespace content
