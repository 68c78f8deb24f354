#include "content/gameplay/gameplay_scene.h"

#include <cmath>

#include "content/gameplay/gameplay_widgets.h"
#include "content/gameplay/tutorial_steps.h"
#include "game/missions/fail_script.h"
#include "game/missions/front_back_parking_check.h"
#include "game/missions/game_tutorial.h"
#include "game/missions/look_at.h"
#include "game/missions/parking_controller.h"
#include "game/missions/passenger_controller.h"
#include "game/missions/passenger_death.h"
#include "game/services/ads_manager.h"
#include "game/services/log_events.h"
#include "game/session/game_manager.h"
#include "game/session/tallo_game_controller.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/core/world.h"
#include "platform/graphics/figure.h"
#include "platform/graphics/camera.h"
#include "platform/graphics/light.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/graphics/road_marking.h"
#include "platform/log/log.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/nav/nav_mesh_geometry.h"
#include "platform/nav/navigation_system.h"
#include "platform/physics/box_collider.h"
#include "platform/ui/canvas.h"
#include "platform/ui/driving_controls.h"
#include "platform/ui/focus_on_enable.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout_loader.h"
#include "platform/ui/rect_transform.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_visual.h"
#include "platform/vehicle/chase_camera.h"

namespace content {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
namespace w = widgets;

constexpr float kGroundSize = 300.f;     // m, flat and walkable everywhere
constexpr float kBayHeight = 3.f;        // m, of the bays' trigger volumes
constexpr float kMarkerSize = 0.2f;      // m, edge of the parking markers
constexpr float kMarkerInset = 0.1f;     // m inside the body's box, so they never touch the world first
constexpr float kCheckInset = 0.6f;      // m from the ends to the nose and tail markers
constexpr float kPassengerSpeed = 1.4f;  // m/s, a walk
constexpr float kMusicVolume = 0.25f;

GameObject& child(GameObject& parent, const std::string& name, const Vec3& at = Vec3(0.f)) {
  GameObject* g = parent.world().createObject(name);
  g->transform().setParent(&parent.transform(), false);
  g->transform().setLocalPosition(at);
  return *g;
}

// The car the session has chosen, as an index into the scene's cars.
std::size_t chosenCar() {
  return static_cast<std::size_t>(std::max(0, GameManager::Instance().CurrentPlayer));
}

engine::Quat headingRotation(float degrees) { return engine::eulerDegrees(0.f, degrees, 0.f); }

void boxCollider(GameObject& g, const Vec3& center, const Vec3& size, bool trigger) {
  auto* box = g.addComponent<engine::BoxCollider>();
  box->center = center;
  box->size = size;
  box->isTrigger = trigger;
}

// The passenger's figure sits while its animator says so, sliding onto the
// seat; once the door has shut on it, it rides unseen behind the tinted
// glass. Otherwise it walks or stands by its real ground speed.
class PassengerFigure : public engine::Component {
 public:
  void lateUpdate() override {
    constexpr int kSitting = 2;  // "PassengerState"
    auto* figure = gameObject().getComponent<engine::FigureRenderer>();
    const auto* anim = gameObject().getComponent<engine::Animator>();
    if (!figure || !anim) return;
    figure->activity = anim->getInteger("PassengerState") == kSitting ? engine::FigureActivity::Sitting
                                                                       : engine::FigureActivity::Locomotion;
    const engine::Transform* seat = transform().parent();
    const bool riding = seat && seat->gameObject().name() == "SitPoint";
    if (figure->enabled() == riding) figure->setEnabled(!riding);
  }
};

// A flat-coloured shape, the look of what the scene holds until models come.
void look(GameObject& g, engine::PrimitiveShape shape, const Vec3& size, const Vec3& offset, Color color) {
  auto* r = g.addComponent<engine::MeshRenderer>();
  r->shape = shape;
  r->size = size;
  r->offset = offset;
  r->color = color;
}

void buildGround(GameObject& environment) {
  GameObject& ground = child(environment, "Ground", {0.f, -0.5f, 0.f});
  boxCollider(ground, Vec3(0.f), {kGroundSize, 1.f, kGroundSize}, false);
  look(ground, engine::PrimitiveShape::Box, {kGroundSize, 1.f, kGroundSize}, Vec3(0.f),
       {0.36f, 0.38f, 0.4f, 1.f});
  ground.addComponent<engine::NavMeshGeometry>()->setBox(Vec3(0.f), {kGroundSize, 1.f, kGroundSize});
}

// The markers the bays read, the passenger's door, seat and look points, and
// the water check, on a car spawned by the vehicle package.
void equipCar(GameObject& car, const engine::CarDefinition& def) {
  car.setTag("Player");
  const Vec3 half = def.bodySize * 0.5f - Vec3(kMarkerInset);
  const float y = def.bodyCenter.y;
  const std::pair<const char*, Vec3> markers[] = {
      {"RightCollider", {half.x, y, 0.f}},
      {"LeftCollider", {-half.x, y, 0.f}},
      {"Front Collider", {0.f, y, half.z}},
      {"BackCollider", {0.f, y, -half.z}},
      {"FrontCheck", {0.f, y, half.z - kCheckInset}},
      {"BackCheck", {0.f, y, -half.z + kCheckInset}},
  };
  for (const auto& [tag, at] : markers) {
    GameObject& marker = child(car, tag, at + Vec3(def.bodyCenter.x, 0.f, def.bodyCenter.z));
    marker.setTag(tag);
    boxCollider(marker, Vec3(0.f), Vec3(kMarkerSize), false);
  }
  const float side = def.bodySize.x * 0.5f;
  // The passenger gets in through the right front door's opening, standing on
  // the ground clear of the door as it swings out about its front edge.
  float doorway = 0.3f;
  if (engine::Transform* panel = car.transform().find("Look/Door R"))
    if (const auto* r = panel->gameObject().getComponent<engine::MeshRenderer>()) {
      const engine::BoundingBox b = r->worldBounds();
      const float front = car.transform().inverseTransformPoint(b.max).z;
      const float rear = car.transform().inverseTransformPoint(b.min).z;
      doorway = rear + (front - rear) * 0.3f;
    }
  child(car, "EnterR", {side + 0.6f, -def.centreOfMass.y, doorway});
  child(car, "SitPoint", {side * 0.45f, y * 0.6f, doorway});
  child(car, "ScreenLook", {0.f, y, def.bodySize.z});
  GameObject& door = child(car, "DoorR", {side, y, 0.3f});
  door.addComponent<engine::Animator>()->setRuntimeAnimatorController(
      engine::AnimatorController::load("Gameplay/Animators/Door"));
  door.addComponent<engine::AudioSource>();
  // The look's door swings as the door's animator says: "OpenDoor" 1 opens, 2 closes.
  auto* follower = car.addComponent<engine::CarDoorFollower>();
  follower->doorObject = "DoorR";
  follower->parameter = "OpenDoor";
  follower->openValue = 1;
  follower->closeValue = 2;
  follower->seconds = 0.7f;
  car.addComponent<FailScript>();
}

void buildCars(engine::World& world, Tallo_GameController& c,
               const std::vector<engine::CarDefinition>& cars) {
  GameObject* holder = world.createObject("Player");
  for (const engine::CarDefinition& def : cars) {
    engine::CarController* controller =
        engine::CarController::spawn(world, def, Vec3(0.f), engine::identityRotation());
    if (!controller) {
      engine::Debug::error("Car \"" + def.name + "\" could not be placed");
      continue;
    }
    GameObject& car = controller->gameObject();
    car.transform().setParent(&holder->transform(), true);
    equipCar(car, def);
    Player_Attributes player;
    player.PlayerObject = &car;
    c.Players.push_back(player);
  }
}

// What the levels' bays and tutorials share of the interface.
struct SharedWidgets {
  GameObject* canvas = nullptr;
  GameObject* progress = nullptr;  // the parking progress, a filled image
  engine::ui::Text* progressText = nullptr;
  GameObject* wrongWay = nullptr;  // the wrong-way hint
};

// The level's interface from its layout file; the controller's panels and
// texts are found by their paths in it. A missing or bad file is reported and
// leaves the level without an interface, which the controller tolerates.
SharedWidgets buildInterface(engine::World& world, Tallo_GameController& c,
                             const std::filesystem::path& layout) {
  SharedWidgets shared;
  std::string error;
  GameObject* ui = engine::ui::loadLayout(world, layout.string(), &error);
  if (!ui) {
    engine::Debug::error(error);
    ui = world.createObject("LevelInterface");  // bare, for the tutorials' panels and the controls
    ui->addComponent<engine::ui::Canvas>();
    ui->addComponent<engine::ui::RectTransform>()->stretch();
  }
  shared.canvas = ui;
  auto part = [&](const char* path) -> GameObject* {
    engine::Transform* t = ui->transform().find(path);
    if (!t) engine::Debug::error(layout.string() + ": the level interface has no \"" + path + "\"");
    return t ? &t->gameObject() : nullptr;
  };
  auto textAt = [&](const char* path) -> engine::ui::Text* {
    GameObject* g = part(path);
    return g ? g->getComponent<engine::ui::Text>() : nullptr;
  };

  Game_Dialogues& d = c.Game_Elements;
  d.Timer = c.Timer = part("Timer");
  d.Timer_txt = textAt("Timer/Timer_txt");
  c.InstructionBar = part("InstructionBar");
  d.InstructionText = textAt("InstructionBar/InstructionText");
  shared.progress = part("ProgressImage");
  shared.progressText = textAt("ProgressImage/Progresstext");
  shared.wrongWay = part("WrongWay");
  d.LevelComplete = part("LevelComplete");
  d.FinalComplete = part("FinalComplete");
  d.LevelFailed = part("LevelFailed");
  d.ReasonObject = part("LevelFailed/ReasonObject");
  if (GameObject* logo = part("LevelFailed/ReasonObject/GameOverLogo"))
    d.GameOverLogo = logo->getComponent<engine::ui::Image>();
  d.GameOverText = textAt("LevelFailed/ReasonObject/GameOverText");
  d.PauseMenu = part("PauseMenu");
  d.GameExit = part("GameExit");
  d.HelpScreen = part("HelpScreen");
  d.LoadingScreen = part("LoadingScreen");
  c.BillCaluclationPanel = part("BillCaluclationPanel");
  c.LevelText = textAt("BillCaluclationPanel/LevelText");
  c.TimeText = textAt("BillCaluclationPanel/TimeText");
  c.DistanceText = textAt("BillCaluclationPanel/DistanceText");
  c.TotalBill = textAt("BillCaluclationPanel/TotalText");
  // The bill's animator plays its closing animation.
  if (c.BillCaluclationPanel)
    c.BillCaluclationPanel->addComponent<engine::Animator>()->setRuntimeAnimatorController(
        engine::AnimatorController::load("Gameplay/Animators/Bill"));
  c.SettingPanel = part("SettingPanel");
  c.Tick = part("SettingPanel/Tick");
  c.Tick2 = part("SettingPanel/Tick2");
  c.Map = part("Map");
  // The level's dialogs take the keyboard and pad focus as they open.
  for (GameObject* dialog :
       {d.LevelComplete.get(), d.FinalComplete.get(), d.LevelFailed.get(), d.PauseMenu.get(),
        d.GameExit.get(), d.HelpScreen.get(), c.BillCaluclationPanel.get(), c.SettingPanel.get()})
    if (dialog) dialog->addComponent<engine::ui::FocusOnEnable>();

  // Each car's on-screen controls; the controller shows those of the car in play.
  const std::size_t chosen = chosenCar();
  for (std::size_t i = 0; i < c.Players.size(); ++i) {
    GameObject& controls = w::rect(*ui, "Controls " + std::to_string(i + 1), {0.5f, 0.5f}, {1920.f, 1080.f});
    controls.getComponent<engine::ui::RectTransform>()->stretch();
    auto* driving = controls.addComponent<engine::ui::OnScreenDrivingControls>();
    c.Players[i].isControlsObject = true;
    c.Players[i]._PlayerControlsObject = &controls;
    if (i == chosen) c.Mobile_btnObj = driving;
  }
  return shared;
}

void buildSound(engine::World& world, Tallo_GameController& c) {
  world.createObject("SFXController");
  GameObject* music = world.createObject("GamePlayBG-1");
  auto* source = music->addComponent<engine::AudioSource>();
  source->clip = engine::AudioClips::get("music_1");
  source->loop = true;
  source->volume = kMusicVolume;
  source->playOnAwake = true;
  c.SFX_Elements.BGMusicLoops.push_back(music);
  GameObject* countDown = world.createObject("CountDown");
  countDown->setActive(false);
  auto* warning = countDown->addComponent<engine::AudioSource>();
  warning->clip = engine::AudioClips::get("countdown");
  warning->playOnAwake = true;
  c.SFX_Elements.CountDown = countDown;
  c.SFX_Elements.LevelCompleteSFX = engine::AudioClips::get("level_complete");
  c.SFX_Elements.LevelFailedSFX = engine::AudioClips::get("level_failed");
}

void buildCameras(engine::World& world, Tallo_GameController& c) {
  GameObject* camera = world.createObject("VEHCamera");
  camera->setTag("MainCamera");  // the view the window draws
  camera->addComponent<engine::Camera>();
  auto* chase = camera->addComponent<engine::ChaseCamera>();
  const std::size_t chosen = chosenCar();
  if (chosen < c.Players.size()) chase->target = c.Players[chosen].PlayerObject;
  c.VEHCamera = camera;
  GameObject* mapCam = world.createObject("MapCam");
  mapCam->transform().setPositionAndRotation({0.f, 120.f, 40.f}, engine::eulerDegrees(90.f, 0.f, 0.f));
  mapCam->addComponent<engine::Camera>();
  c.MapCam = mapCam;
  GameObject* light = world.createObject("Directions");
  light->transform().setRotation(engine::eulerDegrees(50.f, -30.f, 0.f));
  light->addComponent<engine::DirectionalLight>();
  c.Directions = light;
}

// A bay as a finish point: the trigger volume with its two halves.
GameObject& buildBay(GameObject& level, const BaySpec& spec, const std::string& name,
                     const SharedWidgets& shared) {
  GameObject& bay = child(level, name, spec.pose.position);
  bay.transform().setRotation(headingRotation(spec.pose.heading));
  boxCollider(bay, {0.f, kBayHeight * 0.5f, 0.f}, {spec.width, kBayHeight, spec.length}, true);
  auto* parking = bay.addComponent<ParkingController>();
  parking->ProgressImage = shared.progress;
  parking->Progresstext = shared.progressText;
  parking->isPicking = spec.role == BayRole::PickUp;
  const float quarter = spec.length * 0.25f;
  for (const auto& [half, z] : {std::pair{"Front_Parking", quarter}, std::pair{"Back_Parking", -quarter}}) {
    GameObject& g = child(bay, half, {0.f, 0.f, z});
    boxCollider(g, {0.f, kBayHeight * 0.5f, 0.f}, {spec.width, kBayHeight, spec.length * 0.5f}, true);
    g.addComponent<FrontBackParkingCheck>()->Text = shared.wrongWay;
  }
  // Painted on the ground: open at the end the car comes in by, the front half
  // (where the nose goes) hatched.
  engine::BayMarkingOptions marking;
  marking.length = spec.length;
  marking.width = spec.width;
  const bool tailFirst = spec.entry == BayEntry::TailFirst;
  marking.entry = tailFirst ? engine::BayEntry::Front : engine::BayEntry::Back;
  engine::addBayMarking(bay, marking);
  if (tailFirst) {
    // The painter hatches the half away from the entry; backing in, the nose
    // stays at the entry, so the hatching turns round and the arrows lie on it.
    if (engine::Transform* hatch = bay.transform().find("Bay front half"))
      hatch->setLocalRotation(headingRotation(180.f));
    if (engine::Transform* arrows = bay.transform().find("Bay arrows"))
      arrows->setLocalPosition({0.f, 0.004f, 0.f});
  }
  // The glow over the current finish point: the bay is shown only while its objective is.
  auto* marker = child(bay, "Finish marker").addComponent<engine::FinishMarker>();
  marker->radius = std::hypot(spec.width, spec.length) * 0.5f + 0.3f;
  bay.setActive(false);  // its objective shows it; a free drive never does
  return bay;
}

void buildPassenger(GameObject& level, const LevelSpec& spec, const Tallo_GameController& c) {
  GameObject& p = child(level, "Passenger", spec.passenger.position);
  p.transform().setRotation(headingRotation(spec.passenger.heading));
  p.addComponent<engine::Animator>()->setRuntimeAnimatorController(
      engine::AnimatorController::load("Gameplay/Animators/Passenger"));
  auto* agent = p.addComponent<engine::NavMeshAgent>();
  agent->setSpeed(kPassengerSpeed);
  agent->setRadius(0.3f);
  agent->setHeight(1.8f);
  boxCollider(p, {0.f, 0.9f, 0.f}, {0.5f, 1.8f, 0.5f}, false);
  auto* figure = p.addComponent<engine::FigureRenderer>();
  figure->top = {0.85f, 0.3f, 0.35f, 1.f};  // the red coat the bay's view picks out
  figure->legs = {0.2f, 0.2f, 0.26f, 1.f};
  figure->height = 1.75f;
  p.addComponent<PassengerFigure>();
  p.addComponent<PassengerDeath>();
  p.addComponent<LookAt>();
  auto* passenger = p.addComponent<PassengerController>();
  passenger->DoorOpen = engine::AudioClips::get("door_open");
  passenger->DoorClose = engine::AudioClips::get("door_close");
  // The door's own source plays its sounds.
  for (const Player_Attributes& player : c.Players)
    if (player.PlayerObject)
      if (engine::Transform* door = player.PlayerObject->transform().find("DoorR")) {
        passenger->DoorSoundOpen = &door->gameObject();
        passenger->DoorSoundClose = &door->gameObject();
        break;
      }
  const Vec3 getOff = spec.getOff.empty() ? spec.passenger.position : spec.getOff.front();
  child(level, "GetOff", getOff);
}

// The fixed viewpoint of the boarding: beside and above the pick-up bay, looking at it.
void buildBoardingView(GameObject& level, const BaySpec& bay) {
  const engine::Quat heading = headingRotation(bay.pose.heading);
  const Vec3 eye = bay.pose.position + heading * Vec3(7.f, 3.5f, -5.f);
  GameObject& view = child(level, "CamPosition", eye);
  view.transform().setLocalRotation(engine::lookRotation(bay.pose.position + Vec3(0.f, 1.f, 0.f) - eye));
}

// A tutorial objective: its step panels on the canvas, and per step a trigger
// at its point or a watch on its action. The tutorial starts when its
// objective is shown and reports the objective after the last step.
GameObject& buildTutorial(GameObject& level, const ObjectiveSpec& objective, const std::string& name,
                          const SharedWidgets& shared) {
  GameObject& holder = child(level, name);
  holder.setActive(false);  // configured first; the objective shows it
  auto* tutorial = holder.addComponent<GameTutorial>();
  GameObject& panel =
      w::image(*shared.canvas, name + " Message", {0.5f, 0.7f}, {1000.f, 140.f}, {0.08f, 0.1f, 0.14f, 0.92f})
          .gameObject();
  panel.setActive(false);
  tutorial->MsgPanel = &panel;
  for (std::size_t i = 0; i < objective.tutorial.size(); ++i) {
    const TutorialStepSpec& step = objective.tutorial[i];
    const int number = static_cast<int>(i + 1);
    GameObject& text =
        w::label(panel, "Step " + std::to_string(number), step.text, {0.5f, 0.5f}, {960.f, 120.f}, 40)
            .gameObject();
    text.setActive(false);
    tutorial->Instruction.push_back(&text);
    GameObject& check =
        child(holder, "Step " + std::to_string(number) + " check", step.at.value_or(Vec3(0.f)));
    engine::Action action{};
    if (step.at) {
      boxCollider(check, {0.f, kBayHeight * 0.5f, 0.f}, {2.f * step.radius, kBayHeight, 2.f * step.radius},
                  true);
      auto* point = check.addComponent<TutorialPointStep>();
      point->tutorial = tutorial;
      point->step = number;
    } else if (actionByName(step.action, action)) {
      auto* watch = check.addComponent<TutorialActionStep>();
      watch->tutorial = tutorial;
      watch->step = number;
      watch->action = action;
    } else {
      engine::Debug::error("Tutorial step " + std::to_string(number) + " names no action: \"" + step.action +
                           "\"");
    }
  }
  return holder;
}

void buildLevels(engine::World& world, Tallo_GameController& c, const LevelFile& file,
                 const SharedWidgets& shared, const Vec3& carOrigin) {
  GameObject* spawns = world.createObject("SpawnPoints");
  for (const LevelSpec& spec : file.levels) {
    const std::string number = std::to_string(spec.number);
    Level_Data data;
    GameObject* level = world.createObject("Level " + number);
    data.LevelObject = level;
    // The controller puts the car's root (its centre of mass) on the spawn
    // point, so the point stands that far above the ground.
    const engine::Quat heading = headingRotation(spec.spawn.heading);
    GameObject& spawn = child(*spawns, "SpawnPoint " + number, spec.spawn.position + heading * carOrigin);
    spawn.transform().setRotation(heading);
    data.PrimaryPlayer.SpawnPoint = &spawn;
    for (std::size_t i = 0; i < spec.objectives.size(); ++i) {
      const ObjectiveSpec& objective = spec.objectives[i];
      Objectives_Info info;
      info.Instruction = objective.instruction;
      if (objective.bay) {
        info.FinishPoint = &buildBay(*level, *objective.bay, "Bay " + std::to_string(i + 1), shared);
        if (objective.bay->role == BayRole::PickUp && !level->transform().find("CamPosition"))
          buildBoardingView(*level, *objective.bay);
      } else {
        info.FinishPoint = &buildTutorial(*level, objective, "Tutorial " + std::to_string(i + 1), shared);
      }
      data.Objectives.push_back(info);
    }
    buildPassenger(*level, spec, c);
    for (const ItemSpec& item : spec.items) {
      // Already standing at its spawn point, which a free drive never moves it to.
      GameObject& at = child(*level, item.kind + " spawn", item.pose.position);
      at.transform().setRotation(headingRotation(item.pose.heading));
      GameObject& thing = child(*level, item.kind, item.pose.position);
      thing.transform().setRotation(at.transform().rotation());
      const bool cone = item.kind == "cone";
      const Vec3 size = cone ? Vec3(0.4f, 0.8f, 0.4f) : Vec3(2.f, 1.f, 0.3f);
      boxCollider(thing, {0.f, size.y * 0.5f, 0.f}, size, false);
      look(thing, cone ? engine::PrimitiveShape::Cylinder : engine::PrimitiveShape::Box, size,
           {0.f, size.y * 0.5f, 0.f}, {1.f, 0.45f, 0.05f, 1.f});
      data.Items.push_back({&thing, &at});
    }
    data.isTimeBased = spec.timed;
    data.Minutes = spec.minutes;
    data.Seconds = spec.seconds;
    data.GiveReward = spec.giveReward;
    for (const RewardSpec& reward : spec.rewards)
      data.RewardLevels.push_back(
          {0, 0, {{reward.coins ? RewardTypes::Coins : RewardTypes::Other, reward.amount}}});
    c.Levels.push_back(data);
  }
  c.PlayableLevels = file.playableLevels;
}

}  // namespace

