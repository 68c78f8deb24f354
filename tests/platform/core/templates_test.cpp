// Templates and cloning; look-ups by name, tag and type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"

using namespace engine;

namespace {

// Carries plain settings to be copied, and records how often awake ran and whether the tree was
// complete by then.
struct Config : Component {
  int value = 0;
  std::string label;
  int awakes = 0;
  bool sawWholeTree = false;
  void awake() override {
    ++awakes;
    // The clone's children and their components exist before any awake runs.
    Transform* mesh = transform().find("Mesh");
    // Only meaningful on the root: the Mesh object carries a Config too, but has no child of that
    // name.
    sawWholeTree = mesh && mesh->gameObject().getComponent<Config>() != nullptr;
  }
};

// Has no data or calls; it exists to be found by type and referred to.
struct Marker : Component {};

// Holds references of every kind a configured template carries.
struct Wiring : Component {
  // Held directly in the component, these are the refs that cloning redirects when they point into
  // the copied tree.
  Ref<GameObject> self, child, outside;
  Ref<Marker> childMarker;
  std::vector<Ref<GameObject>> listed;  // copied on the heap: kept as it is
};

}  // namespace

TEST(Templates, CloneCopiesTreeAndConfigurationAndWakesAfterTheWholeTreeExists) {
  World w;
  GameObject* templ = w.createTemplate("WaterCollider");
  templ->setTag("Water");
  templ->setLayer(4);
  // The scale also acts on the child: its local height of 1 becomes 2, which together with the
  // clone's place at x = 10 gives the (10, 2, 0) checked below.
  templ->transform().setLocalScale({2.f, 2.f, 2.f});
  auto* cfg = templ->addComponent<Config>();
  cfg->value = 7;
  cfg->label = "deep";
  GameObject* mesh = w.createTemplate("Mesh");
  mesh->transform().setParent(&templ->transform());
  mesh->transform().setLocalPosition({0.f, 1.f, 0.f});
  mesh->addComponent<Config>()->value = 3;
  EXPECT_EQ(cfg->awakes, 0) << "templates receive no calls";
  EXPECT_EQ(w.hookListSize(Hook::Update), 0u);

  GameObject* clone = w.instantiate(*templ, Vec3(10.f, 0.f, 0.f), identityRotation());
  EXPECT_EQ(clone->name(), "WaterCollider(Clone)");
  EXPECT_EQ(clone->tag(), "Water");
  EXPECT_EQ(clone->layer(), 4);
  EXPECT_FALSE(clone->isTemplate());
  EXPECT_EQ(clone->transform().position(), Vec3(10.f, 0.f, 0.f));
  ASSERT_EQ(clone->transform().childCount(), 1u);
  Transform& cloneMesh = clone->transform().child(0);
  EXPECT_EQ(cloneMesh.gameObject().name(), "Mesh") << "only the root is named as a clone";
  EXPECT_EQ(cloneMesh.position(), Vec3(10.f, 2.f, 0.f));

  auto* cloneCfg = clone->getComponent<Config>();
  ASSERT_NE(cloneCfg, nullptr);
  EXPECT_NE(cloneCfg, cfg);
  EXPECT_EQ(cloneCfg->value, 7);
  EXPECT_EQ(cloneCfg->label, "deep");
  // The count is copied as 0 from the never-woken template, so 1 means that awake ran exactly
  // once.
  EXPECT_EQ(cloneCfg->awakes, 1);
  EXPECT_TRUE(cloneCfg->sawWholeTree);
  EXPECT_EQ(cloneMesh.gameObject().getComponent<Config>()->value, 3);
  EXPECT_EQ(cfg->awakes, 0);

  // The clone is independent of its template.
  cfg->value = 100;
  // Changing the template after cloning must not reach the clone, whose value was copied.
  EXPECT_EQ(cloneCfg->value, 7);

  // A clone of a clone is named from its original.
  EXPECT_EQ(w.instantiate(*clone)->name(), "WaterCollider(Clone)(Clone)");
}