Tallo_GameController& buildGameplayScene(engine::World& world, const GameplayContent& content) {
  GameObject* holder = world.createObject("GameController");
  holder->setTag("GameController");
  holder->setActive(false);  // configured first: its creation step reads the configuration
  auto& c = *holder->addComponent<Tallo_GameController>();
  c.PreviousScene = Scenes::MainMenu;
  c.NextScene = Scenes::GamePlay;
  c.GameWinDelay = 1.5f;
  c.GameLooseDelay = 1.5f;
  c.ReasonBased = true;
  c.States.push_back({"circle", "The level is lost"});

  world.createObject("AdsManager")->addComponent<AdsManager>();
  world.createObject("LogEvents")->addComponent<LogEvents>();
  GameObject* environment = world.createObject("Environment");
  if (content.environment)
    content.environment(world, *environment);
  else
    buildGround(*environment);
  c.Environment = environment;
  buildCars(world, c, content.cars);
  const SharedWidgets shared = buildInterface(world, c, content.interfaceLayout);
  buildSound(world, c);
  buildCameras(world, c);
  const std::size_t chosen = chosenCar();
  const Vec3 carOrigin = chosen < content.cars.size() ? content.cars[chosen].centreOfMass : Vec3(0.f);
  buildLevels(world, c, content.levels, shared, carOrigin);
  world.system<engine::NavigationSystem>().build();
  holder->setActive(true);
  return c;
}

std::optional<GameplayContent> loadGameplayContent(const std::filesystem::path& levelFile,
                                                   const std::vector<std::filesystem::path>& carFiles,
                                                   std::string& error) {
  GameplayContent content;
  std::optional<LevelFile> levels = loadLevelFile(levelFile, error);
  if (!levels) return std::nullopt;
  content.levels = std::move(*levels);
  for (const std::filesystem::path& file : carFiles) {
    std::optional<engine::CarDefinition> car = engine::loadCarDefinition(file.string(), &error);
    if (!car) return std::nullopt;
    content.cars.push_back(std::move(*car));
  }
  return content;
}

engine::SceneEntry gameplaySceneEntry(std::filesystem::path levelFile,
                                      std::vector<std::filesystem::path> carFiles) {
  return {kGameplaySceneName,
          [levelFile = std::move(levelFile), carFiles = std::move(carFiles)](engine::World& world) {
            std::string error;
            std::optional<GameplayContent> content = loadGameplayContent(levelFile, carFiles, error);
            if (!content) {
              engine::Debug::error(error);
              content.emplace();
            }
            buildGameplayScene(world, *content);
          }};
}

}  // namespace content