TEST(Templates, ReferencesIntoTheTreeFollowTheCloneAndOthersStay) {
  World w;
  GameObject* outside = w.createObject("Street");
  GameObject* car = w.createTemplate("Car");
  GameObject* wheel = w.createTemplate("Wheel");
  wheel->transform().setParent(&car->transform());
  Marker* marker = wheel->addComponent<Marker>();
  auto* wiring = car->addComponent<Wiring>();
  wiring->self = car;
  wiring->child = wheel;
  wiring->childMarker = marker;
  // Points outside the template's tree, so every clone must keep referring to this same object.
  wiring->outside = outside;
  wiring->listed = {wheel};

  // The second clone would get wrong refs if making the first had redirected those of the template
  // itself.
  for (int i = 0; i < 2; ++i) {
    GameObject* clone = w.instantiate(*car, Vec3(float(i), 0, 0), Quat(1, 0, 0, 0));
    const Wiring* c = clone->getComponent<Wiring>();
    GameObject* clonedWheel = &clone->transform().find("Wheel")->gameObject();
    EXPECT_EQ(c->self.get(), clone);
    EXPECT_EQ(c->child.get(), clonedWheel);
    // A ref to a component must lead to the matching component on the cloned wheel, not just to
    // the right object.
    EXPECT_EQ(c->childMarker.get(), clonedWheel->getComponent<Marker>());
    EXPECT_EQ(c->outside.get(), outside);
    ASSERT_EQ(c->listed.size(), 1u);
    EXPECT_EQ(c->listed[0].get(), wheel) << "containers are copied as they are";
  }
  // The template itself is untouched.
  EXPECT_EQ(wiring->self.get(), car);
  EXPECT_EQ(wiring->child.get(), wheel);
  EXPECT_EQ(wiring->childMarker.get(), marker);
}

TEST(Templates, AreNotFoundByLookUps) {
  World w;
  GameObject* templ = w.createTemplate("Passenger");
  templ->setTag("Passenger");
  templ->addComponent<Marker>();
  // The template has a matching name, tag and component, so only its being a template keeps it out
  // of all these searches.
  EXPECT_EQ(w.find("Passenger"), nullptr);
  EXPECT_EQ(w.findWithTag("Passenger"), nullptr);
  EXPECT_TRUE(w.findGameObjectsWithTag("Passenger").empty());
  EXPECT_TRUE(w.findObjectsOfType<Marker>().empty());
  EXPECT_EQ(w.findObjectOfType<Marker>(), nullptr);

  GameObject* clone = w.instantiate(*templ);
  // Renamed because find compares the whole name and the clone is called "Passenger(Clone)".
  clone->setName("Passenger");
  EXPECT_EQ(w.find("Passenger"), clone);
  EXPECT_EQ(w.findWithTag("Passenger"), clone);
  ASSERT_EQ(w.findObjectsOfType<Marker>().size(), 1u);
  EXPECT_EQ(&w.findObjectsOfType<Marker>()[0]->gameObject(), clone);
}

TEST(LookUps, FollowCreationOrderAndSkipInactiveAndDestroyed) {
  World w;
  std::vector<GameObject*> made;
  // The names alternate, so each search has to skip objects in between: the cars are 0, 2 and 4,
  // the bays 1 and 3.
  for (const char* name : {"car", "bay", "car", "bay", "car"}) {
    GameObject* g = w.createObject(name);
    g->setTag(std::string(name) == "car" ? "Player" : "Finish");
    g->addComponent<Marker>();
    made.push_back(g);
  }
  EXPECT_EQ(w.find("car"), made[0]);
  EXPECT_EQ(w.findWithTag("Finish"), made[1]);
  EXPECT_EQ(w.findGameObjectsWithTag("Player"), (std::vector<GameObject*>{made[0], made[2], made[4]}));
  std::vector<GameObject*> owners;
  for (Marker* m : w.findObjectsOfType<Marker>()) owners.push_back(&m->gameObject());
  // Components are found in the order in which their objects were made.
  EXPECT_EQ(owners, made);

  made[0]->setActive(false);
  // No frame has run yet, so the object still exists, but look-ups must already pass over it. With
  // the first car inactive, only the last remains.
  w.destroy(made[2]);
  EXPECT_EQ(w.find("car"), made[4]);
  EXPECT_EQ(w.findGameObjectsWithTag("Player"), (std::vector<GameObject*>{made[4]}));
  // The first object's component is skipped along with its inactive owner, so the second object's
  // is found.
  EXPECT_EQ(w.findObjectOfType<Marker>(), made[1]->getComponent<Marker>());
  EXPECT_EQ(w.find("nobody"), nullptr);

  // Destroying one object keeps the others in their order.
  w.frame(0.02f);
  made[0]->setActive(true);
  // The reactivated object returns to its first place: the order is that of creation, not of
  // activation.
  EXPECT_EQ(w.findGameObjectsWithTag("Player"), (std::vector<GameObject*>{made[0], made[4]}));
}
